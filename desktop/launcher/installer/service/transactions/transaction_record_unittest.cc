#include "desktop/launcher/installer/service/transactions/transaction_record.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/time/time.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"
#include "desktop/launcher/installer/service/transactions/file_content_backup_operation.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/move_file_operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/torn_writes.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_file.h"
#include "desktop/launcher/installer/service/transactions/transaction_recovery.h"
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

// Lets the value changes among |operations| share record entries, as a
// run's groups of registry rows do.
template <size_t N>
void ShareRecords(std::unique_ptr<Operation> (&operations)[N]) {
  std::vector<Operation*> group;
  for (auto& operation : operations)
    group.push_back(operation.get());
  ShareValueChangeRecords(group);
}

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
    // An earlier version's files, one read-only, and an empty folder.
    ASSERT_TRUE(base::CreateDirectory(install_.Append(L"36.0\\gone")));
    Write(install_.Append(L"36.0\\a.dll"), "old a");
    Write(install_.Append(L"36.0\\b.dll"), "old b");
    ASSERT_TRUE(::SetFileAttributesW(
        install_.Append(L"36.0\\b.dll").value().c_str(),
        FILE_ATTRIBUTE_READONLY));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"Old\\Sub").c_str(),
                                0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr));
    const wchar_t kData[] = L"v1";
    ::RegSetValueExW(key, L"Version", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(kData), sizeof(kData));
    ::RegCloseKey(key);
    WriteValue(Path(L"Kept"), L"Channel", REG_BINARY, "stable");
  }

  static void Write(const base::FilePath& path, const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  test::MachineSnapshot Snapshot() const {
    return test::MachineSnapshot::Take({temp_.GetPath()},
                                       {{HKEY_CURRENT_USER, key_path_}});
  }

  // Runs an update's kinds of change under |record| and abandons the
  // transaction as a killed process would: neither rolled back nor
  // committed. Returns the transaction, leaked on purpose: a killed process
  // runs no destructor.
  Transaction* RunAndAbandon(TransactionRecord* record) {
    Transaction* transaction = new Transaction;
    transaction->set_record(record);
    const wchar_t kValue[] = L"v2";
    const wchar_t kBeta[] = L"beta";
    const base::FilePath package = temp_.GetPath().Append(L"package.dll");
    const base::FilePath dll = install_.Append(L"38.0\\brivo.dll");
    const base::FilePath elf = install_.Append(L"38.0\\elf.dll");
    const base::FilePath pak = install_.Append(L"38.0\\locales\\en.pak");
    const base::FilePath launcher = install_.Append(L"launcher.exe");
    const base::FilePath old_a = install_.Append(L"36.0\\a.dll");
    const base::FilePath old_b = install_.Append(L"36.0\\b.dll");
    const base::FilePath old_missing = install_.Append(L"36.0\\missing.dll");
    const base::FilePath old_gone = install_.Append(L"36.0\\gone");
    std::unique_ptr<Operation> operations[] = {
        std::make_unique<CreateFolderOperation>(
            install_.Append(L"38.0\\resources")),
        // One entry stands for the copies that follow into folders that
        // exist, to files that do not: not the pak (its folder comes
        // later), not the launcher (it exists).
        std::make_unique<CopyFileOperation>(
            package, dll, std::vector<base::FilePath>{pak, launcher, elf}),
        std::make_unique<CopyFileOperation>(
            package, pak, std::vector<base::FilePath>{elf}),
        std::make_unique<CopyFileOperation>(package, launcher),
        std::make_unique<CopyFileOperation>(package, elf),
        // The run replaces its own copy, one that an entry stands for.
        std::make_unique<CopyFileOperation>(package, elf),
        // One entry saves the values of existing keys that follow.
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, Path(L"Kept"), L"Added", kValue, REG_SZ,
            sizeof(kValue)),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, Path(L"Created"), L"Version", kValue, REG_SZ,
            sizeof(kValue)),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, Path(L"Kept"), L"Channel", kValue, REG_SZ,
            sizeof(kValue)),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, Path(L"Kept"), L"Channel", kBeta,
            REG_SZ, sizeof(kBeta)),
        std::make_unique<MoveFileOperation>(
            install_.Append(L"prefs.json"),
            install_.Append(L"old\\prefs.json")),
        std::make_unique<DeleteRegKeyOperation>(HKEY_CURRENT_USER,
                                                Path(L"Old")),
        // One entry stands for the deletions that follow and exist.
        std::make_unique<DeleteFileOperation>(
            old_a, true, install_, DeleteFileOperation::FolderContent::kKeep,
            std::vector<base::FilePath>{old_b, old_missing, old_gone}),
        std::make_unique<DeleteFileOperation>(old_b, true, install_),
        std::make_unique<DeleteFileOperation>(old_missing, true, install_),
        std::make_unique<DeleteFileOperation>(old_gone, true, install_),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, Path(L"New"), L"Version", kValue, REG_SZ,
            sizeof(kValue)),
    };
    ShareRecords(operations);
    // Stops at the first failure, as a run does.
    for (auto& operation : operations) {
      if (!transaction->Execute(std::move(operation)))
        break;
    }
    return transaction;
  }

  // Recovers the records of |install_|. A recovery that stops says why in
  // |failure|; without it, none may.
  size_t Recover(const TransactionRecordPolicy& policy,
                 std::string* failure = nullptr) {
    std::string stopped;
    const size_t recovered = RecoverUnfinishedRuns(install_, policy, &stopped);
    if (failure)
      *failure = stopped;
    else
      EXPECT_EQ("", stopped);
    return recovered;
  }

  // Hands the record to a process that is gone.
  static void EndOwner(const base::FilePath& record) {
    const std::string header =
        internal::TransactionRecordHeader(::GetCurrentProcessId(), 1, "38.0");
    ASSERT_TRUE(base::AppendToFile(record, header.data(),
                                   static_cast<int>(header.size())));
  }

  // The record of a dead process in |install_| with |entries|.
  base::FilePath Plant(const std::string& entries) const {
    const base::FilePath path =
        install_.Append(internal::TransactionRecordName(1));
    Write(path, internal::TransactionRecordStart(1, 1, "38.0") + entries);
    return path;
  }

  // A value's change in the test key, undone by setting |old| back.
  std::string ValueEntry(const wchar_t* name, const std::string& old) const {
    return internal::TransactionRecordEntry(*RecordValueChange(
        HKEY_CURRENT_USER, Path(L"Old\\Sub"), name, REG_BINARY,
        std::vector<BYTE>(old.begin(), old.end())));
  }

  std::string Value(const wchar_t* name) const {
    DWORD type = 0;
    std::string data;
    return ReadValue(Path(L"Old\\Sub"), name, &type, &data) ? data : "-";
  }

  void SetValue(const wchar_t* name, const std::string& data) {
    WriteValue(Path(L"Old\\Sub"), name, REG_BINARY, data);
  }

  // Rolls back a planted record of |count| changes in one pass, each undo
  // followed by one small write. The time is printed, not checked.
  void RollBackLargeRecord(size_t count) {
    std::string entries;
    for (size_t i = 0; i < count; ++i) {
      entries += internal::TransactionRecordEntry(*RecordFileCopy(
          install_.Append(L"copied_" + base::UintToString16(static_cast<unsigned>(i)) + L".dll")));
    }
    const base::FilePath path = Plant(entries);
    const FolderPolicy policy(install_, key_path_);
    const base::TimeTicks start = base::TimeTicks::Now();
    EXPECT_EQ(1u, Recover(policy));
    std::cout << "Rolled back a record of " << count << " entries ("
              << entries.size() << " bytes) in "
              << (base::TimeTicks::Now() - start).InMilliseconds() << " ms\n";
    EXPECT_FALSE(base::PathExists(path));
  }

  base::ScopedTempDir temp_;
  base::FilePath install_;
};

