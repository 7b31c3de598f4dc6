/*
 * Tests the file content backup through a Transaction in a temporary folder: an existing file and
 * a missing one are saved, then both are rewritten. On rollback the old content returns and the
 * new file goes away; on commit the new content stays. A folder path is refused.
 */
#include "desktop/launcher/installer/service/transactions/file_content_backup_operation.h"

#include <memory>
#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// Returns an empty string when the file cannot be read.
std::string Read(const base::FilePath& path) {
  std::string text;
  base::ReadFileToString(path, &text);
  return text;
}

// Rewritten and new files return to what they were; a commit keeps the
// new content.
TEST(FileContentBackupOperationTest, RollbackPutsTheContentBack) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const base::FilePath existing = temp.GetPath().Append(L"prefs.json");
  const base::FilePath missing = temp.GetPath().Append(L"prefs.bad");
  ASSERT_EQ(3, base::WriteFile(existing, "old", 3));
  // Runs once with rollback and once with commit, on the same two files.
  for (bool rollback : {true, false}) {
    SCOPED_TRACE(rollback ? "rollback" : "commit");
    Transaction transaction;
    ASSERT_TRUE(transaction.Execute(
        std::make_unique<FileContentBackupOperation>(
            std::vector<base::FilePath>{existing, missing})));
    ASSERT_EQ(3, base::WriteFile(existing, "new", 3));
    ASSERT_EQ(3, base::WriteFile(missing, "bad", 3));
    if (rollback)
      transaction.Rollback();
    else
      transaction.Clear();
    EXPECT_EQ(rollback ? "old" : "new", Read(existing));
    // The missing file survives only a commit.
    EXPECT_EQ(!rollback, base::PathExists(missing));
    // Restores the starting state for the next round: the existing file back to old and the
    // missing file removed.
    ASSERT_EQ(3, base::WriteFile(existing, "old", 3));
    base::DeleteFile(missing, false);
  }
}

TEST(FileContentBackupOperationTest, FoldersAreRefused) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  Transaction transaction;
  // The temporary folder itself is passed as a file path.
  EXPECT_FALSE(transaction.Execute(std::make_unique<FileContentBackupOperation>(
      std::vector<base::FilePath>{temp.GetPath()})));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
