/*
 * Tests the known-folder lookup by handing GetKnownFolderWith a table of fake shell functions,
 * then checking both the path it returns and the exact sequence of calls it made. FakeShell keeps
 * all its state in static members because the lookup takes plain function pointers. Each test that
 * uses it calls Reset first; otherwise recorded calls and answer switches would carry over from
 * earlier tests. Passing both fakes or only the folder-id fake drives the two lookup routes. The
 * last test uses the real shell and only checks that every folder yields a non-empty path.
 */
#include "desktop/windows/crash_reporter/paths/known_folder.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Shell functions that answer only the folders set below and record the
// calls.
struct FakeShell {
  // Sets |*path| to null first, so a failed call leaves no stale pointer. Documents answers when
  // documents_answer is set, or, with created_answer, on any call whose flags are nonzero. Music
  // answers only when music_answer is set. Every other case fails with E_FAIL.
  static HRESULT WINAPI GetKnownFolderPath(REFGUID id,
                                           DWORD flags,
                                           HANDLE,
                                           PWSTR* path) {
    *path = nullptr;
    // Records the flags of every call, answered or not, so tests can check both how many calls
    // were made and which ones carried creation flags.
    known_calls.push_back(flags);
    const bool documents = IsEqualGUID(id, kDocuments);
    const bool music = IsEqualGUID(id, kMusic);
    if ((documents && documents_answer) || (music && music_answer) ||
        (documents && flags && created_answer)) {
      const wchar_t* text =
          documents ? L"C:\\Users\\me\\Documents" : L"C:\\Users\\me\\Music";
      // The byte count includes the terminator: for the 21-character Documents path, (21 + 1) * 2
      // = 44 bytes.
      size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
      *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
      memcpy(*path, text, bytes);
      return S_OK;
    }
    return E_FAIL;
  }

  // Answers only the Documents id with the extra bits set, and only when created_answer is set.
  // Every other call, including the plain Documents id, returns folder_error, which tests set to
  // E_INVALIDARG to stop the second call.
  static HRESULT WINAPI
  GetFolderPath(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
    folder_calls.push_back(csidl);
    if (csidl == (CSIDL_PERSONAL | 0xA000) && created_answer) {
      wcscpy(path, L"C:\\Documents and Settings\\me\\My Documents");
      return S_OK;
    }
    return folder_error;
  }

  // Clears the recorded calls and turns every answer off. folder_error goes back to E_FAIL, under
  // which the lookup still makes its second call.
  static void Reset() {
    known_calls.clear();
    folder_calls.clear();
    documents_answer = music_answer = created_answer = false;
    folder_error = E_FAIL;
  }

  // The ids the fake recognizes, compared with whatever the lookup passes for Documents and Music.
  static const GUID kDocuments;
  static const GUID kMusic;
  static std::vector<DWORD> known_calls;
  static std::vector<int> folder_calls;
  static bool documents_answer;
  static bool music_answer;
  static bool created_answer;
  static HRESULT folder_error;
};