// A record of a dead process with |entries| in the format that earlier
// builds rewrote whole.
std::string EarlierRecord(const base::ListValue& entries) {
  base::DictionaryValue record;
  record.SetInteger("format", 1);
  record.SetString("pid", "1");
  record.SetString("started", "1");
  record.SetString("version", "38.0");
  record.SetBoolean("committing", false);
  record.Set("entries", entries.CreateDeepCopy());
  std::string text;
  base::JSONWriter::Write(record, &text);
  return text;
}

// An entry of string fields.
std::unique_ptr<base::DictionaryValue> Entry(
    std::initializer_list<std::pair<const char*, const char*>> fields) {
  auto entry = std::make_unique<base::DictionaryValue>();
  for (const auto& field : fields)
    entry->SetString(field.first, field.second);
  return entry;
}

// A run abandoned anywhere is rolled back by the next one, newest change
// first; one abandoned during its commit has the commit finished. A record
// whose process still runs is left alone.
TEST_F(TransactionRecordTest, RecoversAnAbandonedRun) {
  const FolderPolicy policy(install_, key_path_);
  for (bool committing : {false, true}) {
    SCOPED_TRACE(committing);
    const test::MachineSnapshot before = Snapshot();
    auto record = std::make_unique<TransactionRecord>(install_, "38.0");
    const base::FilePath path = record->path();
    RunAndAbandon(record.get());
    ASSERT_TRUE(base::PathExists(path));
    if (committing) {
      ASSERT_TRUE(record->MarkCommitting());
    }
    const test::MachineSnapshot changed = Snapshot();
    EXPECT_EQ(0u, Recover(policy));
    EXPECT_EQ("", test::DiffSnapshots(changed, Snapshot()));

    // The process ends.
    record.reset();
    EndOwner(path);
    EXPECT_EQ(1u, Recover(policy));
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

// A process killed at any write of its record, while it changes the
// machine or rolls back, the last write torn anywhere: the next run puts
// the machine back as it was and leaves no file behind.
TEST_F(TransactionRecordTest, EveryKillPointIsRepaired) {
  const FolderPolicy policy(install_, key_path_);
  const test::MachineSnapshot before = Snapshot();
  for (bool rolling_back : {false, true}) {
    size_t writes = 0;
    {
      internal::ScopedTransactionRecordKill counter(0, 0);
      TransactionRecord record(install_, "38.0");
      Transaction* transaction = RunAndAbandon(&record);
      if (rolling_back)
        transaction->Rollback();
      writes = counter.writes();
      transaction->Rollback();
      delete transaction;
      record.Remove();
    }
    ASSERT_EQ("", test::DiffSnapshots(before, Snapshot()));
    std::cout << writes << " writes to the record"
              << (rolling_back ? " with the rollback\n" : "\n");
    ASSERT_GT(writes, 5u);
    for (size_t kill_at = 1; kill_at <= writes; ++kill_at) {
      for (size_t bytes_kept : {0, 5, 30}) {
        SCOPED_TRACE(testing::Message() << "rolling back " << rolling_back
                                        << ", killed at write " << kill_at
                                        << " after " << bytes_kept << " bytes");
        {
          internal::ScopedTransactionRecordKill kill(kill_at, bytes_kept);
          TransactionRecord record(install_, "38.0");
          Transaction* transaction = RunAndAbandon(&record);
          if (rolling_back)
            transaction->Rollback();
          EXPECT_TRUE(kill.killed());
        }
        Recover(policy);
        EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
      }
    }
  }
}

// Every entry that the disk refuses (ERROR_DISK_FULL, half of it written):
// its change is not made and the record keeps the cause; rolled back in
// the process, or abandoned and recovered by the next run, the machine is
// as before.
TEST_F(TransactionRecordTest, EveryEntryRefusedByAFullDisk) {
  const FolderPolicy policy(install_, key_path_);
  const test::MachineSnapshot before = Snapshot();
  size_t entries = 0;
  {
    internal::ScopedFullDiskForTesting counter(DiskWrite::kRecordEntry, 0);
    TransactionRecord record(install_, "38.0");
    Transaction* transaction = RunAndAbandon(&record);
    transaction->Rollback();
    delete transaction;
    entries = counter.writes(DiskWrite::kRecordEntry);
  }
  ASSERT_EQ("", test::DiffSnapshots(before, Snapshot()));
  ASSERT_GT(entries, 5u);
  for (size_t fail_at = 1; fail_at <= entries; ++fail_at) {
    for (bool abandoned : {false, true}) {
      SCOPED_TRACE(testing::Message() << "entry " << fail_at << ", abandoned "
                                      << abandoned);
      {
        // Records name a process that is gone.
        internal::ScopedTransactionRecordKill owner_gone(0, 0);
        internal::ScopedFullDiskForTesting full_disk(DiskWrite::kRecordEntry,
                                                     fail_at);
        TransactionRecord record(install_, "38.0");
        Transaction* transaction = RunAndAbandon(&record);
        EXPECT_TRUE(full_disk.struck());
        EXPECT_NE(std::string::npos,
                  record.failure().find("(error 112, the disk is full)"))
            << record.failure();
        if (!abandoned) {
          transaction->Rollback();
          EXPECT_FALSE(base::PathExists(record.path()));
          delete transaction;
        }
      }
      Recover(policy);
      EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
    }
  }
}

// The commit's marker refused by the disk: nothing is committed (what was
// set aside stays), the transaction keeps its operations for the rollback,
// and a run abandoned then is rolled back by the next one.
TEST_F(TransactionRecordTest, NoCommitWithoutItsMarker) {
  const FolderPolicy policy(install_, key_path_);
  const test::MachineSnapshot before = Snapshot();
  for (bool abandoned : {false, true}) {
    SCOPED_TRACE(abandoned);
    {
      internal::ScopedTransactionRecordKill owner_gone(0, 0);
      internal::ScopedFullDiskForTesting full_disk(DiskWrite::kCommitMarker, 1);
      TransactionRecord record(install_, "38.0");
      Transaction* transaction = RunAndAbandon(&record);
      const test::MachineSnapshot changed = Snapshot();
      EXPECT_FALSE(transaction->Clear());
      EXPECT_TRUE(full_disk.struck());
      EXPECT_NE(std::string::npos,
                record.failure().find("(error 112, the disk is full)"));
      EXPECT_EQ("", test::DiffSnapshots(changed, Snapshot()));
      EXPECT_FALSE(transaction->empty());
      if (!abandoned) {
        transaction->Rollback();
        delete transaction;
      }
    }
    Recover(policy);
    EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
  }
}

// A recovery on a disk that stays full from its k-th write on (the take-
// over, then the progress after each undo) stops there, and says so; when
// the process is then killed, the next run finishes the recovery without
// undoing anything twice: the copy that replaced the launcher is not
// undone again once the launcher is back.
TEST_F(TransactionRecordTest, RecoveryStopsWhereItsProgressIsRefused) {
  const FolderPolicy policy(install_, key_path_);
  const base::FilePath launcher = install_.Append(L"launcher.exe");
  const base::FilePath set_aside(launcher.value() + L".1700000000.old");
  for (size_t fail_at = 1; fail_at <= 3; ++fail_at) {
    SCOPED_TRACE(fail_at);
    ASSERT_TRUE(base::Move(launcher, set_aside));
    Write(launcher, "new launcher");
    const base::FilePath path =
        Plant(internal::TransactionRecordEntry(*RecordFileDeletion(
                  launcher, set_aside, false, false, false, base::FilePath())) +
              internal::TransactionRecordEntry(*RecordFileCopy(launcher)));
    {
      internal::ScopedFullDiskForTesting full_disk(DiskWrite::kRecoveryProgress,
                                                   fail_at, true);
      // Killed where a recovery that went on would delete the record: the
      // take-over, two undos with their progress, the deletion.
      internal::ScopedTransactionRecordKill kill(4, 0);
      std::string failure;
      EXPECT_EQ(0u, Recover(policy, &failure));
      EXPECT_NE(std::string::npos,
                failure.find("(error 112, the disk is full)"))
          << failure;
      EXPECT_TRUE(base::PathExists(path));
    }
    EXPECT_EQ(1u, Recover(policy));
    EXPECT_FALSE(base::PathExists(path));
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(launcher, &text));
    EXPECT_EQ("old launcher", text);
    EXPECT_FALSE(base::PathExists(set_aside));
  }
}

// R7: an entry that would grow the record past what the next run reads
// fails before its change (two preference files of 16 MiB, saved as hex);
// one that fits is read back and undone.
TEST_F(TransactionRecordTest, RecordStaysWithinWhatTheRecoveryReads) {
  const FolderPolicy policy(install_, key_path_);
  const std::string large(16 * 1024 * 1024, 'p');
  const base::FilePath prefs = install_.Append(L"prefs.json");
  const base::FilePath other = install_.Append(L"other_prefs.json");
  Write(prefs, large);
  Write(other, large);
  for (size_t files : {2, 1}) {
    SCOPED_TRACE(files);
    std::vector<base::FilePath> paths = {prefs, other};
    paths.resize(files);
    internal::ScopedTransactionRecordKill owner_gone(0, 0);
    auto record = std::make_unique<TransactionRecord>(install_, "38.0");
    const base::FilePath path = record->path();
    Transaction* transaction = new Transaction;
    transaction->set_record(record.get());
    ASSERT_TRUE(transaction->Execute(
        std::make_unique<CreateFolderOperation>(install_.Append(L"38.0"))));
    const bool fits = files == 1;
    EXPECT_EQ(fits, transaction->Execute(
                        std::make_unique<FileContentBackupOperation>(paths)));
    EXPECT_EQ(fits, record->failure().empty()) << record->failure();
    int64_t size = 0;
    ASSERT_TRUE(base::GetFileSize(path, &size));
    EXPECT_LT(size, 64 * 1024 * 1024);
    if (!fits) {
      transaction->Rollback();
      delete transaction;
      continue;
    }
    Write(prefs, "rewritten");
    record.reset();
    EXPECT_EQ(1u, Recover(policy));
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(prefs, &text));
    EXPECT_TRUE(text == large);
    EXPECT_FALSE(base::PathExists(install_.Append(L"38.0")));
  }
}

