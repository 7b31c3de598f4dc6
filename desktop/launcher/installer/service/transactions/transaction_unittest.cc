/*
 * Tests for Transaction: it runs operations, rolls a failed one back together with its
 * sub-operations (newest first), writes one record frame per change, and restores files, folders
 * and registry keys when any single operation is made to fail. RecordingOperation logs its do,
 * rollback and destroy events into a shared vector so that order can be compared.
 * RecordedOperation writes record entries so the record file's contents can be compared frame by
 * frame. FaultInjectionTest builds a fresh folder and key for each case and compares machine
 * snapshots taken before the run and after the rollback.
 */
#include "desktop/launcher/installer/service/transactions/transaction.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/create_reg_key_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"
#include "desktop/launcher/installer/service/transactions/move_file_operation.h"
#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/transaction_record.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_file.h"
#include "gtest/gtest.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {
namespace {

// Records "do", "rollback" and "destroy" events of named operations; can
// run children through the sub-transaction and can fail.
class RecordingOperation : public Operation {
 public:
  // |log| is not owned and must outlive the operation, because the destructor still writes to it
  // when the transaction releases the operation.
  RecordingOperation(std::string name,
                     std::vector<std::string>* log,
                     bool succeed = true,
                     std::vector<std::string> children = {})
      : name_(std::move(name)),
        log_(log),
        succeed_(succeed),
        children_(std::move(children)) {}
  // Logging "destroy" shows when the transaction frees an operation, so the tests can check that
  // rollback frees each operation right after undoing it, while Clear only frees.
  ~RecordingOperation() override { log_->push_back("destroy " + name_); }

