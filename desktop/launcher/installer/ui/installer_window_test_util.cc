/*
 * Implements the fixture and its helpers. SetUp opens a COM apartment and names a temporary
 * install folder. MakeSettings builds a command line and Settings, then waits until the folder's
 * status is read. OpenWindow, which asserts that settings exist, creates the window with Stats
 * writing into document_ under lock_ and attaches a FakeController. Input helpers send window
 * messages directly and then drain the loop, so delegate notifications, which the window posts,
 * have run before a test checks anything. MessageBoxAnswerer answers modal boxes from a thread CBT
 * hook that finds the live answerer through a global pointer.
 */
#include "desktop/launcher/installer/ui/installer_window_test_util.h"

#include <objbase.h>
#include <richedit.h>

#include "base/features/feature_list.h"
#include "base/files/file_util.h"
#include "base/json/json_writer.h"
#include "base/run_loop.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_gdi_object.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/launcher/installer/ui/dialog_util.h"
#include "desktop/launcher/installer/ui/win32_dialog_dispatcher.h"
#include "testing/build_tree_path.h"
#include "testing/window_screenshot.h"

namespace brivo {
namespace installer {
namespace test {

namespace {

// Builds "type:action" items joined by commas. Input that is missing or is not a list leaves |out|
// untouched, non-dictionary entries are skipped, and an empty action leaves the bare type. For
// example, [{page_type: "WELCOME", navigation_action: "OPTIONS"}, {page_type: "PROGRESS"}] gives
// "WELCOME:OPTIONS,PROGRESS".
void AppendSequence(const base::Value* list, std::string* out) {
  const base::ListValue* entries = nullptr;
  if (!list || !list->GetAsList(&entries))
    return;
  for (const auto& entry : *entries) {
    const base::DictionaryValue* page = nullptr;
    if (!entry->GetAsDictionary(&page))
      continue;
    std::string type;
    std::string action;
    page->GetString("page_type", &type);
    page->GetString("navigation_action", &action);
    if (!out->empty())
      out->append(",");
    out->append(type);
    if (!action.empty())
      out->append(":" + action);
  }
}

}  // namespace

// The static hook procedure has no user data, so it reaches the answerer through this pointer. It
// refers to the answerer constructed last and is cleared when any answerer is destroyed.
MessageBoxAnswerer* g_answerer = nullptr;

// The module is null and the thread is the current one, so the hook sees only windows of the
// test's thread.
MessageBoxAnswerer::MessageBoxAnswerer(int answer)
    : answer_(answer),
      hook_(::SetWindowsHookExW(WH_CBT, &Hook, nullptr,
                                ::GetCurrentThreadId())) {
  EXPECT_TRUE(hook_);
  g_answerer = this;
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  g_answerer = nullptr;
  if (hook_)
    ::UnhookWindowsHookEx(hook_);
}

// static
LRESULT CALLBACK MessageBoxAnswerer::Hook(int code,
                                          WPARAM wparam,
                                          LPARAM lparam) {
  // For both HCBT_DESTROYWND and HCBT_ACTIVATE, wparam is the window concerned.
  HWND box = reinterpret_cast<HWND>(wparam);
  wchar_t class_name[16] = {};
  // Forgetting the box when it goes away lets the next box be answered even if it reuses the
  // handle.
  if (code == HCBT_DESTROYWND && g_answerer &&
      box == g_answerer->answered_box_) {
    g_answerer->answered_box_ = nullptr;
  }
  // Only boxes: the dialog they belong to is activated again afterwards.
  if (code == HCBT_ACTIVATE && g_answerer &&
      box != g_answerer->answered_box_ &&
      ::GetClassNameW(box, class_name, 16) &&
      base::string16(class_name) == L"#32770" &&
      ::GetDlgItem(box, g_answerer->answer_)) {
    // Any dialog-class window that has a control with the answer's id counts as a box, which
    // includes the folder browser answered with IDOK or IDCANCEL. The click is posted rather than
    // sent, so the box finishes activating and its own modal loop handles the answer.
    MessageBoxAnswerer* answerer = g_answerer;
    answerer->answered_box_ = box;
    ++answerer->boxes;
    answerer->caption = GetControlText(box);
    // The message text is the box's static control 0xFFFF.
    answerer->text = GetControlText(::GetDlgItem(box, 0xFFFF));
    // The labels stay empty for a box that lacks that button.
    answerer->yes_label = GetControlText(::GetDlgItem(box, IDYES));
    answerer->no_label = GetControlText(::GetDlgItem(box, IDNO));
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answerer->answer_, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, answerer->answer_)));
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// The real controller moves on in the same way. Phase 5 is an install phase, so the phase line
// reads "Installing ...".
void FakeController::OnAccept() {
  ++accepts;
  window_->ShowProgress(100, 0);
  window_->SetPhase(5);
}

void PathWaiter::OnPathChanged() {
  if (run_loop_)
    run_loop_->Quit();
}

// Returns at once when no status is being fetched. Otherwise it runs a nested loop until
// OnPathChanged quits it, and removes the observer before the waiter, usually a temporary, goes
// away.
void PathWaiter::Wait(Settings* settings) {
  if (!settings->fetching_status())
    return;
  base::RunLoop run_loop;
  run_loop_ = &run_loop;
  settings->AddObserver(this);
  run_loop.Run();
  settings->RemoveObserver(this);
  run_loop_ = nullptr;
}

InstallerWindowTest::InstallerWindowTest() = default;

InstallerWindowTest::~InstallerWindowTest() = default;

// The folder browser used by the browse tests needs an apartment-threaded COM thread. folder_ is
// only named here; it is not created.
void InstallerWindowTest::SetUp() {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
  folder_ = temp_dir_.GetPath().Append(L"Brivo");
}

// The window goes first because it observes the settings and keeps a pointer to them. Tasks posted
// during destruction run before COM is closed.
void InstallerWindowTest::TearDown() {
  window_.reset();
  settings_.reset();
  RunUntilIdle();
  ::CoUninitialize();
}

void InstallerWindowTest::MakeSettings(const base::string16& switches,
                                       bool uninstall) {
  command_line_.reset(new base::CommandLine(base::CommandLine::NO_PROGRAM));
  base::string16 line = L"installer.exe " + switches;
  // Any occurrence of the switch counts. The default folder is quoted in case the temporary path
  // has spaces.
  if (switches.find(L"--installfolder") == base::string16::npos)
    line += L" --installfolder=\"" + folder_.value() + L"\"";
  command_line_->ParseFromString(line);
  settings_.reset(new Settings(
      uninstall, false, false,
      command_line_->GetSwitchValuePath("installfolder"), false,
      *command_line_));
  PathWaiter().Wait(settings_.get());
}

void InstallerWindowTest::OpenWindow(bool run_immediately) {
  ASSERT_TRUE(settings_);
  // The statistics go into document_ under lock_, which StatsJson and PageSequence read back.
  window_ = InstallerWindow::Create(
      settings_.get(), Stats(&document_, &lock_, base::TimeTicks::Now()),
      run_immediately);
  ASSERT_TRUE(window_);
  controller_.reset(new FakeController(window_.get()));
  window_->AddDelegate(controller_.get());
  // Lets tasks posted while the window opened run before the test inspects it.
  RunUntilIdle();
}

void InstallerWindowTest::EnableUiStats(bool enabled) {
  base::FeatureList::GetInstance()->RegisterFeature("installer-ui-stats",
                                                    enabled, false);
}

void InstallerWindowTest::RunUntilIdle() {
  base::RunLoop(Win32DialogDispatcher::GetInstance()).RunUntilIdle();
}

// The assertions keep a test from pressing a control that the user could not press. BM_CLICK is
// synchronous; the following loop runs the notifications posted to the delegates.
void InstallerWindowTest::Click(HWND dialog, int control_id) {
  HWND button = ::GetDlgItem(dialog, control_id);
  ASSERT_TRUE(button) << control_id;
  ASSERT_TRUE(::IsWindowVisible(button)) << control_id;
  ASSERT_TRUE(::IsWindowEnabled(button)) << control_id;
  ::SendMessageW(button, BM_CLICK, 0, 0);
  RunUntilIdle();
}

void InstallerWindowTest::ClickLink(int control_id, size_t index) {
  const LinkedRichEdit* text = window_->linked_text(control_id);
  ASSERT_TRUE(text);
  ASSERT_LT(index, text->links().size());
  ASSERT_TRUE(::IsWindowVisible(text->control()));
  const TextLink& link = text->links()[index];
  // This is the rich edit form of EM_POSFROMCHAR: a POINTL to fill and the character index. For a
  // link spanning characters 10 to 20, character 15 is used, and the point moves 1 pixel right and
  // 2 pixels down so it lands inside the glyph.
  POINTL position = {};
  ::SendMessageW(text->control(), EM_POSFROMCHAR,
                 reinterpret_cast<WPARAM>(&position),
                 (link.start + link.end) / 2);
  const LPARAM point = MAKELPARAM(position.x + 1, position.y + 2);
  ::SendMessageW(text->control(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  ::SendMessageW(text->control(), WM_LBUTTONUP, 0, point);
  RunUntilIdle();
}

void InstallerWindowTest::SelectItem(HWND dialog, int control_id, int item) {
  HWND list = ::GetDlgItem(dialog, control_id);
  ASSERT_TRUE(list) << control_id;
  ASSERT_TRUE(::IsWindowEnabled(list)) << control_id;
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is then sent by hand, as a user's
  // choice would send it.
  ASSERT_NE(CB_ERR, ::SendMessageW(list, CB_SETCURSEL, item, 0));
  ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(control_id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  RunUntilIdle();
}

bool InstallerWindowTest::IsShown(HWND dialog, int control_id) const {
  HWND control = ::GetDlgItem(dialog, control_id);
  return control && ::IsWindowVisible(control);
}

base::string16 InstallerWindowTest::Text(HWND dialog, int control_id) const {
  return GetControlText(::GetDlgItem(dialog, control_id));
}

std::string InstallerWindowTest::StatsJson() const {
  // The lock is not mutable, hence the cast in a const method. It is held because the window's
  // Stats writes to the same document under it.
  base::AutoLock lock(const_cast<base::Lock&>(lock_));
  std::string json;
  base::JSONWriter::Write(document_, &json);
  return json;
}

std::string InstallerWindowTest::PageSequence() const {
  base::AutoLock lock(const_cast<base::Lock&>(lock_));
  std::string sequence;
  const base::Value* list = nullptr;
  if (document_.Get("ui.page_sequence", &list))
    AppendSequence(list, &sequence);
  return sequence;
}

void SaveWindowScreenshot(HWND window,
                          const std::string& folder_name,
                          const std::string& name) {
  // The folder is created on each call. A failed save is reported without stopping the test.
  const base::FilePath folder =
      base::test::WinePathFromBuildPath(SCREENSHOT_DIR "/" + folder_name);
  ASSERT_TRUE(base::CreateDirectory(folder));
  EXPECT_TRUE(brivo::test::SaveWindowPng(window, folder.AppendASCII(name + ".png")))
      << name;
}

void InstallerWindowTest::SaveScreenshot(const std::string& name) {
  SaveWindowScreenshot(main(), "installer_window", name);
}

}  // namespace test
}  // namespace installer
}  // namespace brivo
