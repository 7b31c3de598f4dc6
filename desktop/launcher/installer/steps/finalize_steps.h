// The last steps of an installation and of an uninstallation.
//
// Finalizing an installation saves the run's install log, makes the browser
// the default browser when asked, tells Windows that browser registrations
// changed, creates the autoupdate task and runs the successful-installation
// tasks: the edits of an existing user profile and the start of the
// browser. Finalizing an uninstallation removes the install log (through the
// run's transaction), tells Windows, hands the default browser back to
// Internet Explorer when this installation held it, and opens the uninstall
// survey.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_FINALIZE_STEPS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_FINALIZE_STEPS_H_

#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace brivo {
namespace installer {

class FinalizeSteps {
 public:
  explicit FinalizeSteps(StepContext* context);
  FinalizeSteps(const FinalizeSteps&) = delete;
  FinalizeSteps& operator=(const FinalizeSteps&) = delete;

  // Fails only when the install log cannot be saved.
  StepResult FinalizeInstallation();
  // Also run after an elevated installation, for the user who asked.
  void FinalizeSuccessfulInstallation();
  // Tells Windows that the registrations changed, hands the default
  // browser back and opens the survey; never fails. The install log is
  // removed by the uninstall's last step.
  StepResult FinalizeUninstallation();

 private:
  void ApplyProfileChanges(const base::FilePath& profile);
  // Brings the profile's partner files in line with the package; true when
  // the partner content changed.
  bool UpdatePartnerContent(const base::FilePath& profile);
  void LaunchBrowser();
  void ResetDefaultBrowserToInternetExplorer();

  StepContext* context_;
};

// Tells every top-level window that the browser registrations changed
// (WM_SETTINGCHANGE with "Software\Clients\StartMenuInternet", sent with a
// time-out: a string cannot be posted), and the shell that associations
// changed.
void NotifyBrowserRegistrationChanged();

// Whether the installation makes the browser the default browser: asked,
// not copy-only, and, on Windows 10 and later, not in a second installer,
// not silent and not already the handler of "http".
bool ShouldMakeDefaultBrowser(base::win::Version version,
                              bool default_browser,
                              bool copy_only,
                              bool second_installer,
                              bool silent,
                              bool handles_http);

// Splits Internet Explorer's reinstall command into the program and its
// parameters: a quoted program ends at the next quote, an unquoted one at
// the first blank. False when a quote is not closed.
bool SplitReinstallCommand(const base::string16& command,
                           base::string16* program,
                           base::string16* parameters);

// The survey address: |survey_url| + "?version=" + |version| + "&uuid=" +
// |uuid|, then "&" + the query of |welcome_url| when it has exactly one.
std::string MakeUninstallSurveyUrl(const std::string& survey_url,
                                   const std::string& version,
                                   const std::string& uuid,
                                   const std::string& welcome_url);

// Internet Explorer of |program_files| opening |url| (privately from
// Windows 8 on), every part quoted as it needs.
base::string16 MakeSurveyCommandLine(const base::FilePath& program_files,
                                     base::win::Version version,
                                     const std::string& url);

// Opens the uninstall survey at |survey_url| in Internet Explorer, started
// through WMI so that it is no child of the installer. The installation's
// UUID comes from the autoupdate global storage, set up for |profile| when
// that is known; without one the address carries it empty. The new
// process's id goes to |process_id| when given. COM must be initialised.
bool OpenUninstallSurvey(const std::string& survey_url,
                         const base::FilePath& profile,
                         const std::string& welcome_url,
                         base::win::Version version,
                         DWORD* process_id);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_FINALIZE_STEPS_H_