  // Each child runs through |sub_transaction|, and the first child that fails makes Do fail. A
  // parent built with |succeed| false still runs all its children first, so the transaction has
  // sub-operations to roll back when the parent fails.
  bool Do(Transaction* sub_transaction) override {
    log_->push_back("do " + name_);
    for (const std::string& child : children_) {
      if (!sub_transaction->Execute(
              std::make_unique<RecordingOperation>(child, log_))) {
        return false;
      }
    }
    return succeed_;
  }
  void Rollback() override { log_->push_back("rollback " + name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool succeed_;
  std::vector<std::string> children_;
};

using Log = std::vector<std::string>;

// Trace: b's Do runs b1 and then b2, and then returns false. The transaction undoes b itself
// first, then its sub-operations newest first (b2, then b1), and frees b last; the earlier
// operation a is left untouched.
TEST(TransactionTest, FailedDoRollsBackItselfThenItsSubOperationsNewestFirst) {
  Log log;
  Transaction transaction;
  ASSERT_TRUE(
      transaction.Execute(std::make_unique<RecordingOperation>("a", &log)));
  // Clearing the log keeps a's events out of the comparison, so only b's events are checked.
  log.clear();
  EXPECT_FALSE(transaction.Execute(std::make_unique<RecordingOperation>(
      "b", &log, false, std::vector<std::string>{"b1", "b2"})));
  EXPECT_EQ((Log{"do b", "do b1", "do b2", "rollback b", "rollback b2",
                 "destroy b2", "rollback b1", "destroy b1", "destroy b"}),
            log);
  // Earlier operations stay for the caller to decide.
  EXPECT_EQ(1u, transaction.size());
}

// Rollback undoes b before a, and undoes a before its child a1. Clear undoes nothing: it only
// frees c's child and then c.
TEST(TransactionTest, RollbackIsNewestFirstAndClearCommitsInOrder) {
  Log log;
  {
    Transaction transaction;
    ASSERT_TRUE(transaction.Execute(std::make_unique<RecordingOperation>(
        "a", &log, true, std::vector<std::string>{"a1"})));
    ASSERT_TRUE(
        transaction.Execute(std::make_unique<RecordingOperation>("b", &log)));
    log.clear();
    transaction.Rollback();
    EXPECT_EQ((Log{"rollback b", "destroy b", "rollback a", "destroy a",
                   "rollback a1", "destroy a1"}),
              log);
    // An emptied transaction is reused below for the Clear case.
    EXPECT_TRUE(transaction.empty());

    ASSERT_TRUE(transaction.Execute(std::make_unique<RecordingOperation>(
        "c", &log, true, std::vector<std::string>{"c1"})));
    log.clear();
    transaction.Clear();
    EXPECT_EQ((Log{"destroy c1", "destroy c"}), log);
  }
}

// Writes an entry naming itself before its change.
class RecordedOperation : public Operation {
 public:
  // An operation named "parent" runs a "child" sub-operation first, so the child's frame comes
  // before the parent's frame.
  RecordedOperation(const std::string& name, bool succeed = true)
      : name_(name), succeed_(succeed) {}

  static std::unique_ptr<base::DictionaryValue> Entry(const std::string& name) {
    auto entry = std::make_unique<base::DictionaryValue>();
    entry->SetString("change", name);
    return entry;
  }

  // The entry is written before |succeed_| is checked. A failing operation has therefore already
  // added frames, and the transaction must cut them off again, as the comparison after the failed
  // "parent" checks.
  bool Do(Transaction* sub_transaction) override {
    if (name_ == "parent" &&
        !sub_transaction->Execute(std::make_unique<RecordedOperation>("child")))
      return false;
    return sub_transaction->RecordChange(Entry(name_)) && succeed_;
  }
  void Rollback() override {}

 private:
  std::string name_;
  bool succeed_;
};

// The record holds the header once and then one frame per change, nothing
// else: a failed operation's frames (its sub-operations' too) are cut off,
// a rollback ends with no file, the commit marks the record before it is
// deleted, and the mark outlives a cut.
TEST(TransactionRecordingTest, OneFramePerChangeCutBackOnRollback) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  // Names a process that is gone, so that the header is known.
  internal::ScopedTransactionRecordKill owner(0, 0);
  // The record lives in the temporary folder and is reused across both loop passes. That works
  // only because each pass ends with no file and a size of 0.
  TransactionRecord record(temp_dir.GetPath(), "38.0");
  // The expected header is built from the current process id and the record's version, and each
  // frame is built from the same entry the operation writes.
  const std::string start = internal::TransactionRecordStart(
      ::GetCurrentProcessId(), 0, "38.0");
  auto frame = [](const std::string& name) {
    return internal::TransactionRecordEntry(*RecordedOperation::Entry(name));
  };
  // "none" stands for a missing file: the check that a rollback or commit deleted the record
  // depends on it.
  auto contents = [&record]() {
    std::string text;
    return base::ReadFileToString(record.path(), &text) ? text : "none";
  };
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    Transaction transaction;
    transaction.set_record(&record);
    ASSERT_TRUE(
        transaction.Execute(std::make_unique<RecordedOperation>("first")));
    EXPECT_EQ(start + frame("first"), contents());
    // This parent writes the child's frame and its own frame and then fails. Both frames must be
    // gone again, leaving only "first".
    EXPECT_FALSE(transaction.Execute(
        std::make_unique<RecordedOperation>("parent", false)));
    EXPECT_EQ(start + frame("first"), contents());
    ASSERT_TRUE(
        transaction.Execute(std::make_unique<RecordedOperation>("parent")));
    EXPECT_EQ(start + frame("first") + frame("child") + frame("parent"),
              contents());
    // The size counts change frames: "first", "child" and "parent".
    EXPECT_EQ(3u, record.size());
    if (commit) {
      ASSERT_TRUE(record.MarkCommitting());
      const std::string whole =
          start + frame("first") + frame("child") + frame("parent");
      const std::string marked = contents();
      ASSERT_EQ(whole, marked.substr(0, whole.size()));
      const std::string marker = marked.substr(whole.size());
      EXPECT_FALSE(marker.empty());
      // Cut back below its marker, the run stays committing.
      ASSERT_TRUE(record.Truncate(1));
      EXPECT_EQ(start + frame("first") + marker, contents());
      // Clear after MarkCommitting deletes the record, which the "none" check below confirms.
      transaction.Clear();
    } else {
      transaction.Rollback();
    }
    EXPECT_EQ("none", contents());
    EXPECT_EQ(0u, record.size());
  }
}

class TransactionOnMachineTest : public RegistryOperationTest {};

// Three changes succeed and a copy from a missing source fails. Rollback must then undo all three:
// the target gets its old content back, both created folder levels ("data" and "cache") are gone,
// and the key is gone.
TEST_F(TransactionOnMachineTest, FailureInTheMiddleRollsBackEverything) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  const base::FilePath source = temp_dir.GetPath().Append(L"new.bin");
  const base::FilePath target = temp_dir.GetPath().Append(L"app\\app.bin");
  ASSERT_TRUE(base::CreateDirectory(target.DirName()));
  ASSERT_EQ(3, base::WriteFile(source, "new", 3));
  ASSERT_EQ(3, base::WriteFile(target, "old", 3));
  const base::FilePath folder = temp_dir.GetPath().Append(L"data\\cache");
  const std::wstring text = L"value";

  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(std::make_unique<CreateFolderOperation>(folder)));
  ASSERT_TRUE(
      transaction.Execute(std::make_unique<CopyFileOperation>(source, target)));
  // The size counts bytes including the terminator: "value" is 5 wide characters plus 1, times 2,
  // which is 12.
  ASSERT_TRUE(transaction.Execute(std::make_unique<ChangeRegValueOperation>(
      HKEY_CURRENT_USER, Path(L"k"), L"v", text.c_str(), REG_SZ,
      static_cast<DWORD>((text.size() + 1) * 2))));
  // A copy from a missing source fails.
  EXPECT_FALSE(transaction.Execute(std::make_unique<CopyFileOperation>(
      temp_dir.GetPath().Append(L"missing"), target)));
  transaction.Rollback();

  std::string content;
  ASSERT_TRUE(base::ReadFileToString(target, &content));
  EXPECT_EQ("old", content);
  EXPECT_FALSE(base::PathExists(temp_dir.GetPath().Append(L"data")));
  EXPECT_FALSE(KeyExists(Path(L"k")));
}

