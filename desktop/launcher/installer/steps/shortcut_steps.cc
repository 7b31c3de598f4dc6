/*
 * Creates, updates and removes the launcher's desktop, start menu and quick launch shortcuts,
 * recording each placed path in the install log. Every shortcut is first built as a master in the
 * installer's own folder, and that master is what gets pinned. It is then copied into each shell
 * folder through the shared Transaction. An update compares the previous log with the shortcuts
 * found, deciding per kind whether to delete and recreate, rename, keep or add, and whether names
 * carry the major version. Removal unpins, then deletes the found .lnk files and the temporary
 * shortcut folder.
 */
#include "desktop/launcher/installer/steps/shortcut_steps.h"

#include <windows.h>

#include <memory>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/shortcut.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/move_file_operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/taskbar_pinner.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

// Followed by the install log's app id, this forms the application user model id set on every
// shortcut.
const wchar_t kAppUserModelIdPrefix[] = L"BrivoSoftware.BrivoWebBrowser.";

namespace {

// Every step handles the kinds in this order: desktop, start menu, quick launch.
const Status::ShortcutIndex kKinds[] = {Status::SHORTCUT_DESKTOP,
                                        Status::SHORTCUT_START_MENU,
                                        Status::SHORTCUT_QUICK_LAUNCH};

// Any kind other than desktop or start menu counts as quick launch, as in the helpers below.
const char* KindName(Status::ShortcutIndex kind) {
  switch (kind) {
    case Status::SHORTCUT_DESKTOP:
      return "desktop";
    case Status::SHORTCUT_START_MENU:
      return "start menu";
    default:
      return "quick launch";
  }
}

// The shell folder of a shortcut kind in the installation's mode.
bool GetShortcutFolder(Status::ShortcutIndex kind,
                       bool all_users,
                       base::FilePath* folder) {
  // Quick launch has no common folder, so it is always the user's, even for all-users installs.
  // The cast gives both arms of the conditional the same type.
  int key = base::DIR_USER_QUICK_LAUNCH;
  if (kind == Status::SHORTCUT_DESKTOP)
    key = all_users ? base::DIR_COMMON_DESKTOP
                    : static_cast<int>(base::DIR_USER_DESKTOP);
  else if (kind == Status::SHORTCUT_START_MENU)
    key = all_users ? base::DIR_COMMON_START_MENU : base::DIR_START_MENU;
  // On failure the kind is logged, and callers skip that destination.
  if (base::PathService::Get(key, folder))
    return true;
  LOG(ERROR) << "No folder for shortcut kind " << kind;
  return false;
}

// Points into the new log, so a step can fill in the field once the shortcut is in place.
base::string16* GetLogField(InstallStatus* log, Status::ShortcutIndex kind) {
  switch (kind) {
    case Status::SHORTCUT_DESKTOP:
      return &log->shortcut_desktop;
    case Status::SHORTCUT_START_MENU:
      return &log->shortcut_menu;
    default:
      return &log->shortcut_quick_launch;
  }
}

const base::string16& GetOldShortcut(const InstallStatus& log,
                                     Status::ShortcutIndex kind) {
  switch (kind) {
    case Status::SHORTCUT_DESKTOP:
      return log.shortcut_desktop;
    case Status::SHORTCUT_START_MENU:
      return log.shortcut_menu;
    default:
      return log.shortcut_quick_launch;
  }
}

bool IsWanted(const Settings& settings, Status::ShortcutIndex kind) {
  switch (kind) {
    case Status::SHORTCUT_DESKTOP:
      return settings.desktop_shortcut();
    case Status::SHORTCUT_START_MENU:
      return settings.start_menu_shortcut();
    default:
      return settings.quick_launch_shortcut();
  }
}

// A shortcut of the existing installation that the status found pointing
// at it. Only ".lnk" files count: the log may have been edited.
bool IsFoundShortcut(const Status& status, Status::ShortcutIndex kind) {
  if (!status.shortcut_found(kind))
    return false;
  const base::FilePath path(GetOldShortcut(status.install_status(), kind));
  // The comparison ignores case, so ".LNK" also counts.
  if (base::FilePath::CompareEqualIgnoreCase(path.Extension(), L".lnk"))
    return true;
  LOG(WARNING) << "Ignoring shortcut that is no .lnk file: " << path.value();
  return false;
}

}  // namespace

// For example, a visible name "Brivo" with major version 38 gives "Brivo 38", followed by the
// shortcut suffix and ".lnk". Without the version, the space and the number are left out.
base::string16 GetShortcutFileName(bool with_version) {
  std::string name = branding::GetVisibleProductName();
  if (with_version)
    name += " " + base::IntToString(product::GetMajorVersion());
  name += branding::GetShortcutSuffix() + ".lnk";
  return base::UTF8ToUTF16(name);
}

ShortcutSteps::ShortcutSteps(StepContext* context) : context_(context) {}

