// Resource and control ids of the installer window, shared by the window's
// code and the resource scripts of host executables (which see only the
// preprocessor, hence macros).

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_RESOURCES_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_RESOURCES_H_

// Resources of the host executable.
#define IDI_INSTALLER_WINDOW 1
#define IDD_INSTALLER_MAIN 101
#define IDD_INSTALLER_OPTIONS 138
#define IDR_BANNER_JPG 139
#define IDR_LOGO_PNG 140
#define IDR_WELCOME_PNG 141

// Commands of the main dialog.
#define IDC_OPTIONS_BUTTON 1001
#define IDC_CANCEL_BUTTON 1002
#define IDC_ACCEPT_BUTTON 1003
#define IDC_FULL_PACKAGE_BUTTON 1004
#define IDC_RETRY_BUTTON 1005
#define IDC_UNINSTALL_BUTTON 1006
#define IDC_BACK_BUTTON 1013

// Other controls of the main dialog.
#define IDC_HELP_LINE 1007          // Rich edit, welcome page.
#define IDC_AGREEMENT_LINE 1008     // Rich edit, welcome page.
#define IDC_PHASE_LINE 1011         // Progress page.
#define IDC_PROGRESS_BAR 1025       // Progress page.
#define IDC_DELETE_PROFILE 1029     // Check box, uninstall page.
#define IDC_WELCOME_HEADING 1040
#define IDC_UNINSTALL_HEADING 1041
#define IDC_TOS_HEADING 1042
#define IDC_TOS_TEXT 1043           // Rich edit, terms page.
#define IDC_PROGRESS_HEADING 1044
#define IDC_ERROR_HEADING 1045
#define IDC_ERROR_MESSAGE 1046
#define IDC_ERROR_DETAIL 1047
#define IDC_ERROR_HELP 1048         // Rich edit, error page.
#define IDC_PROGRESS_PERCENT 1049
#define IDC_OPTIONS_AREA 1053       // Hidden: where the options dialog sits.

// Controls of the options dialog.
#define IDC_LANGUAGE_LIST 1014
#define IDC_MODE_LIST 1015
#define IDC_INSTALL_PATH 1016
#define IDC_BROWSE_BUTTON 1017
#define IDC_DEFAULT_BROWSER 1022
#define IDC_IMPORT_DATA 1023
#define IDC_ENABLE_STATS 1024
#define IDC_LANGUAGE_LABEL 1050
#define IDC_MODE_LABEL 1051
#define IDC_PATH_LABEL 1052

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_RESOURCES_H_