// An uninstall's run of deletions writes one entry per 64 of them, also
// where one fails on the way (a program holds it) and stays; abandoned,
// it is undone by the next run, or its commit finished.
TEST_F(TransactionRecordTest, ARunOfDeletionsSharesItsEntries) {
  const FolderPolicy policy(install_, key_path_);
  ASSERT_TRUE(base::CreateDirectory(install_.Append(L"38.0")));
  std::vector<base::FilePath> paths;
  for (unsigned i = 0; i < 70; ++i) {
    paths.push_back(install_.Append(L"38.0\\file_" +
                                    base::UintToString16(i) + L".dll"));
    Write(paths.back(), "installed");
  }
  const test::MachineSnapshot before = Snapshot();
  for (bool committing : {false, true}) {
    SCOPED_TRACE(committing);
    // Renaming is allowed, writing is not.
    HANDLE holder = ::CreateFileW(paths[10].value().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    {
      internal::ScopedTransactionRecordKill owner_gone(0, 0);
      internal::ScopedFullDiskForTesting counter(DiskWrite::kRecordEntry, 0);
      TransactionRecord record(install_, "38.0");
      Transaction* transaction = new Transaction;
      transaction->set_record(&record);
      for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(i != 10, transaction->Execute(
                               std::make_unique<DeleteFileOperation>(
                                   paths[i], true, install_,
                                   DeleteFileOperation::FolderContent::kKeep,
                                   DeletionsFollowing(paths, i))))
            << i;
      }
      EXPECT_EQ(2u, counter.writes(DiskWrite::kRecordEntry));
      if (committing) {
        ASSERT_TRUE(record.MarkCommitting());
      }
    }
    ::CloseHandle(holder);
    EXPECT_EQ(1u, Recover(policy));
    const std::string diff = test::DiffSnapshots(before, Snapshot());
    if (!committing) {
      EXPECT_EQ("", diff);
      continue;
    }
    // Gone but the one held; nothing set aside is left.
    for (size_t i = 0; i < paths.size(); ++i)
      EXPECT_EQ(i == 10, base::PathExists(paths[i])) << i;
    EXPECT_EQ(std::string::npos, diff.find(".old")) << diff;
  }
}

