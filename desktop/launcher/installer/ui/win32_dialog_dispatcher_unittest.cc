/*
 * Tests the dispatcher with a real dialog, built from an in-memory template with one edit control.
 * Return posted to the edit becomes the dialog's IDOK command only while the dispatcher has that
 * dialog selected. Messages of unrelated windows take the default path, and unselecting a window
 * that is not selected leaves the selection alone.
 */
#include "desktop/launcher/installer/ui/win32_dialog_dispatcher.h"

#include <windows.h>

#include <vector>

#include "base/at_exit.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

constexpr int kEditId = 100;

// A dialog template with one edit control, built in memory: the header,
// then (DWORD-aligned) the item.
std::vector<WORD> MakeTemplate() {
  // DLGTEMPLATE is 18 bytes, so the header fills 9 words.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD));
  auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
  dialog->style = WS_POPUP;
  dialog->cdit = 1;
  dialog->cx = 100;
  dialog->cy = 40;
  words.insert(words.end(), {0, 0, 0});  // No menu, default class, no title.
  // The item must start on a DWORD boundary, that is, after an even count of words. Here 9 + 3 =
  // 12, so no padding word is added.
  if (words.size() % 2)
    words.push_back(0);
  const size_t item_at = words.size();
  // The resize may move the data, so the item pointer is taken only afterwards and the header
  // pointer is not used again.
  words.resize(item_at + sizeof(DLGITEMTEMPLATE) / sizeof(WORD));
  auto* item = reinterpret_cast<DLGITEMTEMPLATE*>(&words[item_at]);
  item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  item->x = 5;
  item->y = 5;
  item->cx = 80;
  item->cy = 12;
  item->id = kEditId;
  // 0xFFFF followed by 0x0081 names the predefined Edit class by ordinal, then comes an empty
  // title and zero bytes of creation data.
  words.insert(words.end(), {0xFFFF, 0x0081, 0, 0});  // "Edit", no text.
  return words;
}

struct DialogState {
  int ok_commands = 0;
};

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    return TRUE;
  }
  // With no default push button, the dialog manager sends IDOK for Return.
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER))
        ->ok_commands++;
    return TRUE;
  }
  return FALSE;
}

class Win32DialogDispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<WORD> words = MakeTemplate();
    // The template is read only while the dialog is created, so the local vector may go away after
    // this call.
    dialog_ = ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr),
        reinterpret_cast<DLGTEMPLATE*>(words.data()), nullptr, &DialogProc,
        reinterpret_cast<LPARAM>(&state_));
    ASSERT_TRUE(dialog_);
    edit_ = ::GetDlgItem(dialog_, kEditId);
    ASSERT_TRUE(edit_);
  }

  void TearDown() override {
    if (dialog_)
      ::DestroyWindow(dialog_);
  }

  // Return pressed in the edit control, taken from the queue by a run loop
  // with the dispatcher.
  void PressReturnInEdit() {
    // An lParam of 1 is a repeat count of one.
    ASSERT_TRUE(::PostMessageW(edit_, WM_KEYDOWN, VK_RETURN, 1));
    // RunUntilIdle takes the posted key from the queue through the dispatcher and returns once the
    // queue is empty.
    base::RunLoop(Win32DialogDispatcher::GetInstance()).RunUntilIdle();
  }

  // Deletes the lazy dispatcher when each test ends, so every test starts with a new one and no
  // selection.
  base::AtExitManager exit_manager_;
  // A UI loop, so the run loop pumps window messages on this thread.
  base::MessageLoop message_loop_{base::MessageLoop::TYPE_UI};
  DialogState state_;
  HWND dialog_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(Win32DialogDispatcherTest, OneInstance) {
  Win32DialogDispatcher* dispatcher = Win32DialogDispatcher::GetInstance();
  EXPECT_EQ(dispatcher, Win32DialogDispatcher::GetInstance());
  EXPECT_EQ(nullptr, dispatcher->selected_dialog());
}

TEST_F(Win32DialogDispatcherTest, SelectedDialogGetsItsKeys) {
  Win32DialogDispatcher* dispatcher = Win32DialogDispatcher::GetInstance();
  // Passed to Dispatch directly; it is never posted.
  MSG tab = {edit_, WM_KEYDOWN, VK_TAB, 1};

  // Nothing selected: the loop's own path.
  EXPECT_EQ(base::MessagePumpDispatcher::POST_DISPATCH_PERFORM_DEFAULT,
            dispatcher->Dispatch(tab));
  PressReturnInEdit();
  // Without the dialog manager, the edit control handles Return itself and no command follows.
  EXPECT_EQ(0, state_.ok_commands);

  dispatcher->SelectDialog(dialog_);
  EXPECT_EQ(base::MessagePumpDispatcher::POST_DISPATCH_NONE,
            dispatcher->Dispatch(tab));
  // The dialog manager turns Return into the default button's command.
  PressReturnInEdit();
  EXPECT_EQ(1, state_.ok_commands);

  dispatcher->UnselectDialog(dialog_);
  EXPECT_EQ(nullptr, dispatcher->selected_dialog());
  PressReturnInEdit();
  EXPECT_EQ(1, state_.ok_commands);
}

TEST_F(Win32DialogDispatcherTest, MessagesOfOtherWindowsTakeTheDefaultPath) {
  Win32DialogDispatcher* dispatcher = Win32DialogDispatcher::GetInstance();
  dispatcher->SelectDialog(dialog_);
  HWND other = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other);
  MSG key = {other, WM_KEYDOWN, VK_TAB, 1};
  // IsDialogMessageW does not take a message for a window that is neither the dialog nor one of
  // its children.
  EXPECT_EQ(base::MessagePumpDispatcher::POST_DISPATCH_PERFORM_DEFAULT,
            dispatcher->Dispatch(key));

  // Unselecting a window that is not the selected one keeps the selection.
  dispatcher->UnselectDialog(other);
  EXPECT_EQ(dialog_, dispatcher->selected_dialog());
  ::DestroyWindow(other);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
