#include "desktop/launcher/installer/service/transactions/transaction_record.h"

#include <shlwapi.h>

#include <utility>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/important_file_writer.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

namespace brivo {
namespace installer {

namespace {

// Short: the record must fit beside the longest install folder.
const wchar_t kRecordPrefix[] = L"~";
const wchar_t kRecordExtension[] = L".tx";
const wchar_t kRecordPattern[] = L"~*.tx";
constexpr int kRecordFormat = 1;
// Records hold at most a few preference files besides paths and values.
constexpr size_t kMaxRecordSize = 64 * 1024 * 1024;

int64_t ProcessStartTime(HANDLE process) {
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
    return 0;
  return (static_cast<int64_t>(created.dwHighDateTime) << 32) |
         created.dwLowDateTime;
}

// Whether process |pid| started at |started| still runs: ids are reused,
// the start time tells the processes apart.
bool IsProcessAlive(DWORD pid, int64_t started) {
  base::win::ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.IsValid())
    return false;
  DWORD exit_code = 0;
  return ::GetExitCodeProcess(process.Get(), &exit_code) &&
         exit_code == STILL_ACTIVE && ProcessStartTime(process.Get()) == started;
}

// Whether |name| is exactly a record's name (the pattern also matches 8.3
// names).
bool IsRecordName(const base::string16& name) {
  const base::string16 prefix = kRecordPrefix;
  const base::string16 extension = kRecordExtension;
  if (name.size() <= prefix.size() + extension.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - extension.size(), extension.size(),
                   extension) != 0) {
    return false;
  }
  const base::string16 pid = name.substr(
      prefix.size(), name.size() - prefix.size() - extension.size());
  return pid.find_first_not_of(L"0123456789") == base::string16::npos;
}

bool IsVersionText(const std::string& version) {
  return !version.empty() && version.size() < 64 &&
         version.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

// A record read back, checked against a policy.
class UnfinishedRun {
 public:
  // False, with the reason in |error|, for a record that cannot be read,
  // is malformed, or names anything the policy refuses.
  bool Read(const base::FilePath& path,
            const TransactionRecordPolicy& policy,
            std::string* error);

  bool owner_alive() const { return IsProcessAlive(pid_, started_); }
  // Takes the record over for this process, so that a recovery cut short
  // is taken up by the next run. False when the record cannot be written.
  bool Claim();
  void Recover();

 private:
  std::unique_ptr<TransactionRecord> record_;
  DWORD pid_ = 0;
  int64_t started_ = 0;
  std::vector<std::unique_ptr<RecordedChange>> changes_;
};

bool UnfinishedRun::Read(const base::FilePath& path,
                         const TransactionRecordPolicy& policy,
                         std::string* error) {
  std::string text;
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxRecordSize)) {
    *error = "unreadable or too large";
    return false;
  }
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  const base::DictionaryValue* root = nullptr;
  if (!value || !value->GetAsDictionary(&root)) {
    *error = "not a JSON object";
    return false;
  }
  int format = 0;
  std::string pid, started, version;
  bool committing = false;
  const base::ListValue* entries = nullptr;
  unsigned pid_number = 0;
  if (!root->GetInteger("format", &format) || format != kRecordFormat ||
      !root->GetString("pid", &pid) || !root->GetString("started", &started) ||
      !root->GetString("version", &version) ||
      !root->GetBoolean("committing", &committing) ||
      !root->GetList("entries", &entries) ||
      !base::StringToUint(pid, &pid_number) ||
      !base::StringToInt64(started, &started_) || !IsVersionText(version)) {
    *error = "malformed header";
    return false;
  }
  pid_ = pid_number;
  record_.reset(new TransactionRecord(path.DirName(), version));
  record_->path_ = path;
  record_->committing_ = committing;
  for (size_t i = 0; i < entries->GetSize(); ++i) {
    const base::DictionaryValue* entry = nullptr;
    std::unique_ptr<RecordedChange> change;
    if (!entries->GetDictionary(i, &entry) ||
        !(change = RecordedChange::FromRecord(*entry, policy, version))) {
      *error = "entry " + base::SizeTToString(i) +
               " is malformed or names something outside the installation";
      return false;
    }
    record_->entries_.Append(entry->CreateDeepCopy());
    changes_.push_back(std::move(change));
  }
  return true;
}

bool UnfinishedRun::Claim() {
  return record_->Write();
}

