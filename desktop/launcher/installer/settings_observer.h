// Told on the settings' thread when the installer settings change.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SETTINGS_OBSERVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_SETTINGS_OBSERVER_H_

namespace brivo {
namespace installer {

class SettingsObserver {
 public:
  virtual ~SettingsObserver() = default;

  // A flag setter changed a flag.
  virtual void OnSettingsChanged() = 0;
  // The install language changed.
  virtual void OnLanguageChanged() = 0;
  // The status of a newly chosen install folder arrived, valid or not.
  virtual void OnPathChanged() = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SETTINGS_OBSERVER_H_