// A change that failed after its entry stood for later ones leaves them to
// record themselves: a run that goes on past the failure and is then
// abandoned is still undone whole.
TEST_F(TransactionRecordTest, AFailedChangeCoversNothing) {
  const FolderPolicy policy(install_, key_path_);
  const test::MachineSnapshot before = Snapshot();
  const base::FilePath package = temp_.GetPath().Append(L"package.dll");
  const base::FilePath a = install_.Append(L"38.0\\a.dll");
  const base::FilePath b = install_.Append(L"38.0\\b.dll");
  const base::FilePath c = install_.Append(L"38.0\\c.dll");
  const wchar_t kValue[] = L"v2";
  auto record = std::make_unique<TransactionRecord>(install_, "38.0");
  const base::FilePath path = record->path();
  Transaction* transaction = new Transaction;
  transaction->set_record(record.get());
  std::unique_ptr<Operation> operations[] = {
      std::make_unique<CreateFolderOperation>(install_.Append(L"38.0")),
      std::make_unique<CopyFileOperation>(package, a,
                                          std::vector<base::FilePath>{b}),
      // Its own entry comes where the failed one was.
      std::make_unique<CopyFileOperation>(package, c),
      std::make_unique<CopyFileOperation>(package, b),
      std::make_unique<ChangeRegValueOperation>(
          HKEY_CURRENT_USER, Path(L"Kept"), L"Added", kValue, REG_SZ,
          sizeof(kValue)),
      std::make_unique<ChangeRegValueOperation>(
          HKEY_CURRENT_USER, Path(L"Kept"), L"Channel", kValue, REG_SZ,
          sizeof(kValue)),
  };
  ShareRecords(operations);
  ASSERT_TRUE(transaction->Execute(std::move(operations[0])));
  // The copy of a, then the change of Added, fail after their entries.
  for (const auto& run : {std::make_pair(1, 4), std::make_pair(4, 6)}) {
    SCOPED_TRACE(run.first);
    internal::ScopedOperationFaultInjector fault(1);
    EXPECT_FALSE(transaction->Execute(std::move(operations[run.first])));
    EXPECT_TRUE(fault.injected());
    for (int i = run.first + 1; i < run.second; ++i)
      EXPECT_TRUE(transaction->Execute(std::move(operations[i])));
  }
  ASSERT_TRUE(base::PathExists(b));
  record.reset();
  EndOwner(path);
  EXPECT_EQ(1u, Recover(policy));
  EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
}

