#include "desktop/launcher/installer/service/transactions/transaction_record.h"

#include <memory>
#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"
#include "desktop/launcher/installer/service/transactions/move_file_operation.h"
#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {
namespace {

// Files inside |folder| and keys below |key| belong to the installation.
class FolderPolicy : public TransactionRecordPolicy {
 public:
  FolderPolicy(const base::FilePath& folder, const base::string16& key)
      : folder_(folder), key_(key) {}
  bool AllowsFile(const base::FilePath& path) const override {
    return path == folder_ || folder_.IsParent(path);
  }
  bool AllowsRegistry(HKEY hive,
                      const base::string16& key_path,
                      const base::string16* value_name,
                      const std::string& version) const override {
    return hive == HKEY_CURRENT_USER &&
           base::StartsWith(key_path, key_, base::CompareCase::SENSITIVE);
  }

 private:
  const base::FilePath folder_;
  const base::string16 key_;
};

class TransactionRecordTest : public RegistryOperationTest {
 protected:
  void SetUp() override {
    RegistryOperationTest::SetUp();
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    install_ = temp_.GetPath().Append(L"Brivo");
    ASSERT_TRUE(base::CreateDirectory(install_));
    Write(install_.Append(L"launcher.exe"), "old launcher");
    Write(install_.Append(L"prefs.json"), "old prefs");
    Write(temp_.GetPath().Append(L"package.dll"), "new dll");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"Old\\Sub").c_str(),
                                0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr));
    const wchar_t kData[] = L"v1";
    ::RegSetValueExW(key, L"Version", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(kData), sizeof(kData));
    ::RegCloseKey(key);
  }

  static void Write(const base::FilePath& path, const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  test::MachineSnapshot Snapshot() const {
    return test::MachineSnapshot::Take({temp_.GetPath()},
                                       {{HKEY_CURRENT_USER, key_path_}});
  }

  // Runs an update's kinds of change under a record and abandons the
  // transaction as a killed process would: neither rolled back nor
  // committed. Returns the record's path.
  base::FilePath RunAndAbandon(TransactionRecord* record) {
    // Leaked on purpose: a killed process runs no destructor.
    Transaction* transaction = new Transaction;
    transaction->set_record(record);
    const wchar_t kValue[] = L"v2";
    EXPECT_TRUE(transaction->Execute(std::make_unique<CreateFolderOperation>(
        install_.Append(L"38.0\\resources"))));
    EXPECT_TRUE(transaction->Execute(std::make_unique<CopyFileOperation>(
        temp_.GetPath().Append(L"package.dll"),
        install_.Append(L"38.0\\brivo.dll"))));
    EXPECT_TRUE(transaction->Execute(std::make_unique<CopyFileOperation>(
        temp_.GetPath().Append(L"package.dll"),
        install_.Append(L"launcher.exe"))));
    EXPECT_TRUE(transaction->Execute(std::make_unique<MoveFileOperation>(
        install_.Append(L"prefs.json"), install_.Append(L"old\\prefs.json"))));
    EXPECT_TRUE(transaction->Execute(std::make_unique<DeleteRegKeyOperation>(
        HKEY_CURRENT_USER, Path(L"Old"))));
    EXPECT_TRUE(transaction->Execute(std::make_unique<ChangeRegValueOperation>(
        HKEY_CURRENT_USER, Path(L"New"), L"Version", kValue, REG_SZ,
        sizeof(kValue))));
    return record->path();
  }

  // Makes the record's process look gone (another process's start time).
  static void EndOwner(const base::FilePath& record) {
    std::string text;
    ASSERT_TRUE(base::ReadFileToString(record, &text));
    const size_t started = text.find("\"started\":\"");
    ASSERT_NE(std::string::npos, started);
    text.insert(started + 11, "1");
    Write(record, text);
  }

  base::ScopedTempDir temp_;
  base::FilePath install_;
};