const GUID FakeShell::kDocuments = {
    0xFDD39AD0,
    0x238F,
    0x46AF,
    {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
const GUID FakeShell::kMusic = {
    0x4BD8D571,
    0x6D19,
    0x48D3,
    {0xBE, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0E, 0x43}};
std::vector<DWORD> FakeShell::known_calls;
std::vector<int> FakeShell::folder_calls;
bool FakeShell::documents_answer = false;
bool FakeShell::music_answer = false;
bool FakeShell::created_answer = false;
HRESULT FakeShell::folder_error = E_FAIL;

// Both functions are present, so the lookup takes the SHGetKnownFolderPath route.
ShellFolderFunctions WithKnownFolders() {
  ShellFolderFunctions functions;
  functions.get_known_folder_path = &FakeShell::GetKnownFolderPath;
  functions.get_folder_path = &FakeShell::GetFolderPath;
  return functions;
}

// get_known_folder_path stays null, which sends the lookup to the older folder-id function.
ShellFolderFunctions WithoutKnownFolders() {
  ShellFolderFunctions functions;
  functions.get_folder_path = &FakeShell::GetFolderPath;
  return functions;
}

// Only Documents answers, so Music falls back to it.
TEST(KnownFolderTest, MediaFoldersFallBackToDocuments) {
  FakeShell::Reset();
  FakeShell::documents_answer = true;
  base::FilePath path;
  ASSERT_TRUE(
      GetKnownFolderWith(WithKnownFolders(), KnownFolder::kMusic, &path));
  EXPECT_EQ(L"C:\\Users\\me\\Documents", path.value());
  // Music is not created: one call for it, one for Documents.
  EXPECT_EQ((std::vector<DWORD>{0, 0}), FakeShell::known_calls);

  // Once Music answers, its own path is returned. known_calls is not cleared here and is not
  // checked again.
  FakeShell::music_answer = true;
  ASSERT_TRUE(
      GetKnownFolderWith(WithKnownFolders(), KnownFolder::kMusic, &path));
  EXPECT_EQ(L"C:\\Users\\me\\Music", path.value());

  // Downloads has no fallback.
  EXPECT_FALSE(
      GetKnownFolderWith(WithKnownFolders(), KnownFolder::kDownloads, &path));
}

// With created_answer alone, Documents answers only when asked with nonzero flags, so success
// proves the lookup asked a second time. The expected {0, 0x8800} is the plain call followed by
// the call with creation flags.
TEST(KnownFolderTest, FoldersToCreateAreAskedAgainWithCreationFlags) {
  FakeShell::Reset();
  FakeShell::created_answer = true;
  base::FilePath path;
  ASSERT_TRUE(
      GetKnownFolderWith(WithKnownFolders(), KnownFolder::kDocuments, &path));
  EXPECT_EQ((std::vector<DWORD>{0, 0x8800}), FakeShell::known_calls);

  // Without SHGetKnownFolderPath: the folder id, then with the creation
  // flags, unless the first answer was E_INVALIDARG.
  FakeShell::Reset();
  FakeShell::created_answer = true;
  ASSERT_TRUE(GetKnownFolderWith(WithoutKnownFolders(), KnownFolder::kDocuments,
                                 &path));
  EXPECT_EQ(L"C:\\Documents and Settings\\me\\My Documents", path.value());
  EXPECT_EQ((std::vector<int>{CSIDL_PERSONAL, CSIDL_PERSONAL | 0xA000}),
            FakeShell::folder_calls);

  FakeShell::Reset();
  FakeShell::created_answer = true;
  // With E_INVALIDARG as the first answer, the lookup stops after one call, so only CSIDL_PERSONAL
  // is recorded.
  FakeShell::folder_error = E_INVALIDARG;
  EXPECT_FALSE(GetKnownFolderWith(WithoutKnownFolders(),
                                  KnownFolder::kDocuments, &path));
  EXPECT_EQ((std::vector<int>{CSIDL_PERSONAL}), FakeShell::folder_calls);

  // Pictures is not created, and falls back to Documents (which is).
  FakeShell::Reset();
  // Nothing answers, so the lookup fails, but the recorded calls show the order: Pictures once,
  // then Documents plain and then with the extra bits.
  EXPECT_FALSE(
      GetKnownFolderWith(WithoutKnownFolders(), KnownFolder::kPictures, &path));
  EXPECT_EQ((std::vector<int>{CSIDL_MYPICTURES, CSIDL_PERSONAL,
                              CSIDL_PERSONAL | 0xA000}),
            FakeShell::folder_calls);
}

// Goes through GetKnownFolder and the system's own shell, so it relies on the test machine
// resolving all five folders.
TEST(KnownFolderTest, RealShellAnswersEveryFolder) {
  for (KnownFolder folder :
       {KnownFolder::kDocuments, KnownFolder::kMusic, KnownFolder::kPictures,
        KnownFolder::kVideos, KnownFolder::kDownloads}) {
    base::FilePath path;
    EXPECT_TRUE(GetKnownFolder(folder, &path));
    EXPECT_FALSE(path.empty());
  }
}

}  // namespace
}  // namespace crash_reporter