// A torn last frame is a change never made, whatever byte the write
// stopped at, and whether a power cut left zeros after it or a checksum
// that does not match; the changes before it are undone.
TEST_F(TransactionRecordTest, TornLastEntryIsAChangeNeverMade) {
  const FolderPolicy policy(install_, key_path_);
  // Undoing this entry would delete the user's preferences.
  const std::string last = internal::TransactionRecordEntry(
      *RecordFileCopy(install_.Append(L"prefs.json")));
  const std::string whole = ValueEntry(L"Version", "v1");
  for (const TornWrite& torn : TornWrites(last)) {
    SCOPED_TRACE(torn.what);
    SetValue(L"Version", "changed");
    const base::FilePath path = Plant(whole + torn.bytes);
    EXPECT_EQ(1u, Recover(policy));
    EXPECT_FALSE(base::PathExists(path));
    EXPECT_TRUE(base::PathExists(install_.Append(L"prefs.json")));
    EXPECT_EQ("v1", Value(L"Version"));
  }
}

// A recovery killed after k undos is finished by the next runs, which
// undo only the rest: a change undone once is never undone again.
TEST_F(TransactionRecordTest, RecoveryCutShortIsResumed) {
  const FolderPolicy policy(install_, key_path_);
  const std::vector<const wchar_t*> kNames = {L"a", L"b", L"c", L"d"};
  const size_t count = kNames.size();
  for (size_t undos = 0; undos <= count; ++undos) {
    SCOPED_TRACE(testing::Message() << undos << " undone");
    std::string entries;
    for (const wchar_t* name : kNames) {
      entries += ValueEntry(name, "old");
      SetValue(name, "new");
    }
    const base::FilePath path = Plant(entries);
    {
      // Write 1 takes the record over, then one write per undo.
      // (a deletion is made when a byte is kept).
      internal::ScopedTransactionRecordKill kill(undos + 2,
                                                 undos < count ? 3 : 0);
      std::string failure;
      Recover(policy, &failure);
      EXPECT_TRUE(kill.killed());
    }
    ASSERT_TRUE(base::PathExists(path));
    // Changed again after the first recovery.
    for (const wchar_t* name : kNames)
      SetValue(name, "later");
    if (undos + 2 <= count) {
      // The next recovery is killed in turn, at its third write: it
      // rewrites the record it finds taken over, then writes the progress
      // of its first undo, and that of its second, torn.
      internal::ScopedTransactionRecordKill kill(3, 3);
      std::string failure;
      Recover(policy, &failure);
      EXPECT_TRUE(kill.killed());
    }
    // A record with every change undone is only deleted.
    EXPECT_EQ(undos < count ? 1u : 0u, Recover(policy));
    EXPECT_FALSE(base::PathExists(path));
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(i < count - undos ? "old" : "later", Value(kNames[i])) << i;
  }
}