// An installation-like change of files, folders and registry keys, set up
// afresh for every case below |root| and |key|.
class FaultInjectionTest : public RegistryOperationTest {
 protected:
  // The fixture's registry setup must run before the temporary folder is made.
  void SetUp() override {
    RegistryOperationTest::SetUp();
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
  }

  // Each case gets its own folder and key named "case<number>", so a case that fails leaves
  // nothing behind for the next one. The files are package sources, installed files to replace,
  // move and delete, and a menu folder. The keys hold values to change or remove and a three-level
  // tree to delete.
  void Prepare(size_t number, base::FilePath* root, base::string16* key) {
    *root = temp_dir_.GetPath().Append(L"case" + std::to_wstring(number));
    *key = Path((L"case" + std::to_wstring(number)).c_str());
    const struct {
      const wchar_t* path;
      const char* text;
    } kFiles[] = {
        {L"package\\brivo.dll", "new dll"},
        {L"package\\launcher.exe", "new launcher"},
        {L"install\\launcher.exe", "old launcher"},
        {L"install\\installation_status.xml", "<install_log/>"},
        {L"install\\37.0\\old.dll", "old dll"},
        {L"menu\\Brivo Software\\Brivo.lnk", "link"},
    };
    for (const auto& file : kFiles) {
      const base::FilePath path = root->Append(file.path);
      ASSERT_TRUE(base::CreateDirectory(path.DirName()));
      ASSERT_EQ(static_cast<int>(strlen(file.text)),
                base::WriteFile(path, file.text,
                                static_cast<int>(strlen(file.text))));
    }
    // The explicit length of 4 keeps the embedded zero bytes in the std::string value data.
    WriteValue(*key + L"\\Existing", L"Number", REG_DWORD,
               std::string("\x01\0\0\0", 4));
    WriteValue(*key + L"\\Existing", L"Gone", REG_SZ, std::string("x\0\0\0", 4));
    WriteValue(*key + L"\\OldTree", L"a", REG_SZ, std::string("a\0\0\0", 4));
    WriteValue(*key + L"\\OldTree\\Sub", L"b", REG_BINARY, "\x05");
    WriteValue(*key + L"\\OldTree\\Sub\\Deeper", L"", REG_NONE, "");
  }