// A run abandoned anywhere is rolled back by the next one, newest change
// first; one abandoned during its commit has the commit finished. A record
// whose process still runs is left alone.
TEST_F(TransactionRecordTest, RecoversAnAbandonedRun) {
  const FolderPolicy policy(install_, key_path_);
  for (bool committing : {false, true}) {
    SCOPED_TRACE(committing);
    const test::MachineSnapshot before = Snapshot();
    TransactionRecord record(install_, "38.0");
    const base::FilePath path = RunAndAbandon(&record);
    ASSERT_TRUE(base::PathExists(path));
    if (committing)
      ASSERT_TRUE(record.MarkCommitting());
    const test::MachineSnapshot changed = Snapshot();
    EXPECT_EQ(0u, RecoverUnfinishedRuns(install_, policy));
    EXPECT_EQ("", test::DiffSnapshots(changed, Snapshot()));

    EndOwner(path);
    EXPECT_EQ(1u, RecoverUnfinishedRuns(install_, policy));
    EXPECT_FALSE(base::PathExists(path));
    if (!committing) {
      EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
      continue;
    }
    // The new state stays, nothing set aside is left.
    const std::string diff = test::DiffSnapshots(changed, Snapshot());
    EXPECT_EQ(std::string::npos, diff.find("+ "));
    EXPECT_NE(std::string::npos, diff.find(".old"));
    EXPECT_TRUE(base::PathExists(install_.Append(L"38.0\\brivo.dll")));
    EXPECT_FALSE(base::PathExists(install_.Append(L"prefs.json")));
  }
}

// Damaged or foreign records are refused as a whole and removed: nothing
// they name is restored or deleted, inside the installation or out.
TEST_F(TransactionRecordTest, RefusesDamagedAndForeignRecords) {
  const base::FilePath outside = temp_.GetPath().Append(L"user.txt");
  Write(outside, "the user's");
  const std::string file = base::UTF16ToUTF8(outside.value());
  const std::string inside =
      base::UTF16ToUTF8(install_.Append(L"launcher.exe").value());
  std::string escaped_file, escaped_inside;
  base::ReplaceChars(file, "\\", "\\\\", &escaped_file);
  base::ReplaceChars(inside, "\\", "\\\\", &escaped_inside);
  const std::string header =
      "{\"format\":1,\"pid\":\"1\",\"started\":\"1\",\"version\":\"38.0\","
      "\"committing\":false,\"entries\":[";
  const std::string kRecords[] = {
      "not json",
      "{\"format\":2,\"pid\":\"1\",\"started\":\"1\",\"version\":\"38.0\","
      "\"committing\":false,\"entries\":[]}",
      // A version that would name other registry keys.
      "{\"format\":1,\"pid\":\"1\",\"started\":\"1\",\"version\":\"..\\\\x\","
      "\"committing\":false,\"entries\":[]}",
      // A copy outside the installation: its undo would delete the file.
      header + "{\"kind\":\"copy_file\",\"destination\":\"" + escaped_file +
          "\"}]}",
      // A file inside, then one outside: nothing is undone.
      header + "{\"kind\":\"copy_file\",\"destination\":\"" + escaped_inside +
          "\"},{\"kind\":\"move_file\",\"source\":\"" + escaped_inside +
          "\",\"destination\":\"" + escaped_file + "\"}]}",
      // A set-aside name that is no set-aside name.
      header + "{\"kind\":\"delete_file\",\"path\":\"" + escaped_inside +
          "\",\"temporary\":\"" + escaped_inside +
          "x\",\"folder\":false,\"read_only\":false,\"delete_content\":false,"
          "\"parents_below\":\"\"}]}",
      header + "{\"kind\":\"create_key\",\"hive\":\"HKCU\",\"key\":"
               "\"Software\",\"top\":\"Software\"}]}",
      header + "{\"kind\":\"format_disk\"}]}",
  };
  const FolderPolicy policy(install_, key_path_);
  for (const std::string& text : kRecords) {
    SCOPED_TRACE(text);
    const base::FilePath path =
        install_.Append(internal::TransactionRecordName(1));
    Write(path, text);
    const test::MachineSnapshot before = Snapshot();
    ScopedLogCaptureForTesting log;
    EXPECT_EQ(0u, RecoverUnfinishedRuns(install_, policy));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                             "Refusing the transaction record"));
    const std::string diff = test::DiffSnapshots(before, Snapshot());
    EXPECT_EQ(1u, base::SplitString(diff, "\n", base::TRIM_WHITESPACE,
                                    base::SPLIT_WANT_NONEMPTY)
                      .size())
        << diff;
    EXPECT_FALSE(base::PathExists(path));
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