bool ShortcutSteps::CreateShortcuts(
    const std::vector<ShortcutDestination>& destinations,
    bool pin,
    bool* use_version,
    const base::FilePath& target) {
  base::win::ShortcutProperties properties;
  properties.set_target(target);
  properties.set_working_dir(target.DirName());
  properties.set_app_id(kAppUserModelIdPrefix +
                        base::UTF8ToUTF16(context_->install_log->app_id));

  // The name is chosen once for all destinations, so every copy shares the master's file name.
  base::string16 name = GetShortcutFileName(false);
  // Once versioned names are chosen, they stay. Otherwise, a plain-named file already present in
  // any destination switches all of them to the versioned name, and the choice is passed back
  // through |use_version|.
  if (*use_version) {
    name = GetShortcutFileName(true);
  } else {
    for (const ShortcutDestination& destination : destinations) {
      if (base::PathExists(destination.folder.Append(name))) {
        VLOG(1) << "Using version in shortcut name to avoid collision";
        *use_version = true;
        name = GetShortcutFileName(true);
        break;
      }
    }
  }
  VLOG(1) << "Using shortcut name " << name;
  VLOG(1) << "Creating master shortcut";
  // The master lives in the installer's own folder and is overwritten on every run. If it cannot
  // be created, nothing is pinned or copied and false is returned.
  const base::FilePath master = context_->own_folder.Append(name);
  VLOG(1) << "Creating master shortcut at " << master.value();
  if (!base::win::CreateOrUpdateShortcutLink(
          master, properties, base::win::SHORTCUT_CREATE_ALWAYS)) {
    LOG(ERROR) << "Failed to create shortcut at " << master.value();
    return false;
  }
  // A failed pin is only logged; the log's pinned flag is set only when pinning succeeds.
  if (pin && context_->taskbar_pinner->CanPin()) {
    VLOG(1) << "Pinning master shortcut";
    if (context_->taskbar_pinner->Pin(master))
      context_->install_log->pinned = true;
    else
      LOG(ERROR) << "Failed pinning " << master.value();
  }
  // Copies run as transaction operations. A log field is filled in only when its copy succeeded,
  // and failed copies do not change the return value.
  for (const ShortcutDestination& destination : destinations) {
    const base::FilePath path = destination.folder.Append(name);
    if (context_->transaction->Execute(
            std::make_unique<CopyFileOperation>(master, path))) {
      *destination.log_field = path.value();
    }
  }
  return true;
}

StepResult ShortcutSteps::InstallShortcuts() {
  const Settings& settings = *context_->settings;
  // Copy-only runs place no shortcuts.
  if (settings.copy_only())
    return StepResult::Next();
  LOG(INFO) << "Installing shortcuts";
  const bool all_users = settings.all_users();
  std::vector<ShortcutDestination> destinations;
  for (Status::ShortcutIndex kind : kKinds) {
    if (!IsWanted(settings, kind))
      continue;
    switch (kind) {
      case Status::SHORTCUT_DESKTOP:
        VLOG(2) << (all_users
                        ? "Preparing  to set up shortcut on common desktop"
                        : "Preparing  to set up shortcut on user desktop");
        break;
      case Status::SHORTCUT_START_MENU:
        VLOG(2) << (all_users
                        ? "Preparing  to set up shortcut in common start menu"
                        : "Preparing  to set up shortcut in user start menu");
        break;
      default:
        VLOG(2) << "Preparing  to set up shortcut in user quick launch";
        break;
    }
    base::FilePath folder;
    // A kind whose folder cannot be resolved is dropped after the error is logged.
    if (GetShortcutFolder(kind, all_users, &folder))
      destinations.push_back({folder, GetLogField(context_->install_log, kind)});
  }
  bool use_version = false;
  // The result is ignored, so a failed master does not stop the install.
  CreateShortcuts(destinations, settings.pinned_shortcut(), &use_version,
                  context_->install_path().Append(kLauncherFileName));
  return StepResult::Next();
}

