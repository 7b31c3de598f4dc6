/*
 * Tests PathService on Windows: real keys are checked against the system's own answers and the
 * environment, and test providers serve keys of their own. Provider registrations, overrides and
 * the cache all last for the whole process, so tests clear the cache through an override of an
 * unused key and count provider calls. Race tests use a provider that blocks inside its first
 * call, letting the main thread override while another thread's Get() is computing, then check
 * that the stale answer is neither returned nor cached.
 */
#include "base/path_service.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "base/environment.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/synchronization/waitable_event.h"
#include "base/win/windows_version.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Keys of the test providers: registrations last for the whole process, so
// each test has keys of its own.
enum TestKey {
  KEY_COUNTED = 50001,       // Counts the provider's calls.
  KEY_BASE = 50002,          // g_base_path until overridden.
  KEY_DERIVED = 50003,       // KEY_BASE + "derived".
  KEY_WITH_PARENT = 50004,   // g_base_path + "a\..\b".
  KEY_EMPTY_ANSWER = 50005,  // The provider answers true with no path.
  KEY_SHADOWED = 50006,      // Answered by two providers.
  // No provider answers this key, so it is answered only through overrides.
  KEY_OVERRIDDEN = 50010,
  // Each race test takes three fresh keys from here (overrides stay).
  KEY_FIRST_BLOCKING = 51000,
};

// Atomic because providers run outside PathService's lock and may be called from the race tests'
// second thread.
std::atomic<int> g_counted_calls{0};
// Set in each SetUp() to a path in that test's temp folder; answers cached by an earlier test
// still hold the earlier folder until the cache is cleared.
FilePath g_base_path;

bool TestProvider(int key, FilePath* result) {
  switch (key) {
    case KEY_COUNTED:
      ++g_counted_calls;
      *result = FilePath(L"C:\\counted");
      return true;
    case KEY_BASE:
      *result = g_base_path;
      return true;
    case KEY_DERIVED: {
      FilePath base;
      // A nested Get() works because Get() releases its lock while providers run; an override of
      // KEY_BASE is returned here ahead of this provider.
      if (!PathService::Get(KEY_BASE, &base))
        return false;
      *result = base.Append(L"derived");
      return true;
    }
    case KEY_WITH_PARENT:
      *result = g_base_path.Append(L"a").Append(L"..").Append(L"b");
      return true;
    // Returning true stops the search with an empty path, so no later provider is asked and Get()
    // returns false.
    case KEY_EMPTY_ANSWER:
      return true;
    case KEY_SHADOWED:
      *result = FilePath(L"C:\\older");
      return true;
    default:
      return false;
  }
}

// Registered after TestProvider, so it sits ahead of it in the list and answers KEY_SHADOWED
// first.
bool NewerProvider(int key, FilePath* result) {
  if (key != KEY_SHADOWED)
    return false;
  *result = FilePath(L"C:\\newer");
  return true;
}

// Each test gets a new fixture but registrations are process-wide; a second registration would add
// another list entry.
void RegisterTestProviderOnce() {
  static bool registered = false;
  if (!registered) {
    PathService::RegisterProvider(TestProvider, 50000, 50019);
    registered = true;
  }
}

class PathServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    RegisterTestProviderOnce();
    g_base_path = temp_dir_.GetPath().Append(L"base");
  }

  // Clears every cached answer through an override of an unused key.
  void ClearCache() {
    // Any successful override empties the whole cache; the temp folder already exists, so nothing
    // is created, and no provider serves 50099.
    ASSERT_TRUE(PathService::Override(50099, temp_dir_.GetPath()));
  }

  ScopedTempDir temp_dir_;
};