  // Stops at the first failed operation.
  static bool Run(const base::FilePath& root,
                  const base::string16& key,
                  Transaction* transaction) {
    const DWORD number = 2;
    const std::wstring text = L"Brivo Web Document";
    // The eleven top-level operations cover folder creation, file copy over an existing target,
    // move, deletion with and without a folder argument, value set, change and removal, key tree
    // deletion and nested key creation.
    std::unique_ptr<Operation> operations[] = {
        std::make_unique<CreateFolderOperation>(
            root.Append(L"install\\38.0\\locales")),
        std::make_unique<CopyFileOperation>(
            root.Append(L"package\\brivo.dll"),
            root.Append(L"install\\38.0\\brivo.dll")),
        std::make_unique<CopyFileOperation>(
            root.Append(L"package\\launcher.exe"),
            root.Append(L"install\\launcher.exe")),
        std::make_unique<MoveFileOperation>(
            root.Append(L"install\\installation_status.xml"),
            root.Append(L"install\\old_status\\installation_status.xml.1")),
        std::make_unique<DeleteFileOperation>(
            root.Append(L"install\\37.0\\old.dll"), true,
            root.Append(L"install")),
        std::make_unique<DeleteFileOperation>(
            root.Append(L"menu\\Brivo Software"), false, base::FilePath()),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, key + L"\\Classes\\BrivoStable",
            L"FriendlyTypeName", text.c_str(), REG_SZ,
            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, key + L"\\Existing", L"Number", &number,
            REG_DWORD, sizeof(number)),
        std::make_unique<ChangeRegValueOperation>(
            HKEY_CURRENT_USER, key + L"\\Existing", L"Gone", nullptr, -1, 0),
        std::make_unique<DeleteRegKeyOperation>(HKEY_CURRENT_USER,
                                                key + L"\\OldTree"),
        std::make_unique<CreateRegKeyOperation>(key + L"\\Clients\\a\\b",
                                                HKEY_CURRENT_USER),
    };
    // Each operation is moved into the transaction, and the first failure stops the run.
    // Operations not yet run are destroyed along with the array.
    for (auto& operation : operations) {
      if (!transaction->Execute(std::move(operation)))
        return false;
    }
    return true;
  }

  static test::MachineSnapshot Snapshot(const base::FilePath& root,
                                        const base::string16& key) {
    return test::MachineSnapshot::Take({root},
                                       {{HKEY_CURRENT_USER, key}});
  }

  base::ScopedTempDir temp_dir_;
};

// A first pass with no injected failure counts every executed operation, sub-operations included,
// and checks that the run changes something. Then every position from 1 to that count fails once
// on a fresh case, and after Rollback the snapshot must equal the one taken before.
TEST_F(FaultInjectionTest, EveryFailingOperationRollsBackToTheSnapshotBefore) {
  base::FilePath root;
  base::string16 key;
  size_t count = 0;
  {
    Prepare(0, &root, &key);
    const test::MachineSnapshot before = Snapshot(root, key);
    // An injector set to 0 only counts executions and never fails one.
    internal::ScopedOperationFaultInjector counter(0);
    Transaction transaction;
    ASSERT_TRUE(Run(root, key, &transaction));
    count = counter.executed();
    EXPECT_FALSE(counter.injected());
    EXPECT_NE("", test::DiffSnapshots(before, Snapshot(root, key)));
  }
  // Sub-operations count: a replaced file, a created folder and a created
  // key.
  ASSERT_EQ(14u, count);

  size_t cases = 0;
  for (size_t fail_at = 1; fail_at <= count; ++fail_at) {
    Prepare(fail_at, &root, &key);
    const test::MachineSnapshot before = Snapshot(root, key);
    // A non-empty snapshot makes the equality check below meaningful.
    ASSERT_FALSE(before.empty());
    internal::ScopedOperationFaultInjector injector(fail_at);
    Transaction transaction;
    EXPECT_FALSE(Run(root, key, &transaction)) << "operation " << fail_at;
    EXPECT_TRUE(injector.injected()) << "operation " << fail_at;
    transaction.Rollback();
    EXPECT_EQ("", test::DiffSnapshots(before, Snapshot(root, key)))
        << "operation " << fail_at << " failed";
    ++cases;
  }
  // Prints the number of operations and the number of cases that were checked.
  std::cout << "Fault injection: N = " << count << " operations, " << cases
            << " cases rolled back to the snapshot before\n";
}

// Injector 2 fails the second execution, a1, and that makes a fail too. After the injector's scope
// ends, b runs normally, which shows the counting stops with the injector.
TEST(TransactionFaultInjectorTest, CountsOnlyWhileAlive) {
  Log log;
  Transaction transaction;
  {
    internal::ScopedOperationFaultInjector injector(2);
    EXPECT_FALSE(transaction.Execute(std::make_unique<RecordingOperation>(
        "a", &log, true, std::vector<std::string>{"a1"})));
    EXPECT_EQ(2u, injector.executed());
    // The failing sub-operation fails its parent; both are rolled back.
    EXPECT_EQ((Log{"do a", "do a1", "rollback a1", "destroy a1",
                   "rollback a", "destroy a"}),
              log);
  }
  EXPECT_TRUE(
      transaction.Execute(std::make_unique<RecordingOperation>("b", &log)));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
