// Small 7z archives damaged at random, with their header checksums made
// right again so that the damage reaches the parser, are unpacked: nothing
// is written outside the target folder, and an unpacking that reports
// success has written every entry whole.

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/package_fetcher/lzma_util.h"
#include "desktop/launcher/installer/package_fetcher/lzma_util_test_util.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_runner.h"
#include "zlib.h"

extern "C" {
#include "lzma_sdk/7z.h"
#include "lzma_sdk/7zAlloc.h"
#include "lzma_sdk/7zCrc.h"
#include "lzma_sdk/7zFile.h"
}

namespace brivo {
namespace installer {
namespace {

using base::test::FuzzRandom;

// The start header: signature and version, its own CRC at 8, then the next
// header's offset (after the start header) at 12, size at 20 and CRC at 28.
const size_t kStartHeaderSize = 32;

const char* const kSeeds[] = {"fuzz_tree.7z", "fuzz_stored.7z", "fuzz_bcj.7z",
                              "tree.7z",      "no_mtime.7z",    "evil5.7z",
                              "no_names.7z"};

// Every property id of the 7z header, and numbers at the edges of its
// encoding.
base::test::FuzzDictionary SevenZipTokens() {
  base::test::FuzzDictionary tokens = {"\x7F", "\x80", "\xC0",
                                       "\xE0", "\xFF", std::string(9, '\xFF')};
  for (char id = 0; id <= 0x19; ++id)
    tokens.push_back(std::string(1, id));
  return tokens;
}

const std::vector<std::string>& Seeds() {
  static const std::vector<std::string>* seeds = [] {
    auto* loaded = new std::vector<std::string>;
    for (const char* name : kSeeds) {
      std::string bytes;
      base::ReadFileToString(
          base::test::WinePathFromBuildPath(std::string(PACKAGE_FIXTURES_DIR) +
                                            "/" + name),
          &bytes);
      loaded->push_back(bytes);
    }
    return loaded;
  }();
  return *seeds;
}

uint64_t Load64(const std::string& data, size_t at) {
  uint64_t value;
  memcpy(&value, data.data() + at, sizeof(value));
  return value;
}

void Store64(std::string* data, size_t at, uint64_t value) {
  memcpy(&(*data)[at], &value, sizeof(value));
}

void Store32(std::string* data, size_t at, uint32_t value) {
  memcpy(&(*data)[at], &value, sizeof(value));
}

uint32_t Crc(const char* data, size_t size) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Makes the next header's CRC (where the start header points inside the
// file) and the start header's CRC match the bytes.
void FixChecksums(std::string* data) {
  if (data->size() < kStartHeaderSize)
    return;
  const uint64_t offset = Load64(*data, 12);
  const uint64_t size = Load64(*data, 20);
  const uint64_t begin = kStartHeaderSize + offset;
  if (begin <= data->size() && size <= data->size() - begin)
    Store32(data, 28, Crc(data->data() + begin, static_cast<size_t>(size)));
  Store32(data, 8, Crc(data->data() + 12, 20));
}

std::string MakeArchive(FuzzRandom* random) {
  std::string data = random->Pick(Seeds());
  const size_t packed_size = static_cast<size_t>(Load64(data, 12));
  std::string start = data.substr(0, kStartHeaderSize);
  std::string packed = data.substr(kStartHeaderSize, packed_size);
  std::string header = data.substr(kStartHeaderSize + packed_size);
  const uint32_t where = random->Below(10);
  if (where < 6) {
    base::test::MutateBytes(random, SevenZipTokens(), &header);
  } else if (where < 8) {
    base::test::MutateBytes(random, base::test::FuzzDictionary(), &packed);
  } else if (where < 9) {
    std::string fields = start.substr(12, 16);
    base::test::MutateBytes(random, base::test::FuzzDictionary(), &fields);
    fields.resize(16);
    start.replace(12, 16, fields);
  }
  if (where < 8) {
    Store64(&start, 12, packed.size());
    Store64(&start, 20, header.size());
  }
  data = start + packed + header;
  if (where == 9)
    base::test::MutateBytes(random, SevenZipTokens(), &data);
  if (!random->OneIn(20))
    FixChecksums(&data);
  return data;
}

// An entry as the LZMA SDK lists it, read independently of LzmaUtil.
struct ListedEntry {
  base::string16 name;  // '\' separators; empty when the archive has none.
  bool is_dir;
  uint64_t size;
  bool has_crc;
  uint32_t crc;
};

bool ListArchive(const base::FilePath& path, std::vector<ListedEntry>* list) {
  CFileInStream stream;
  FileInStream_CreateVTable(&stream);
  File_Construct(&stream.file);
  if (InFile_OpenW(&stream.file, path.value().c_str()) != 0)
    return false;
  std::vector<Byte> buffer(1 << 14);
  CLookToRead2 look;
  LookToRead2_CreateVTable(&look, False);
  look.buf = buffer.data();
  look.bufSize = buffer.size();
  look.realStream = &stream.vt;
  LookToRead2_INIT(&look);

  const ISzAlloc alloc = {SzAlloc, SzFree};
  const ISzAlloc temp_alloc = {SzAllocTemp, SzFreeTemp};
  CrcGenerateTable();
  CSzArEx db;
  SzArEx_Init(&db);
  const bool opened = SzArEx_Open(&db, &look.vt, &alloc, &temp_alloc) == SZ_OK;
  for (UInt32 i = 0; opened && i < db.NumFiles; ++i) {
    ListedEntry entry;
    if (db.FileNameOffsets && db.FileNames) {
      std::vector<UInt16> name(SzArEx_GetFileNameUtf16(&db, i, nullptr) + 1);
      SzArEx_GetFileNameUtf16(&db, i, name.data());
      for (size_t j = 0; j < name.size() && name[j]; ++j)
        entry.name.push_back(name[j] == L'/' ? L'\\' : name[j]);
    }
    entry.is_dir = SzArEx_IsDir(&db, i);
    entry.size = SzArEx_GetFileSize(&db, i);
    entry.has_crc = SzBitWithVals_Check(&db.CRCs, i);
    entry.crc = entry.has_crc ? db.CRCs.Vals[i] : 0;
    list->push_back(entry);
  }
  SzArEx_Free(&db, &alloc);
  File_Close(&stream.file);
  return opened;
}

// The name as Windows resolves it: case folded, each component without the
// dots and spaces at its end.
base::string16 Resolved(const base::string16& name) {
  base::string16 resolved;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(L'\\', start);
    if (end == base::string16::npos)
      end = name.size();
    base::string16 component = name.substr(start, end - start);
    while (!component.empty() &&
           (component.back() == L'.' || component.back() == L' ')) {
      component.pop_back();
    }
    if (!resolved.empty())
      resolved += L'\\';
    resolved += component;
    start = end + 1;
  }
  if (!resolved.empty())
    ::CharLowerBuffW(&resolved[0], static_cast<DWORD>(resolved.size()));
  return resolved;
}

std::string CheckProgress(const RecordingDelegate& delegate) {
  if (delegate.totals.size() > 1)
    return "the total was reported more than once";
  for (size_t i = 0; i < delegate.currents.size(); ++i) {
    if (delegate.totals.empty() ||
        delegate.currents[i] != static_cast<int>(i) ||
        delegate.currents[i] >= delegate.totals[0]) {
      return "progress out of order or beyond the total";
    }
  }
  return std::string();
}

// The folders of a process's cases: the archive, and the target folder deep
// enough that names climbing out of it by up to three levels land inside
// the temporary folder, where they are found.
class Sandbox {
 public:
  bool Create() {
    return dir_.CreateUniqueTempDir() &&
           base::CreateDirectory(dir_.GetPath().Append(L"a\\b\\c\\out"));
  }
  base::FilePath archive() const { return dir_.GetPath().Append(L"in.7z"); }
  base::FilePath out() const { return dir_.GetPath().Append(L"a\\b\\c\\out"); }