// DIR_CURRENT skips the cache, so a change of the current directory shows at once.
TEST_F(PathServiceTest, CurrentDirectoryIsNeverCached) {
  FilePath saved;
  ASSERT_TRUE(GetCurrentDirectory(&saved));

  FilePath current;
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &current));
  EXPECT_EQ(saved, current);
  ASSERT_TRUE(SetCurrentDirectory(temp_dir_.GetPath()));
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &current));
  EXPECT_TRUE(FilePath::CompareEqualIgnoreCase(temp_dir_.GetPath().value(),
                                               current.value()));
  // Restored so that later tests, and relative overrides, start from the same folder.
  ASSERT_TRUE(SetCurrentDirectory(saved));
}

TEST_F(PathServiceTest, ExecutableAndModule) {
  wchar_t buffer[MAX_PATH];
  // A null module handle gives the path of the executable itself.
  ASSERT_NE(0u, ::GetModuleFileNameW(nullptr, buffer, MAX_PATH));
  const FilePath exe(buffer);

  FilePath path;
  ASSERT_TRUE(PathService::Get(FILE_EXE, &path));
  EXPECT_EQ(exe, path);
  ASSERT_TRUE(PathService::Get(DIR_EXE, &path));
  EXPECT_EQ(exe.DirName(), path);
  // The base library is linked into the test executable.
  ASSERT_TRUE(PathService::Get(FILE_MODULE, &path));
  EXPECT_EQ(exe, path);
  ASSERT_TRUE(PathService::Get(DIR_MODULE, &path));
  EXPECT_EQ(exe.DirName(), path);
  ASSERT_TRUE(PathService::Get(DIR_SOURCE_ROOT, &path));
  // The source root is expected three folders above the executable's folder.
  EXPECT_EQ(exe.DirName().DirName().DirName(), path);
}

// Only checks that each key is answered with an absolute path.
TEST_F(PathServiceTest, SystemFolders) {
  const int kKeys[] = {
      DIR_TEMP,           DIR_HOME,           DIR_USER_DESKTOP,
      DIR_WINDOWS,        DIR_SYSTEM,         DIR_PROGRAM_FILES,
      DIR_PROGRAM_FILESX86, DIR_PROGRAM_FILES6432, DIR_IE_INTERNET_CACHE,
      DIR_COMMON_START_MENU, DIR_START_MENU,  DIR_APP_DATA,
      DIR_LOCAL_APP_DATA, DIR_COMMON_APP_DATA, DIR_COMMON_DESKTOP,
      DIR_WINDOWS_FONTS,
  };
  for (int key : kKeys) {
    SCOPED_TRACE(key);
    FilePath path;
    EXPECT_TRUE(PathService::Get(key, &path));
    EXPECT_TRUE(path.IsAbsolute()) << path.AsUTF8Unsafe();
  }
}

TEST_F(PathServiceTest, TaskbarPinsFollowApplicationData) {
  FilePath app_data;
  ASSERT_TRUE(PathService::Get(DIR_APP_DATA, &app_data));
  const FilePath quick_launch = app_data.Append(L"Microsoft")
                                    .Append(L"Internet Explorer")
                                    .Append(L"Quick Launch");
  FilePath path;
  ASSERT_TRUE(PathService::Get(DIR_USER_QUICK_LAUNCH, &path));
  EXPECT_EQ(quick_launch, path);
  ASSERT_TRUE(PathService::Get(DIR_TASKBAR_PINS, &path));
  EXPECT_EQ(quick_launch.Append(L"User Pinned").Append(L"TaskBar"), path);
}

// On an x86 machine both Program Files keys must agree; under WOW64 the native folder must match
// the ProgramW6432 variable, otherwise it equals DIR_PROGRAM_FILES.
TEST_F(PathServiceTest, ProgramFilesFolders) {
  FilePath program_files, x86, native;
  ASSERT_TRUE(PathService::Get(DIR_PROGRAM_FILES, &program_files));
  ASSERT_TRUE(PathService::Get(DIR_PROGRAM_FILESX86, &x86));
  ASSERT_TRUE(PathService::Get(DIR_PROGRAM_FILES6432, &native));
  const win::OSInfo* os_info = win::OSInfo::GetInstance();
  if (os_info->architecture() == win::OSInfo::X86_ARCHITECTURE) {
    EXPECT_EQ(program_files, x86);
  }
  if (os_info->wow64_status() == win::OSInfo::WOW64_ENABLED) {
    std::string program_w6432;
    ASSERT_TRUE(Environment::Create()->GetVar("ProgramW6432", &program_w6432));
    EXPECT_EQ(program_w6432, native.AsUTF8Unsafe());
  } else {
    EXPECT_EQ(program_files, native);
  }
}

