/*
 * Sends one installer process to a single mode chosen from its command line, checked in a fixed
 * order: print-only switches, crash reporter mode, help, the folder permission helper, and last
 * the installer proper. Crash reporting and feature registration are set up only after the print
 * and crash reporter checks, so those two modes run without them. The installer proper first opens
 * its log and reads its switches and folders. It then creates the message loop, feature overrides,
 * COM and Settings in that order, runs the backend or a front-end controller, and frees them in
 * reverse.
 */
#include "desktop/launcher/installer/installer_main.h"

#include <windows.h>
#include <objbase.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/features/command_line_feature_reader.h"
#include "base/features/feature_list.h"
#include "base/features/list_value_feature_reader.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/values.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/launcher/installer/installer_drivers.h"
#include "desktop/launcher/installer/installer_help.h"
#include "desktop/launcher/installer/installer_log_file.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/installation_evidence.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/service/pref_store_factory.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/working_folder.h"
#include "desktop/product/feature_table.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/crash_reporter/client/crash_client.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_provider.h"
#include "desktop/windows/crash_reporter/reporter/crash_reporter_modes.h"
#include "desktop/windows/crash_reporter/reporter/own_crash_relaunch.h"

namespace brivo {
namespace installer {

namespace {

// Key in the installation's prefs file under which the feature states are kept as a list;
// ReadExperiments reads it only on uninstall.
const char kExperimentsPref[] = "installer-experiments";
// Feature whose only effect here is a log line when it is enabled.
const char kTestExperiment[] = "installer-experiment-test";

// Prints the value of the first print-only switch present; false when none
// is.
bool RunPrintMode(const base::CommandLine& command_line) {
  std::string value;
  if (command_line.HasSwitch(switches::kVersion))
    value = product::GetVersion();
  else if (command_line.HasSwitch(switches::kInternalVersion))
    value = product::GetInternalVersion();
  else if (command_line.HasSwitch(switches::kStream))
    value = product::GetChannelName();
  else
    return false;
  // No newline is added, so the caller sees the bare value. The flush pushes it out before the
  // process returns from this mode.
  printf("%s", value.c_str());
  fflush(stdout);
  return true;
}

void RunCrashReporterMode(const base::CommandLine& command_line) {
  // Crash handlers go in before any reporter mode runs. A minidump-only run skips the path
  // provider because it reads none of the profile files.
  crash_reporter::InstallProcessCrashHandlers();
  // The profile's files (crash count, "Local State", feedback file) come
  // from the reporter's path provider, as in the crash reporter program.
  // A dump-only exception run reads none.
  if (!command_line.HasSwitch(crash_reporter::switches::kCrashReporterMinidump))
    crash_reporter::RegisterReporterPathProvider();
  if (command_line.HasSwitch(
          crash_reporter::switches::kCrashReporterExceptionInfo)) {
    crash_reporter::RunExceptionMode();
  } else {
    crash_reporter::RunWatcherMode();
  }
}

// Joins the crash reporter of the process that started this one, or starts
// one; a missing reporter never stops the installer.
void SetUpCrashReporting() {
  crash_reporter::DisableCallbackExceptionFilter();
  // A pid of zero means no reporter is known, so one is launched. If that also yields zero, no
  // client connects, but the metadata is still set and the installer goes on.
  DWORD pid = crash_reporter::GetCrashReporterPid();
  if (!pid)
    pid = crash_reporter::LaunchCrashReporter();
  crash_reporter::SetCrashReporterProcessId(pid);
  if (pid)
    crash_reporter::ConnectCrashClient();
  crash_reporter::SetInstallerCrashMetadata();
}

// Feature overrides: an uninstall takes the installation's own, any other
// run those of its command line.
void ReadExperiments(const base::CommandLine& command_line,
                     bool uninstall,
                     const base::FilePath& own_folder) {
  base::FeatureList* features = base::FeatureList::GetInstance();
  // An uninstall takes the states stored by the installation it removes. A prefs file without the
  // key, or with a non-list value, leaves the features unchanged.
  if (uninstall) {
    VLOG(1) << "Retrieving experiment states from installation folder...";
    scoped_refptr<JsonPrefStore> prefs =
        PrefStoreFactory::GetInstance()->CreatePrefStore(
            own_folder.Append(kInstallerPrefsFileName).value());
    const base::Value* value = nullptr;
    const base::ListValue* experiments = nullptr;
    if (prefs->GetValue(kExperimentsPref, &value) &&
        value->GetAsList(&experiments)) {
      features->ApplyReader(base::ListValueFeatureReader(*experiments));
      VLOG(1) << "Retrieved experiment states from installation folder";
    }
  } else {
    features->ApplyReader(base::CommandLineFeatureReader(command_line));
    VLOG(1) << "Obtained experiment states from command line";
  }
  if (base::IsFeatureEnabled(kTestExperiment))
    LOG(INFO) << "Test experiment is enabled";
}

// The installer proper: everything after the helper modes. Owns the message
// loop, COM and the settings for the run and frees them in reverse order.
bool RunInstallerProper(const base::CommandLine& command_line) {
  // The log path is chosen before logging starts. log_settings.log_file points into log_path's
  // string, which lives until this function returns.
  const base::FilePath log_path = GetLogFilePath();
  logging::LoggingSettings log_settings;
  log_settings.logging_dest = logging::LOG_TO_FILE;
  log_settings.log_file = log_path.value().c_str();
  // The file is new and this process's own; an old log is never deleted.
  log_settings.delete_old = logging::APPEND_TO_OLD_LOG_FILE;
  logging::InitLogging(log_settings);
  LOG(INFO) << FormatWithProductName("%s installer starting - version ", false)
            << product::GetVersion() << " " << product::GetChannelName();
  LOG(INFO) << "Command line: " << command_line.GetCommandLineString();

  const bool backend = command_line.HasSwitch(switches::kBackend);
  const bool uninstall = command_line.HasSwitch(switches::kUninstall);
  // Not const: the autoupdate recovery below can turn silent off and run_immediately on.
  bool silent = command_line.HasSwitch(switches::kSilent);
  bool run_immediately = command_line.HasSwitch(switches::kRunImmediately);
  const bool autoupdate = command_line.HasSwitch(switches::kAutoupdate);
  const bool replace_morvan =
      command_line.HasSwitch(switches::kReplaceMorvanInstallation);

  base::FilePath own_folder;
  // Both the folder and the file path of this executable are needed. Without either the run fails
  // and RunInstallerMain returns 0.
  if (!base::PathService::Get(base::DIR_EXE, &own_folder)) {
    LOG(ERROR) << "Cannot find own dir";
    return false;
  }
  base::FilePath own_file;
  if (!base::PathService::Get(base::FILE_EXE, &own_file)) {
    LOG(ERROR) << "Cannot find own file path";
    return false;
  }
  bool inside_package = false;
  // An uninstall is accepted only when the executable sits in this process's own folder, or when
  // the install folder holds an interrupted run.
  if (uninstall) {
    // A run killed while it had the executable set aside is repaired by
    // this one.
    if (!base::PathExists(own_folder.Append(GetExecutableName())) &&
        !HasUnfinishedRun(ShellIntegration::GetInstance()->install_folder())) {
      LOG(ERROR) << "Requested to uninstall, but we are not in a valid "
                 << "installation folder";
      return false;
    }
    // An uninstall is always treated as running from inside a package, without calling
    // IsInsidePackage.
    inside_package = true;
  } else {
    inside_package = IsInsidePackage(own_folder, own_file);
  }

  base::FilePath install_folder;
  if (command_line.HasSwitch(switches::kInstallFolder)) {
    install_folder = command_line.GetSwitchValuePath(switches::kInstallFolder);
    LOG(INFO) << "Install folder from command line: "
              << install_folder.value();
    // An empty install folder value together with autoupdate means the folder came as a separate
    // argument, as with "--installfolder= C:\folder". The last argument is then used instead.
    if (install_folder.empty() && autoupdate) {
      LOG(INFO) << "It looks like we are autoupdating from Z12.";
      install_folder = RecoverInstallFolderFromCommandLine(command_line);
      LOG(INFO) << "Recovered install folder from command line: "
                << install_folder.value();
      // Only a recovered, non-empty folder switches a silent run to an interactive one that runs
      // the product right after installing.
      if (silent && !install_folder.empty()) {
        LOG(INFO) << "Configuring for Z12 autoupdate.";
        silent = false;
        run_immediately = true;
      }
    }
  }
  LOG(INFO) << "Uninstall:" << uninstall;
  LOG(INFO) << "Replace Morvan installation:" << replace_morvan;
  LOG(INFO) << "Silent:" << silent;
  LOG(INFO) << "Run Immediately" << run_immediately;
  LOG(INFO) << "Backend" << backend;
  LOG(INFO) << "Inside package" << inside_package;
  LOG(INFO) << "Autoupdate:" << autoupdate;

  // Exactly one message loop is created per run; an existing loop aborts the process here.
  CHECK(!base::MessageLoop::current()) << "A message loop exists already";
  std::unique_ptr<base::MessageLoop> message_loop;
  // Backend and silent runs show no UI, so a default loop suffices; the interactive front end
  // needs a UI loop.
  if (backend || silent) {
    VLOG(1) << "Using default message loop";
    message_loop.reset(new base::MessageLoop(base::MessageLoop::TYPE_DEFAULT));
  } else {
    VLOG(1) << "Using UI message loop";
    message_loop.reset(new base::MessageLoop(base::MessageLoop::TYPE_UI));
  }
  PrefStoreFactory::GetInstance()->set_wait_at_exit(true);
  // Feature overrides are applied after the message loop and before Settings is built.
  ReadExperiments(command_line, uninstall, own_folder);

  // The result is kept because every successful call, S_FALSE included, must be balanced by
  // CoUninitialize, and only those.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  VLOG(2) << "Instanciating settings";
  // Settings is created after COM and reset before CoUninitialize, so it lives entirely inside the
  // COM apartment.
  std::unique_ptr<Settings> settings(new Settings(
      uninstall, silent, autoupdate, install_folder, replace_morvan));

  bool result = false;
  if (backend) {
    VLOG(2) << "Running backend";
    result = RunBackend(settings.get());
  } else {
    base::FilePath working_folder;
    bool have_folder = false;
    // A folder given on the command line gets the installer folder name appended, and is reused if
    // present or created if not. Otherwise ChooseWorkingFolder picks one, given this executable.
    if (command_line.HasSwitch(switches::kTempFolder)) {
      VLOG(1) << "Using download folder from command line";
      working_folder = command_line.GetSwitchValuePath(switches::kTempFolder)
                           .Append(GetInstallerFolderName());
      have_folder = base::DirectoryExists(working_folder) ||
                    base::CreateDirectory(working_folder);
      if (!have_folder)
        LOG(ERROR) << "Could not create temporary installer folder";
    } else {
      have_folder = ChooseWorkingFolder(GetInstallerFolderName(), own_file,
                                        &working_folder);
      if (!have_folder)
        LOG(ERROR) << "Could not obtain temporary installer folder";
    }
    if (have_folder) {
      LOG(INFO) << "Installer download folder: " << working_folder.value();
      if (silent) {
        VLOG(2) << "Running silent controller";
        result = RunSilentController(settings.get(), inside_package,
                                     working_folder);
      } else {
        VLOG(2) << "Running UI controller";
        result = RunInteractiveController(settings.get(), inside_package,
                                          working_folder, run_immediately);
      }
      ::RemoveDirectoryW(working_folder.value().c_str());
    }
  }

  // Teardown runs in reverse order of setup: Settings, then COM, then the message loop.
  settings.reset();
  if (SUCCEEDED(com))
    ::CoUninitialize();
  message_loop.reset();
  return result;
}

}  // namespace

unsigned char RunInstallerMain() {
  // Print mode runs before the AtExitManager exists, so it must not use anything that needs one.
  base::CommandLine::Init(0, nullptr);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  // A handled helper mode returns 1 just as a successful install does.
  if (RunPrintMode(command_line))
    return 1;

  base::AtExitManager exit_manager;
  if (command_line.HasSwitch(
          crash_reporter::switches::kCrashReporterParentId)) {
    RunCrashReporterMode(command_line);
    return 1;
  }
  SetUpCrashReporting();
  FeatureFlagTable::Get().RegisterInstallerFeatures(
      base::FeatureList::GetInstance());
  const base::FilePath install_folder =
      ShellIntegration::GetInstance()->install_folder();

  if (command_line.HasSwitch(switches::kHelp) ||
      command_line.HasSwitch(switches::kHelpShort)) {
    PrintHelp();
    return 1;
  }
  if (command_line.HasSwitch(switches::kSetFolderPermission)) {
    // The uninstall batch file runs only together with the permission switch. It runs even when
    // the permission step failed, since it is evaluated first, and either failure makes the result
    // 0.
    bool handled = RunSetFolderPermissionMode();
    if (command_line.HasSwitch(switches::kRunUninstallBat))
      handled = RunUninstallBat(install_folder) && handled;
    return handled ? 1 : 0;
  }
  return RunInstallerProper(command_line) ? 1 : 0;
}

// The last element of argv can be the program itself when no arguments follow. For example,
// "installer.exe --installfolder=" yields empty only because "installer.exe" is not absolute.
base::FilePath RecoverInstallFolderFromCommandLine(
    const base::CommandLine& command_line) {
  const base::CommandLine::StringVector& argv = command_line.argv();
  if (argv.empty())
    return base::FilePath();
  base::FilePath last(argv.back());
  return last.IsAbsolute() ? last : base::FilePath();
}

// All three conditions must hold. PathExists accepts a directory as well as a file for the list,
// and the base name must match exactly, case included.
bool IsInsidePackage(const base::FilePath& own_folder,
                     const base::FilePath& own_file) {
  return base::PathExists(own_folder.Append(GetExecutableName())) &&
         base::PathExists(own_folder.Append(kFilesListName)) &&
         own_file.BaseName().value() == kPackageInstallerName;
}

}  // namespace installer
}  // namespace brivo
