/*
 * Runs GlobalStorageWin against a registry key and a mutex name that are unique to each test, with
 * the fallback file in a fresh temporary folder. MakeReadOnlyKey gives the key a read-only DACL,
 * so the constructor's probe sees access denied and the file is used. Helpers read and write
 * registry values directly, to check the stored form and to plant values from other writers.
 * MutexHolder holds the named mutex on a second thread so that calls return kBusy. Separate
 * instances stand in for separate processes.
 */
#include "desktop/common/autoupdate/updatechecker/globalstorage_win.h"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"

namespace brivo {
namespace autoupdate {
namespace {

const int kSuccess = GlobalStorage::kSuccess;
const int kBusy = GlobalStorage::kBusy;
const int kFailure = GlobalStorage::kFailure;
const int kInvalidArgument = GlobalStorage::kInvalidArgument;

// Sets the DACL of an open key from an SDDL text.
bool SetKeyDacl(HKEY key, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  const LONG result =
      ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
  ::LocalFree(descriptor);
  return result == ERROR_SUCCESS;
}

class GlobalStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and a per-process counter make each test's key and mutex names unique, so
    // repeated tests and parallel runs share no state.
    static int counter = 0;
    const unsigned long unique = ::GetCurrentProcessId();
    ++counter;
    key_path_ = base::StringPrintf(L"Software\\BrivoTest\\GlobalStorage_%lu_%d",
                                   unique, counter);
    mutex_name_ =
        base::StringPrintf(L"BrivoTestGsMutex_%lu_%d", unique, counter);
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    fallback_file_ = temp_dir_.GetPath().Append(kGlobalStorageFileName);
  }

  void TearDown() override {
    HKEY key = nullptr;
    // A test may have left the key read-only: give the rights back first.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, WRITE_DAC,
                        &key) == ERROR_SUCCESS) {
      // Grants full key access to everyone so that the deletes below are allowed.
      SetKeyDacl(key, L"D:(A;OICI;KA;;;WD)");
      ::RegCloseKey(key);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key_path_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key_path_.c_str());
    // Fails harmlessly while other runs keep keys there.
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\BrivoTest");
  }

  std::unique_ptr<GlobalStorageWin> MakeStorage() {
    return std::unique_ptr<GlobalStorageWin>(
        new GlobalStorageWin(key_path_, mutex_name_));
  }

  // Creates the product key that this user may only read.
  void MakeReadOnlyKey() {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr));
    // The protected DACL blocks inheritance and grants read only, so the probe's request for
    // KEY_SET_VALUE and KEY_CREATE_SUB_KEY is denied.
    ASSERT_TRUE(SetKeyDacl(key, L"D:P(A;OICI;KR;;;WD)"));
    ::RegCloseKey(key);
  }

  // Reads a registry value directly: its type and its text (ASCII only).
  bool ReadRawValue(const char* name, DWORD* type, std::string* data) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0,
                        KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
      return false;
    }
    wchar_t buffer[512];
    // The size is in bytes: 512 wide characters give 1024, and the byte count read back is halved
    // to get characters.
    DWORD size = sizeof(buffer);
    // The name is widened byte by byte, which is correct only for ASCII names.
    const base::string16 wide_name(name, name + strlen(name));
    const LONG result =
        ::RegQueryValueExW(key, wide_name.c_str(), nullptr, type,
                           reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (result != ERROR_SUCCESS)
      return false;
    size_t length = size / sizeof(wchar_t);
    // The ANSI registry functions may add a terminating NUL of their own.
    if (length > 0 && buffer[length - 1] == L'\0')
      --length;
    data->assign(buffer, buffer + length);
    return true;
  }

  void WriteRawValue(const wchar_t* name, DWORD type, const void* data,
                     DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0,
                                nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr));
    EXPECT_EQ(ERROR_SUCCESS,
              ::RegSetValueExW(key, name, 0, type,
                               static_cast<const BYTE*>(data), size));
    ::RegCloseKey(key);
  }

  void WriteFallbackFile(const std::string& contents) {
    // base::WriteFile returns the number of bytes written, or -1 on failure.
    ASSERT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(fallback_file_, contents.data(),
                              static_cast<int>(contents.size())));
  }

  std::string ReadFallbackFile() {
    std::string contents;
    base::ReadFileToString(fallback_file_, &contents);
    return contents;
  }

  base::string16 key_path_;
  base::string16 mutex_name_;
  base::ScopedTempDir temp_dir_;
  base::FilePath fallback_file_;
};