// The range markers, 49999, -1 and the empty answer must all fail; DIR_APP_SHORTCUTS is expected
// to fail only before Windows 8, and DIR_TEST_DATA only when its folder is missing.
TEST_F(PathServiceTest, UnanswerableKeysLeaveThePathAlone) {
  std::vector<int> keys = {PATH_START, PATH_END, PATH_WIN_START, PATH_WIN_END,
                           49999, KEY_EMPTY_ANSWER, -1};
  if (win::GetVersion() < win::VERSION_WIN8)
    keys.push_back(DIR_APP_SHORTCUTS);
  FilePath test_data;
  if (PathService::Get(DIR_SOURCE_ROOT, &test_data) &&
      !PathExists(test_data.Append(L"base").Append(L"test").Append(L"data"))) {
    keys.push_back(DIR_TEST_DATA);
  }
  for (int key : keys) {
    SCOPED_TRACE(key);
    // A marker value, so that any write by a failing Get() is caught.
    FilePath path(L"unchanged");
    EXPECT_FALSE(PathService::Get(key, &path));
    EXPECT_EQ(FilePath(L"unchanged"), path);
  }
}

// ClearCache() drops an answer left by an earlier test, and the count is taken relative to its
// current value because it grows over the whole process.
TEST_F(PathServiceTest, AnswersAreCachedUntilAnOverride) {
  ClearCache();
  const int calls = g_counted_calls;
  FilePath path;
  ASSERT_TRUE(PathService::Get(KEY_COUNTED, &path));
  ASSERT_TRUE(PathService::Get(KEY_COUNTED, &path));
  // The second Get() was served from the cache, so only one provider call was made.
  EXPECT_EQ(calls + 1, g_counted_calls);

  ClearCache();
  ASSERT_TRUE(PathService::Get(KEY_COUNTED, &path));
  EXPECT_EQ(calls + 2, g_counted_calls);
}

// Override() also creates each base folder; the second override clears the cached derived answer,
// so KEY_DERIVED is rebuilt from the new base.
TEST_F(PathServiceTest, OverrideRecomputesDerivedKeys) {
  const FilePath first_base = temp_dir_.GetPath().Append(L"first base");
  ASSERT_TRUE(PathService::Override(KEY_BASE, first_base));
  FilePath derived;
  ASSERT_TRUE(PathService::Get(KEY_DERIVED, &derived));
  EXPECT_EQ(first_base.Append(L"derived"), derived);

  const FilePath second_base = temp_dir_.GetPath().Append(L"second base");
  ASSERT_TRUE(PathService::Override(KEY_BASE, second_base));
  ASSERT_TRUE(PathService::Get(KEY_DERIVED, &derived));
  EXPECT_EQ(second_base.Append(L"derived"), derived);
}

// Clears an answer cached with an earlier test's |g_base_path|; the provider's base\a\..\b
// references a parent, so Get() makes it absolute, giving base\b.
TEST_F(PathServiceTest, ParentReferencesAreResolved) {
  ClearCache();
  FilePath path;
  ASSERT_TRUE(PathService::Get(KEY_WITH_PARENT, &path));
  EXPECT_EQ(g_base_path.Append(L"b"), path);
}

// Its own flag, since this registration also lasts for the process.
TEST_F(PathServiceTest, NewerProvidersAreAskedFirst) {
  static bool registered = false;
  if (!registered) {
    PathService::RegisterProvider(NewerProvider, KEY_SHADOWED, KEY_SHADOWED);
    registered = true;
  }
  ClearCache();
  FilePath path;
  ASSERT_TRUE(PathService::Get(KEY_SHADOWED, &path));
  EXPECT_EQ(FilePath(L"C:\\newer"), path);
}