void UnfinishedRun::Recover() {
  if (record_->committing_) {
    LOG(INFO) << "Finishing the commit of " << record_->path().value();
    for (const auto& change : changes_)
      change->Commit();
  } else {
    LOG(INFO) << "Rolling back " << record_->path().value();
    while (!changes_.empty()) {
      changes_.back()->Undo();
      changes_.pop_back();
      record_->Truncate(changes_.size());
    }
  }
  record_->Remove();
}

TransactionRecord::TransactionRecord(const base::FilePath& install_folder,
                                     const std::string& version)
    : path_(install_folder.Append(
          internal::TransactionRecordName(::GetCurrentProcessId()))),
      version_(version) {}

TransactionRecord::~TransactionRecord() = default;

bool TransactionRecord::Append(std::unique_ptr<base::DictionaryValue> entry) {
  if (!entry)
    return true;
  entries_.Append(std::move(entry));
  if (Write())
    return true;
  if (!base::DirectoryExists(path_.DirName()))
    return true;
  entries_.Remove(entries_.GetSize() - 1, nullptr);
  return false;
}

bool TransactionRecord::Truncate(size_t size) {
  if (size >= entries_.GetSize())
    return true;
  while (entries_.GetSize() > size)
    entries_.Remove(entries_.GetSize() - 1, nullptr);
  if (entries_.empty() && !committing_)
    return Remove();
  return Write();
}

bool TransactionRecord::MarkCommitting() {
  committing_ = true;
  return entries_.empty() || Write();
}

bool TransactionRecord::Remove() {
  entries_.Clear();
  committing_ = false;
  if (!base::PathExists(path_) || base::DeleteFile(path_, false))
    return true;
  LOG(ERROR) << "Could not delete the transaction record " << path_.value();
  return false;
}

bool TransactionRecord::Write() {
  base::DictionaryValue root;
  root.SetInteger("format", kRecordFormat);
  root.SetString("pid", base::UintToString(::GetCurrentProcessId()));
  root.SetString("started",
                 base::Int64ToString(ProcessStartTime(::GetCurrentProcess())));
  root.SetString("version", version_);
  root.SetBoolean("committing", committing_);
  root.Set("entries", entries_.CreateDeepCopy());
  std::string text;
  if (!base::JSONWriter::Write(root, &text))
    return false;
  // A move onto the record is atomic; a replace is not under every system.
  const base::FilePath temporary(path_.value() + L"~");
  if (base::WriteFile(temporary, text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    base::DeleteFile(temporary, false);
    return false;
  }
  if (!::MoveFileExW(temporary.value().c_str(), path_.value().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    LOG(ERROR) << "Could not write the transaction record " << path_.value()
               << " (error " << ::GetLastError() << ")";
    base::DeleteFile(temporary, false);
    return false;
  }
  return true;
}

namespace {

std::vector<base::FilePath> FindRecords(const base::FilePath& install_folder) {
  std::vector<base::FilePath> records;
  base::FileEnumerator enumerator(install_folder, false,
                                  base::FileEnumerator::FILES, kRecordPattern);
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    if (IsRecordName(path.BaseName().value()))
      records.push_back(path);
  }
  return records;
}

}  // namespace

bool HasTransactionRecord(const base::FilePath& install_folder) {
  return !FindRecords(install_folder).empty();
}

size_t RecoverUnfinishedRuns(const base::FilePath& install_folder,
                             const TransactionRecordPolicy& policy) {
  const std::vector<base::FilePath> records = FindRecords(install_folder);
  size_t recovered = 0;
  for (const base::FilePath& path : records) {
    UnfinishedRun run;
    std::string error;
    if (!run.Read(path, policy, &error)) {
      LOG(ERROR) << "Refusing the transaction record " << path.value() << ": "
                 << error << "; it is removed, nothing it names is touched";
      base::DeleteFile(path, false);
      continue;
    }
    if (run.owner_alive())
      continue;
    if (!run.Claim()) {
      LOG(ERROR) << "Cannot take over the transaction record " << path.value();
      continue;
    }
    LOG(INFO) << "Recovering the unfinished run of " << path.value();
    run.Recover();
    ++recovered;
  }
  return recovered;
}

namespace internal {

base::string16 TransactionRecordName(DWORD pid) {
  return kRecordPrefix + base::UintToString16(pid) + kRecordExtension;
}

}  // namespace internal

}  // namespace installer
}  // namespace brivo