TEST_F(GlobalStorageTest, RegistryValues) {
  std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
  EXPECT_FALSE(storage->registry_denied());
  // Seeded with "stale" to show that GetValue clears it even when nothing is found.
  std::string value = "stale";
  // Nothing stored yet, not even the key.
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("", value);

  EXPECT_EQ(kSuccess, storage->SetValue("name", "first"));
  EXPECT_EQ(kSuccess, storage->SetValue("name", "second value"));
  EXPECT_EQ(kSuccess, storage->SetValue("dotted.name", "d"));
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("second value", value);
  EXPECT_EQ(kSuccess, storage->GetValue("dotted.name", &value));
  EXPECT_EQ("d", value);
  // UTF-8 bytes come back unchanged.
  const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC";
  EXPECT_EQ(kSuccess, storage->SetValue("utf8", utf8));
  EXPECT_EQ(kSuccess, storage->GetValue("utf8", &value));
  EXPECT_EQ(utf8, value);

  // Stored as REG_SZ.
  DWORD type = REG_NONE;
  std::string raw;
  ASSERT_TRUE(ReadRawValue("name", &type, &raw));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ("second value", raw);

  // An empty value deletes; deleting again is no error.
  EXPECT_EQ(kSuccess, storage->SetValue("name", ""));
  // ReadRawValue fails once the value is gone, which shows a real delete and not an empty string.
  EXPECT_FALSE(ReadRawValue("name", &type, &raw));
  EXPECT_EQ(kSuccess, storage->SetValue("name", ""));
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("", value);

  // No fallback file appears while the registry works.
  EXPECT_FALSE(base::PathExists(fallback_file_));
}

TEST_F(GlobalStorageTest, InvalidArguments) {
  std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
  std::string value = "stale";
  EXPECT_EQ(kInvalidArgument, storage->SetValue("", "v"));
  // The three-byte name with an embedded NUL is refused rather than cut short to "a".
  EXPECT_EQ(kInvalidArgument, storage->SetValue(std::string("a\0b", 3), "v"));
  EXPECT_EQ(kInvalidArgument, storage->GetValue("", &value));
  EXPECT_EQ("", value);
  EXPECT_EQ(kInvalidArgument, storage->GetValue("name", nullptr));
}

TEST_F(GlobalStorageTest, RegistryValuesOfOtherWriters) {
  // Values from other writers: a DWORD, raw bytes, and a wide string stored with its NUL.
  const DWORD number = 7;
  WriteRawValue(L"number", REG_DWORD, &number, sizeof(number));
  const char binary[] = {'a', 'b'};
  WriteRawValue(L"binary", REG_BINARY, binary, sizeof(binary));
  // A wide writer stores the terminating NUL.
  const wchar_t wide[] = L"wide text";
  WriteRawValue(L"wide", REG_SZ, wide, sizeof(wide));

  std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
  std::string value;
  // Non-string types fail, and the output is left empty.
  EXPECT_EQ(kFailure, storage->GetValue("number", &value));
  EXPECT_EQ("", value);
  EXPECT_EQ(kFailure, storage->GetValue("binary", &value));
  EXPECT_EQ(kSuccess, storage->GetValue("wide", &value));
  // The stored NUL is trimmed, so the text matches with no trailing zero.
  EXPECT_EQ("wide text", value);
}

TEST_F(GlobalStorageTest, DeniedRegistryUsesFallbackFile) {
  MakeReadOnlyKey();
  std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
  ASSERT_TRUE(storage->registry_denied());

  // Without a folder there is nowhere to write.
  EXPECT_EQ(kFailure, storage->SetValue("name", "value"));

  storage->Initialize(temp_dir_.GetPath().value());
  // Initialize stores the file path even though nothing is migrated while the registry is denied.
  EXPECT_EQ(fallback_file_.value(), storage->fallback_path());
  std::string value = "stale";
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("", value);

  EXPECT_EQ(kSuccess, storage->SetValue("name", "value"));
  EXPECT_EQ(kSuccess, storage->SetValue("dotted.name", "d"));
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("value", value);
  EXPECT_EQ(kSuccess, storage->GetValue("dotted.name", &value));
  EXPECT_EQ("d", value);
  DWORD type;
  std::string raw;
  EXPECT_FALSE(ReadRawValue("name", &type, &raw));

  // A new instance (another process) finds the values in the file.
  std::unique_ptr<GlobalStorageWin> other = MakeStorage();
  other->Initialize(temp_dir_.GetPath().value());
  EXPECT_EQ(kSuccess, other->GetValue("name", &value));
  EXPECT_EQ("value", value);

  // A removal through one instance is seen by the other, because each call reopens the file.
  EXPECT_EQ(kSuccess, other->SetValue("name", ""));
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("", value);
  EXPECT_EQ(kSuccess, storage->GetValue("dotted.name", &value));
  EXPECT_EQ("d", value);
}