TEST_F(PathServiceTest, OverrideCreatesAndMakesAbsolute) {
  const FilePath nested =
      temp_dir_.GetPath().Append(L"new").Append(L"nested folder");
  // Creation includes the missing parent folder "new".
  ASSERT_TRUE(PathService::Override(KEY_OVERRIDDEN, nested));
  EXPECT_TRUE(DirectoryExists(nested));
  FilePath path;
  ASSERT_TRUE(PathService::Get(KEY_OVERRIDDEN, &path));
  EXPECT_EQ(nested, path);

  // A relative path is taken from the current directory.
  FilePath saved;
  // A relative path is created against the current directory before being made absolute, so both
  // steps use the temp folder.
  ASSERT_TRUE(GetCurrentDirectory(&saved));
  ASSERT_TRUE(SetCurrentDirectory(temp_dir_.GetPath()));
  const bool overridden =
      PathService::Override(KEY_OVERRIDDEN, FilePath(L"relative"));
  // Restored before any assertion, so a failure cannot leave the current directory changed for
  // later tests.
  ASSERT_TRUE(SetCurrentDirectory(saved));
  ASSERT_TRUE(overridden);
  ASSERT_TRUE(PathService::Get(KEY_OVERRIDDEN, &path));
  EXPECT_TRUE(FilePath::CompareEqualIgnoreCase(
      temp_dir_.GetPath().Append(L"relative").value(), path.value()));
  EXPECT_TRUE(DirectoryExists(temp_dir_.GetPath().Append(L"relative")));

  // Without |create| nothing is made; an absolute path is taken as it is.
  const FilePath missing = temp_dir_.GetPath().Append(L"not created");
  // is_absolute true and create false: the path is stored as given and no folder is made.
  ASSERT_TRUE(
      PathService::OverrideAndCreateIfNeeded(KEY_OVERRIDDEN, missing, true,
                                             false));
  EXPECT_FALSE(PathExists(missing));
  ASSERT_TRUE(PathService::Get(KEY_OVERRIDDEN, &path));
  EXPECT_EQ(missing, path);
}

// A failing override returns before taking the lock, so neither the override nor the cached
// KEY_COUNTED answer changes.
TEST_F(PathServiceTest, FailedOverrideChangesNothing) {
  const FilePath kept = temp_dir_.GetPath().Append(L"kept");
  ASSERT_TRUE(PathService::Override(KEY_OVERRIDDEN, kept));
  FilePath path;
  ASSERT_TRUE(PathService::Get(KEY_COUNTED, &path));
  const int calls = g_counted_calls;

  // A folder cannot be made below a file.
  const FilePath file = temp_dir_.GetPath().Append(L"file");
  // WriteFile returns the number of bytes written.
  ASSERT_EQ(1, WriteFile(file, "x", 1));
  EXPECT_FALSE(PathService::Override(KEY_OVERRIDDEN, file.Append(L"sub")));

  ASSERT_TRUE(PathService::Get(KEY_OVERRIDDEN, &path));
  EXPECT_EQ(kept, path);
  ASSERT_TRUE(PathService::Get(KEY_COUNTED, &path));
  EXPECT_EQ(calls, g_counted_calls);  // Still cached.
}

// A provider that stops inside its first call until the test lets it go, so
// that an override lands while it computes a now stale answer.
struct BlockingProvider {
  int blocking_key;  // Blocks on its first call.
  int base_key;      // |stale|.
  int derived_key;   // |base_key| + "derived"; blocks on its first call.
  FilePath stale;
  WaitableEvent entered{true, false};
  WaitableEvent release{true, false};
  // exchange() lets only the first caller block, so a retried computation after an override runs
  // through.
  std::atomic<bool> blocked_once{false};

