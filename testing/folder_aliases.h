// Test helper: aliases of folders that the CTest fixture "folder_aliases"
// (test_fixtures/folder_aliases) makes in the test prefix, where a program
// under Wine cannot make them: a symbolic link to a folder (as a junction
// does) and a drive letter mapped onto C:\ (as subst makes). An entry whose
// tests use them requires the fixture.

#ifndef TESTING_FOLDER_ALIASES_H_
#define TESTING_FOLDER_ALIASES_H_

#include "base/files/file_path.h"
#include "gtest/gtest.h"

namespace brivo {
namespace test {

// The folder that the link names: folders that a test spells through the
// link live under it.
base::FilePath AliasLinkTarget();

// |path|, under AliasLinkTarget(), spelled through the link.
base::FilePath ThroughAliasLink(const base::FilePath& path);

// |path|, on drive C:, spelled through the drive mapped onto C:\.
base::FilePath ThroughAliasDrive(const base::FilePath& path);

// Success when the link and the drive name the folders they stand for.
testing::AssertionResult FolderAliasesPresent();

}  // namespace test
}  // namespace brivo

#endif  // TESTING_FOLDER_ALIASES_H_