// Bad fallback files: reads fail clearly, and a file that cannot be read is
// never replaced by a write.
TEST_F(GlobalStorageTest, BadFallbackFiles) {
  // Each case gives the file text, the expected GetValue and SetValue results, and whether the
  // text must survive the write. For example, {"GS": ["name"]} fails both calls and is kept
  // because "GS" is not a dictionary. {"GS": {"name": 5}} fails the read, but the write replaces 5
  // with "new". The truncated text fails the read, yet the write succeeds because the store moves
  // the corrupt file aside.
  struct Case {
    const char* contents;
    int get_result;
    int set_result;
    bool file_kept;  // Unchanged after the failed or successful write.
  } cases[] = {
      {"{\"GS\": {\"name\": \"v\", \"n\": 5}}", kSuccess, kSuccess, false},
      {"{\"GS\": {\"name\": 5}}", kFailure, kSuccess, false},
      {"{\"GS\": [\"name\"]}", kFailure, kFailure, true},
      {"[1, 2]", kFailure, kFailure, true},
      {"{\"GS\": {\"name\": ", kFailure, kSuccess, false},
  };
  MakeReadOnlyKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    WriteFallbackFile(c.contents);
    std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
    ASSERT_TRUE(storage->registry_denied());
    storage->Initialize(temp_dir_.GetPath().value());
    std::string value = "stale";
    EXPECT_EQ(c.get_result, storage->GetValue("name", &value));
    if (c.get_result == kSuccess) {
      EXPECT_EQ("v", value);
    }

    // A corrupt file read above was moved aside: write it again.
    WriteFallbackFile(c.contents);
    // The write fails only where "GS" is not a dictionary or the top level is not an object.
    EXPECT_EQ(c.set_result, storage->SetValue("name", "new"));
    if (c.file_kept) {
      EXPECT_EQ(c.contents, ReadFallbackFile());
    }
    if (c.set_result == kSuccess) {
      EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
      EXPECT_EQ("new", value);
    }
  }
  // The corrupt file's text survives beside it.
  std::string bad;
  // The store moved the truncated JSON to a ".bad" file beside the fallback file, keeping its
  // text.
  EXPECT_TRUE(base::ReadFileToString(
      temp_dir_.GetPath().Append(L"au_global_storage.bad"), &bad));
  EXPECT_EQ("{\"GS\": {\"name\": ", bad);
}

TEST_F(GlobalStorageTest, InitializeMovesFallbackValuesToRegistry) {
  // The file holds string entries, a dotted name, a non-string "n" and an unrelated top-level key.
  WriteFallbackFile(
      "{\"GS\": {\"a\": \"1\", \"b.c\": \"2\", \"n\": 5}, \"other\": 1}");
  std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
  // With a writable registry and no earlier write, Initialize copies each string entry of "GS" to
  // the registry.
  storage->Initialize(temp_dir_.GetPath().value());

  DWORD type;
  std::string raw;
  ASSERT_TRUE(ReadRawValue("a", &type, &raw));
  EXPECT_EQ("1", raw);
  ASSERT_TRUE(ReadRawValue("b.c", &type, &raw));
  EXPECT_EQ("2", raw);
  // 5 is not a string, so "n" is not migrated.
  EXPECT_FALSE(ReadRawValue("n", &type, &raw));

  // While the file exists, writes go to both places.
  EXPECT_EQ(kSuccess, storage->SetValue("a", "changed"));
  ASSERT_TRUE(ReadRawValue("a", &type, &raw));
  EXPECT_EQ("changed", raw);
  // The file still exists after migration, so it keeps receiving writes.
  EXPECT_NE(std::string::npos, ReadFallbackFile().find("changed"));

  // Once the registry was written, a later Initialize migrates nothing.
  WriteFallbackFile("{\"GS\": {\"a\": \"old\"}}");
  // The SetValue above set registry_written_, so this "old" value must not replace "changed".
  storage->Initialize(temp_dir_.GetPath().value());
  ASSERT_TRUE(ReadRawValue("a", &type, &raw));
  EXPECT_EQ("changed", raw);
}