  // |entered| tells the test the provider is inside its computation; |release| holds it there
  // until the override is made.
  void BlockOnFirstCall() {
    if (!blocked_once.exchange(true)) {
      entered.Signal();
      release.Wait();
    }
  }
};

// Null outside race tests, so the permanently registered blocking provider then answers nothing.
BlockingProvider* g_blocking = nullptr;

bool BlockingTestProvider(int key, FilePath* result) {
  if (!g_blocking)
    return false;
  if (key == g_blocking->blocking_key) {
    g_blocking->BlockOnFirstCall();
    *result = g_blocking->stale;
    return true;
  }
  if (key == g_blocking->base_key) {
    *result = g_blocking->stale;
    return true;
  }
  if (key == g_blocking->derived_key) {
    FilePath base;
    // The base is read before blocking, so an override of it made during the block leaves this
    // answer built on the replaced base.
    if (!PathService::Get(g_blocking->base_key, &base))
      return false;
    g_blocking->BlockOnFirstCall();
    *result = base.Append(L"derived");
    return true;
  }
  return false;
}

class PathServiceRaceTest : public PathServiceTest {
 protected:
  void SetUp() override {
    PathServiceTest::SetUp();
    // Overrides never go away, so each test takes three new keys; the provider is registered only
    // on the first SetUp().
    static int next_key = KEY_FIRST_BLOCKING;
    if (next_key == KEY_FIRST_BLOCKING) {
      PathService::RegisterProvider(BlockingTestProvider, KEY_FIRST_BLOCKING,
                                    KEY_FIRST_BLOCKING + 9999);
    }
    blocking_.blocking_key = next_key++;
    blocking_.base_key = next_key++;
    blocking_.derived_key = next_key++;
    blocking_.stale = temp_dir_.GetPath().Append(L"stale");
    g_blocking = &blocking_;
  }

  // |blocking_| dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { g_blocking = nullptr; }

  // Get(|key|) on another thread, with Override(|overridden_key|, fresh)
  // landing while the provider computes. Returns what that Get gave.
  FilePath GetWithOverrideInBetween(int key,
                                    int overridden_key,
                                    const FilePath& fresh) {
    FilePath racing_result;
    bool racing_found = false;
    // Captures by reference; the thread is joined before the captured locals go away.
    std::thread getter([&] {
      racing_found = PathService::Get(key, &racing_result);
    });
    // By now the getter has read the override generation and is inside the provider.
    blocking_.entered.Wait();
    // Raises the generation, so the getter's second locked step sees a change and looks again.
    EXPECT_TRUE(PathService::Override(overridden_key, fresh));
    blocking_.release.Signal();
    getter.join();
    EXPECT_TRUE(racing_found);
    return racing_result;
  }

  BlockingProvider blocking_;
};

// Trace: the provider blocks, Override stores fresh for the same key and clears the cache; the
// stale answer is dropped, the retry finds the override and caches fresh.
TEST_F(PathServiceRaceTest, OverrideWinsOverAnAnswerInFlight) {
  ClearCache();
  const FilePath fresh = temp_dir_.GetPath().Append(L"fresh");
  const int key = blocking_.blocking_key;
  EXPECT_EQ(fresh, GetWithOverrideInBetween(key, key, fresh));
  FilePath path;
  ASSERT_TRUE(PathService::Get(key, &path));
  EXPECT_EQ(fresh, path);
}

// The derived computation read the stale base, then blocked; after the base override the retry
// does not block, reads fresh base and caches fresh base\derived.
TEST_F(PathServiceRaceTest, DerivedAnswerInFlightIsNotCached) {
  ClearCache();
  const FilePath fresh = temp_dir_.GetPath().Append(L"fresh base");
  EXPECT_EQ(fresh.Append(L"derived"),
            GetWithOverrideInBetween(blocking_.derived_key,
                                     blocking_.base_key, fresh));
  FilePath path;
  ASSERT_TRUE(PathService::Get(blocking_.derived_key, &path));
  EXPECT_EQ(fresh.Append(L"derived"), path);
}

}  // namespace
}  // namespace base