// R7: recoveries killed one after the other, each after its first undo,
// leave a record that does not grow: one that finds it taken over writes it
// anew, with the entries still to undo.
TEST_F(TransactionRecordTest, RecoveriesCutShortKeepTheRecordsSize) {
  const FolderPolicy policy(install_, key_path_);
  std::string entries;
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    entries += ValueEntry(name, "old");
    SetValue(name, "new");
  }
  const base::FilePath path = Plant(entries);
  std::vector<int64_t> sizes;
  for (int recovery = 0; recovery < 5; ++recovery) {
    // Write 1 takes the record over, write 2 is the first undo's progress.
    internal::ScopedTransactionRecordKill kill(2, 0);
    std::string failure;
    Recover(policy, &failure);
    EXPECT_TRUE(kill.killed());
    int64_t size = 0;
    ASSERT_TRUE(base::GetFileSize(path, &size));
    sizes.push_back(size);
  }
  // A take-over appends a header to a record written anew by the one
  // before: the sizes repeat.
  EXPECT_EQ(sizes[1], sizes[3]);
  EXPECT_EQ(sizes[2], sizes[4]);
  EXPECT_EQ(1u, Recover(policy));
  for (const wchar_t* name : {L"a", L"b", L"c"})
    EXPECT_EQ("old", Value(name));
}