// Holds the storage's named mutex on a thread of its own until released; with
// |abandon| the thread ends without releasing it.
class MutexHolder {
 public:
  // The constructor blocks until the thread owns the mutex, so the test's next call is certain to
  // find it held.
  MutexHolder(const base::string16& name, bool abandon)
      : acquired_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_([this, name, abandon]() {
          // Creating the same name opens the storage's mutex when it already exists.
          HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
          ::WaitForSingleObject(mutex, INFINITE);
          ::SetEvent(acquired_);
          // With abandon set, the thread exits while still owning the mutex, so the next waiter
          // gets WAIT_ABANDONED.
          if (!abandon) {
            ::WaitForSingleObject(release_, INFINITE);
            ::ReleaseMutex(mutex);
          }
          ::CloseHandle(mutex);
        }) {
    ::WaitForSingleObject(acquired_, INFINITE);
  }
  ~MutexHolder() {
    // Release may already have run; the joinable check limits the join to one time.
    Release();
    ::CloseHandle(acquired_);
    ::CloseHandle(release_);
  }
  // Signals the thread to let go of the mutex and waits for the thread to exit, so the mutex is
  // free on return.
  void Release() {
    ::SetEvent(release_);
    if (thread_.joinable())
      thread_.join();
  }

 private:
  HANDLE acquired_;
  HANDLE release_;
  std::thread thread_;
};

TEST_F(GlobalStorageTest, HeldMutexGivesBusy) {
  std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
  ASSERT_EQ(kSuccess, storage->SetValue("name", "before"));
  std::string value;
  {
    MutexHolder holder(mutex_name_, false);
    // The storage never waits, so both calls return kBusy at once while the holder owns the mutex.
    EXPECT_EQ(kBusy, storage->SetValue("name", "during"));
    EXPECT_EQ(kBusy, storage->GetValue("name", &value));
    holder.Release();
    EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
    // The busy write changed nothing.
    EXPECT_EQ("before", value);
  }
  // A holder that died leaves the mutex abandoned: it is taken over.
  { MutexHolder holder(mutex_name_, true); }
  // The abandoned mutex is granted with WAIT_ABANDONED, which AcquireMutex treats as success.
  EXPECT_EQ(kSuccess, storage->SetValue("name", "after"));
  EXPECT_EQ(kSuccess, storage->GetValue("name", &value));
  EXPECT_EQ("after", value);
}

// Writers on two threads, each with its own instance as another process
// would have, retry on busy; no write is lost and the shared fallback file
// stays whole.
TEST_F(GlobalStorageTest, ConcurrentWriters) {
  // Runs once with a writable registry and once with the read-only key, which sends both writers
  // through the shared fallback file.
  for (bool denied : {false, true}) {
    SCOPED_TRACE(denied);
    if (denied)
      MakeReadOnlyKey();
    const int kValuesPerWriter = 15;
    std::atomic<int> busy_count(0);
    auto writer = [&](const char* prefix) {
      // Each thread builds its own instance, so the two share only the named mutex and the file,
      // as two processes would.
      std::unique_ptr<GlobalStorageWin> storage = MakeStorage();
      storage->Initialize(temp_dir_.GetPath().value());
      for (int i = 0; i < kValuesPerWriter; ++i) {
        const std::string name = base::StringPrintf("%s%d", prefix, i);
        int result;
        // Only kBusy is retried, and each retry yields the processor first.
        while ((result = storage->SetValue(name, name + "-value")) == kBusy) {
          ++busy_count;
          ::SwitchToThread();
        }
        EXPECT_EQ(kSuccess, result);
      }
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");
    first.join();
    second.join();

    // A fresh instance reads back all 30 values, 15 from each writer: from the registry in the
    // first pass and from the file in the second.
    std::unique_ptr<GlobalStorageWin> reader = MakeStorage();
    EXPECT_EQ(denied, reader->registry_denied());
    reader->Initialize(temp_dir_.GetPath().value());
    for (const char* prefix : {"first", "second"}) {
      for (int i = 0; i < kValuesPerWriter; ++i) {
        const std::string name = base::StringPrintf("%s%d", prefix, i);
        std::string value;
        EXPECT_EQ(kSuccess, reader->GetValue(name, &value));
        EXPECT_EQ(name + "-value", value);
      }
    }
  }
}

}  // namespace
}  // namespace autoupdate
}  // namespace brivo
