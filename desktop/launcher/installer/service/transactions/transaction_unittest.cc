#include "desktop/launcher/installer/service/transactions/transaction.h"

#include <memory>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// Records "do", "rollback" and "destroy" events of named operations; can
// run children through the sub-transaction and can fail.
class RecordingOperation : public Operation {
 public:
  RecordingOperation(std::string name,
                     std::vector<std::string>* log,
                     bool succeed = true,
                     std::vector<std::string> children = {})
      : name_(std::move(name)),
        log_(log),
        succeed_(succeed),
        children_(std::move(children)) {}
  ~RecordingOperation() override { log_->push_back("destroy " + name_); }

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

TEST(TransactionTest, FailedDoRollsBackItselfThenItsSubOperationsNewestFirst) {
  Log log;
  Transaction transaction;
  ASSERT_TRUE(
      transaction.Execute(std::make_unique<RecordingOperation>("a", &log)));
  log.clear();
  EXPECT_FALSE(transaction.Execute(std::make_unique<RecordingOperation>(
      "b", &log, false, std::vector<std::string>{"b1", "b2"})));
  EXPECT_EQ((Log{"do b", "do b1", "do b2", "rollback b", "rollback b2",
                 "destroy b2", "rollback b1", "destroy b1", "destroy b"}),
            log);
  // Earlier operations stay for the caller to decide.
  EXPECT_EQ(1u, transaction.size());
}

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
    EXPECT_TRUE(transaction.empty());

    ASSERT_TRUE(transaction.Execute(std::make_unique<RecordingOperation>(
        "c", &log, true, std::vector<std::string>{"c1"})));
    log.clear();
    transaction.Clear();
    EXPECT_EQ((Log{"destroy c1", "destroy c"}), log);
  }
}

class TransactionOnMachineTest : public RegistryOperationTest {};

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

}  // namespace
}  // namespace installer
}  // namespace brivo