TEST_F(TransactionRecordTest, RollsBackALargeRecord) {
  RollBackLargeRecord(10000);
}

TEST_F(TransactionRecordTest, DISABLED_RollsBackAHugeRecord) {
  RollBackLargeRecord(100000);
}

// Damaged or foreign records are refused as a whole and removed: nothing
// they name is restored or deleted, inside the installation or out. Records
// of the earlier whole-file format are read alike.
TEST_F(TransactionRecordTest, RefusesDamagedAndForeignRecords) {
  const base::FilePath outside = temp_.GetPath().Append(L"user.txt");
  Write(outside, "the user's");
  const base::FilePath inside = install_.Append(L"launcher.exe");
  // Each list of entries is planted in both formats.
  std::vector<std::vector<std::unique_ptr<base::DictionaryValue>>> entry_lists;
  auto add = [&entry_lists](std::unique_ptr<base::DictionaryValue> a,
                         std::unique_ptr<base::DictionaryValue> b = nullptr) {
    entry_lists.emplace_back();
    entry_lists.back().push_back(std::move(a));
    if (b)
      entry_lists.back().push_back(std::move(b));
  };
  // A copy outside the installation: its undo would delete the file.
  add(RecordFileCopy(outside));
  // A file inside, then one outside: nothing is undone.
  add(RecordFileCopy(inside), RecordFileMove(inside, outside));
  // A set-aside name that is no set-aside name.
  add(RecordFileDeletion(inside, base::FilePath(inside.value() + L"x"), false,
                         false, false, base::FilePath()));
  add(Entry({{"kind", "create_key"},
             {"hive", "HKCU"},
             {"key", "Software"},
             {"top", "Software"}}));
  add(Entry({{"kind", "format_disk"}}));
  add(Entry({{"kind", "copy_file"}}));
  add(Entry({{"kind", "copy_files"}}));
  // Copies inside, and one outside.
  add(RecordFileCopies({inside, outside, install_.Append(L"prefs.json")}));
  // Values of the installation's key, and one of another.
  add(RecordValueChanges(
      HKEY_CURRENT_USER,
      {{Path(L"Old\\Sub"), L"Version", REG_SZ, {}},
       {L"Software\\Classes\\.pdf", L"", -1, {}}}));
  add(Entry({{"kind", "change_values"}, {"hive", "HKCU"}}));
  // Deletions inside, and one outside; one under no set-aside name.
  const auto set_aside = [](const base::FilePath& path,
                            const wchar_t* suffix) {
    return RecordedDeletion{path, base::FilePath(path.value() + suffix)};
  };
  add(RecordFileDeletions({set_aside(inside, L".1.old"),
                           set_aside(outside, L".1.old")}));
  add(RecordFileDeletions({set_aside(inside, L".1.old"),
                           set_aside(install_.Append(L"prefs.json"), L"x")}));
  add(Entry({{"kind", "delete_files"}}));

  std::vector<std::string> records = {
      "not a record",
      std::string("\x89~tx\r\n\x1a\n", 8) + "damaged after the signature",
      // A version that would name other registry keys.
      internal::TransactionRecordStart(1, 1, "..\\x"),
      "{\"format\":1,\"pid\":\"1\",\"started\":\"1\",\"version\":\"..\\\\x\","
      "\"committing\":false,\"entries\":[]}",
      "{\"format\":3,\"pid\":\"1\",\"started\":\"1\",\"version\":\"38.0\","
      "\"committing\":false,\"entries\":[]}",
  };
  for (const auto& entries : entry_lists) {
    base::ListValue list;
    std::string frames;
    for (const auto& one : entries) {
      frames += internal::TransactionRecordEntry(*one);
      list.Append(one->CreateDeepCopy());
    }
    records.push_back(internal::TransactionRecordStart(1, 1, "38.0") + frames);
    records.push_back(EarlierRecord(list));
  }
  // A whole record whose middle entry is damaged at any byte.
  const std::string start = internal::TransactionRecordStart(1, 1, "38.0");
  const std::string first = internal::TransactionRecordEntry(
      *RecordFileCopy(install_.Append(L"prefs.json")));
  const std::string middle = ValueEntry(L"Version", "v0");
  for (size_t i = 0; i < middle.size(); ++i) {
    std::string damaged = middle;
    damaged[i] ^= 0x40;
    records.push_back(start + first + damaged + first);
  }

  const FolderPolicy policy(install_, key_path_);
  for (const std::string& text : records) {
    SCOPED_TRACE(testing::PrintToString(text));
    const base::FilePath path =
        install_.Append(internal::TransactionRecordName(1));
    Write(path, text);
    const test::MachineSnapshot before = Snapshot();
    ScopedLogCaptureForTesting log;
    EXPECT_EQ(0u, Recover(policy));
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

// A record of the earlier whole-file format is taken over once and
// rolled back; the temporary files that format left beside a record are
// deleted, and nothing else.
TEST_F(TransactionRecordTest, ReadsEarlierRecordsAndDeletesTheirTemporaries) {
  base::ListValue entries;
  entries.Append(RecordFileCopy(install_.Append(L"38.0.dll")));
  entries.Append(RecordValueChange(HKEY_CURRENT_USER, Path(L"Old\\Sub"),
                                   L"Version", REG_BINARY,
                                   std::vector<BYTE>{'v', '1'}));
  const std::string text = EarlierRecord(entries);
  const base::FilePath record =
      install_.Append(internal::TransactionRecordName(1));
  Write(record, text);
  Write(install_.Append(L"38.0.dll"), "copied");
  SetValue(L"Version", "v2");
  const base::string16 kTemporaries[] = {L"~1.tx~", L"~4242.tx~"};
  for (const base::string16& name : kTemporaries)
    Write(install_.Append(name), text.substr(0, 10));
  Write(install_.Append(L"~user.tx~"), "the user's");

  const FolderPolicy policy(install_, key_path_);
  EXPECT_EQ(1u, Recover(policy));
  EXPECT_FALSE(base::PathExists(record));
  EXPECT_FALSE(base::PathExists(install_.Append(L"38.0.dll")));
  EXPECT_EQ("v1", Value(L"Version"));
  for (const base::string16& name : kTemporaries)
    EXPECT_FALSE(base::PathExists(install_.Append(name))) << name;
  EXPECT_TRUE(base::PathExists(install_.Append(L"~user.tx~")));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