StepResult ShortcutSteps::UpdateShortcuts() {
  const Settings& settings = *context_->settings;
  if (settings.copy_only())
    return StepResult::Next();
  LOG(INFO) << "Updating shortcuts";
  const Status& status = context_->status();
  const InstallStatus& old_log = status.install_status();

  bool needs_rename = false;
  bool use_version = false;
  const base::string16 plain_name =
      base::FilePath(GetShortcutFileName(false)).RemoveExtension().value();
  // Old log names set the naming scheme. A name ending in a digit was versioned, so versioned
  // names are kept and a rename is forced; otherwise a rename is needed if any old name differs
  // from the plain name. For example, "Brivo 38.lnk" ends the scan with both flags set.
  for (Status::ShortcutIndex kind : kKinds) {
    const base::FilePath stem =
        base::FilePath(GetOldShortcut(old_log, kind)).RemoveExtension();
    // Kinds with no logged shortcut take no part in the decision.
    if (stem.empty())
      continue;
    if (base::IsAsciiDigit(stem.value().back())) {
      needs_rename = use_version = true;
      break;
    }
    if (!needs_rename)
      needs_rename = stem.BaseName().value() != plain_name;
  }
  VLOG(1) << (use_version ? "Using" : "Not using")
          << " shortcut names with version number";
  if (needs_rename)
    LOG(INFO) << "Shortcuts needs to be renamed";

  Transaction* transaction = context_->transaction;
  std::vector<ShortcutDestination> destinations;
  for (Status::ShortcutIndex kind : kKinds) {
    VLOG(1) << "Handling " << KindName(kind) << " shortcut:";
    base::FilePath folder;
    const bool have_folder =
        GetShortcutFolder(kind, settings.all_users(), &folder);
    const bool found = IsFoundShortcut(status, kind);
    const bool wanted = IsWanted(settings, kind);
    const base::FilePath old_path(GetOldShortcut(old_log, kind));
    base::string16* field = GetLogField(context_->install_log, kind);
    // Each kind falls into one of four cases. A found shortcut that is unwanted, or that the
    // status reports for the main executable, is deleted and recreated if wanted. Another found
    // one needing a new name is moved, and any other found one is kept. A wanted shortcut that was
    // not found is added. A kind neither found nor wanted leaves its log field untouched.
    if (found && (!wanted || status.shortcut_found_for_main_executable(kind))) {
      VLOG(1) << (wanted ? "Recreating shortcut" : "Removing shortcut");
      transaction->Execute(std::make_unique<DeleteFileOperation>(
          old_path, false, base::FilePath()));
      if (wanted && have_folder)
        destinations.push_back({folder, field});
    } else if (found && wanted && needs_rename && have_folder) {
      const base::FilePath new_path =
          folder.Append(GetShortcutFileName(use_version));
      VLOG(1) << "Moving shortcut";
      // No move is made when the new path equals the old one ignoring case. The log keeps the old
      // path whenever no move happened or the move failed.
      const bool moved =
          !base::FilePath::CompareEqualIgnoreCase(old_path.value(),
                                                  new_path.value()) &&
          transaction->Execute(
              std::make_unique<MoveFileOperation>(old_path, new_path));
      *field = moved ? new_path.value() : old_path.value();
    } else if (found && wanted) {
      *field = old_path.value();
    } else if (wanted && have_folder) {
      VLOG(1) << "Preparing to add shortcut";
      destinations.push_back({folder, field});
    }
  }

  VLOG(1) << "Handling pinned shortcut:";
  bool pin = false;
  const base::FilePath& pinned = status.pinned_launcher();
  // With no old pin, the setting decides. An existing pin that is no longer wanted is removed. A
  // wanted pin is replaced when it targeted the main executable or when names change; otherwise it
  // is left as it is.
  if (pinned.empty()) {
    pin = settings.pinned_shortcut();
  } else if (!settings.pinned_shortcut()) {
    VLOG(1) << "Unpinning existing shortcut";
    context_->taskbar_pinner->Unpin(pinned);
  } else if (status.pinned_found_for_main_executable() || needs_rename) {
    VLOG(1) << "Unpinning existing shortcut";
    context_->taskbar_pinner->Unpin(pinned);
    pin = true;
  }
  if (pin)
    VLOG(1) << "New pinned shortcut needed.";

  // Runs even with no destinations, so the master is always rebuilt and any new pin is made.
  CreateShortcuts(destinations, pin, &use_version,
                  context_->install_path().Append(kLauncherFileName));
  return StepResult::Next();
}

StepResult ShortcutSteps::RemoveShortcuts() {
  LOG(INFO) << "Removing shortctus.";
  const Status& status = context_->status();
  Transaction* transaction = context_->transaction;
  // An existing pin is removed whatever the settings say.
  if (!status.pinned_launcher().empty()) {
    VLOG(1) << "Unpinning shortcut.";
    context_->taskbar_pinner->Unpin(status.pinned_launcher());
  }
  for (Status::ShortcutIndex kind : kKinds) {
    // Only .lnk files the status found for this installation are deleted.
    if (!IsFoundShortcut(status, kind))
      continue;
    VLOG(1) << "Removing " << KindName(kind) << " shortcut.";
    transaction->Execute(std::make_unique<DeleteFileOperation>(
        base::FilePath(GetOldShortcut(status.install_status(), kind)), false,
        base::FilePath()));
  }
  // Present only when the status reports one. Unlike the single files above, it is deleted
  // together with its content.
  if (status.has_temporary_shortcut_folder()) {
    VLOG(1) << "Removing temporary shortcut folder.";
    // The installer's own folder: the one tree a removal takes whole.
    transaction->Execute(std::make_unique<DeleteFileOperation>(
        status.temporary_shortcut_folder(), false, base::FilePath(),
        DeleteFileOperation::FolderContent::kDelete));
  }
  return StepResult::Next();
}

}  // namespace installer
}  // namespace brivo