  // Walks the folders once: everything found must be the archive or inside
  // the target folder. Counts the files inside it.
  std::string CheckNothingOutside(size_t* files_inside) const {
    *files_inside = 0;
    base::FileEnumerator enumerator(
        dir_.GetPath(), true,
        base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
    for (base::FilePath path = enumerator.Next(); !path.empty();
         path = enumerator.Next()) {
      if (out().IsParent(path)) {
        *files_inside +=
            !(enumerator.GetInfo().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      } else if (path != archive() && path != out() && !path.IsParent(out())) {
        return "written outside the target folder: " +
               base::UTF16ToUTF8(path.value());
      }
    }
    return std::string();
  }

  // Empties the target folder for the next case.
  bool Clear() {
    return base::DeleteFile(out(), true) && base::CreateDirectory(out());
  }

 private:
  base::ScopedTempDir dir_;
};

// After a reported success: every entry that no later entry replaced is
// there whole.
std::string CheckEntriesWritten(const base::FilePath& out,
                                const std::vector<ListedEntry>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    const ListedEntry& entry = list[i];
    bool replaced = false;
    for (size_t j = i + 1; j < list.size() && !replaced; ++j)
      replaced = Resolved(list[j].name) == Resolved(entry.name);
    if (replaced)
      continue;
    const base::FilePath path = out.Append(entry.name);
    const std::string name = base::UTF16ToUTF8(entry.name);
    if (entry.is_dir) {
      if (!base::DirectoryExists(path))
        return "folder entry " + name + " missing";
      continue;
    }
    std::string contents;
    if (!base::ReadFileToString(path, &contents))
      return "file entry " + name + " missing";
    if (contents.size() != entry.size) {
      return base::StringPrintf("file entry %s has %u of %u bytes",
                                name.c_str(),
                                static_cast<unsigned>(contents.size()),
                                static_cast<unsigned>(entry.size));
    }
    if (entry.has_crc && Crc(contents.data(), contents.size()) != entry.crc)
      return "file entry " + name + " has other bytes";
  }
  return std::string();
}

// Unpacks |input| and checks what the unpacking left; |*result| is what
// UnPackArchive returned.
std::string UnpackAndCheck(const std::string& input, DWORD* result) {
  // Destroyed, with its folder, when the process exits.
  static std::unique_ptr<Sandbox> sandbox;
  if (!sandbox) {
    sandbox = std::make_unique<Sandbox>();
    if (!sandbox->Create()) {
      sandbox.reset();
      return "no temporary folder";
    }
  }
  const base::FilePath archive = sandbox->archive();
  const base::FilePath out = sandbox->out();
  if (base::WriteFile(archive, input.data(), static_cast<int>(input.size())) !=
      static_cast<int>(input.size())) {
    return "cannot write the archive";
  }

  RecordingDelegate delegate;
  {
    LzmaUtil util(&delegate);
    *result = util.OpenArchive(archive.value());
    if (*result != 0)
      return base::StringPrintf("cannot open the archive: %lu", *result);
    *result = util.UnPackArchive(out.value());
  }

  // Files are written only once an entry is reached: before that the
  // target folder stays empty, and the folders need no walk.
  const bool entry_reached = !delegate.currents.empty();
  size_t files_found = 0;
  std::string problem =
      entry_reached ? sandbox->CheckNothingOutside(&files_found)
      : base::IsDirectoryEmpty(out)
          ? std::string()
          : "files left in the target folder before the first entry";
  if (problem.empty())
    problem = CheckProgress(delegate);
  std::vector<ListedEntry> list;
  if (problem.empty() && (files_found || *result == 0)) {
    const bool listed = ListArchive(archive, &list);
    // Each file entry writes one file at most: no file of the decoder's
    // buffer is left.
    size_t file_entries = 0;
    for (const ListedEntry& entry : list)
      file_entries += !entry.is_dir;
    if (files_found > file_entries) {
      problem = base::StringPrintf("%u files for %u file entries",
                                   static_cast<unsigned>(files_found),
                                   static_cast<unsigned>(file_entries));
    } else if (*result == 0) {
      problem = listed ? CheckEntriesWritten(out, list)
                       : "success for an archive the decoder cannot open";
    }
  }
  if (!problem.empty()) {
    // The next case starts afresh.
    sandbox.reset();
    return base::StringPrintf("result %lu: ", *result) + problem;
  }
  if (entry_reached && !sandbox->Clear())
    return "cannot empty the target folder";
  return std::string();
}

TEST(LzmaUtilFuzzTest, DamagedArchivesStayInTheFolderAndFailWhole) {
  ASSERT_FALSE(Seeds()[0].empty());
  base::test::ExpectFuzzTargetHolds(base::test::FuzzTarget(
      0x377A4655, 1000, &MakeArchive, [](const std::string& input) {
        DWORD result;
        return UnpackAndCheck(input, &result);
      }));
}

// Inputs that found faults.
TEST(LzmaUtilFuzzTest, Regressions) {
  const struct {
    const char* fault;
    std::string input;
    DWORD result;
  } kCases[] = {
      // The names property of a one-entry archive became padding (0x19): the
      // names table was missing, and asking the decoder for a name read
      // through a null pointer.
      {"no file-names table",
       base::test::BytesOf(
           "7z\xBC\xAF'\x1C\x00\x04\xE6\xAF\xFA\xFD\x0E\x00\x00\x00\x00"
           "\x00\x00\x00"
           "1\x00\x00\x00\x00\x00\x00\x00"
           "C\xFD\x88"
           "b\x01\x00\ttop level\n\x00\x01\x04\x06\x00\x01\t\x0E\x00\x07"
           "\x0B\x01\x00\x01!a\x01\x00\x0C\n\x00\x08\n\x01\xCF\xA7.\xFB\x00"
           "\x00\x05\x01"
           "\x19\x0C\x00\x00\x00\x00\x00\x00\x00\x00t\x00x\x00t\x00\x00\x00"),
       LzmaUtil::kDecoderError},
  };
  for (const auto& c : kCases) {
    DWORD result = 0;
    EXPECT_EQ("", UnpackAndCheck(c.input, &result)) << c.fault;
    EXPECT_EQ(c.result, result) << c.fault;
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
