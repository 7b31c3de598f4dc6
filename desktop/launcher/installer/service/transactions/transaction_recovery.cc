#include "desktop/launcher/installer/service/transactions/transaction_recovery.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/files/file.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_piece.h"
#include "base/values.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_file.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_format.h"

namespace brivo {
namespace installer {

namespace {

namespace format = record_format;

// A record read back, checked against a policy.
class UnfinishedRun {
 public:
  explicit UnfinishedRun(const base::FilePath& path) : path_(path) {}

  // False, with the reason in |error|, for a record that cannot be read,
  // is malformed, or names anything the policy refuses.
  bool Read(const TransactionRecordPolicy& policy, std::string* error);

  bool owner_alive() const {
    return header_.pid != 0 &&
           record_file::IsProcessAlive(header_.pid, header_.started);
  }
  // Whether the run recorded a change not undone yet.
  bool has_changes() const { return !changes_.empty(); }
  // Takes the record over for this process (R6). ERROR_SUCCESS, or the
  // error of the write that failed.
  DWORD Claim();
  // Undoes the changes, or finishes the commit, then deletes the record.
  // Where a progress could not be written it stops (R4) and returns the
  // write's error; the record stays for the next run.
  DWORD Recover();

 private:
  bool ReadFrames(const std::string& data,
                  const TransactionRecordPolicy& policy,
                  std::string* error);
  bool ReadEarlierFormat(const std::string& data,
                         const TransactionRecordPolicy& policy,
                         std::string* error);
  // Adds the change of |entry| (JSON) unless the policy refuses it.
  bool AddEntry(base::StringPiece entry,
                const TransactionRecordPolicy& policy,
                std::string* error);
  // Writes the record anew, with this process's header and the entries
  // still to undo, through a same-volume move.
  DWORD Rewrite();
  format::Header OwnHeader() const;

  const base::FilePath path_;
  format::Header header_;
  // The policy for the run's mode, once its header named one.
  const TransactionRecordPolicy* policy_ = nullptr;
  bool committing_ = false;
  // The changes still to undo, and their entries' text.
  std::vector<std::unique_ptr<RecordedChange>> changes_;
  std::vector<std::string> entries_;
  // The bytes read, and where the last whole frame ends.
  int64_t size_ = 0;
  int64_t end_ = 0;
  // A record of an earlier build, or one that a recovery took over before:
  // rewritten when taken over (R7).
  bool earlier_format_ = false;
  bool taken_over_ = false;
  base::File file_;
};

bool UnfinishedRun::Read(const TransactionRecordPolicy& policy,
                         std::string* error) {
  std::string data;
  if (!base::ReadFileToStringWithMaxSize(path_, &data,
                                         format::kMaxRecordSize)) {
    *error = "unreadable or too large";
    return false;
  }
  size_ = static_cast<int64_t>(data.size());
  if (!data.empty() && data[0] == '{')
    return ReadEarlierFormat(data, policy, error);
  // A process killed before its first entry was whole made no change.
  if (format::IsZeros(data))
    return true;
  if (!format::StartsWithSignature(data)) {
    *error = "not a transaction record";
    return false;
  }
  return ReadFrames(data, policy, error);
}

bool UnfinishedRun::ReadFrames(const std::string& data,
                               const TransactionRecordPolicy& policy,
                               std::string* error) {
  std::vector<format::Frame> frames;
  size_t end = 0;
  if (!format::DecodeFrames(data, &frames, &end)) {
    *error = "damaged";
    return false;
  }
  end_ = static_cast<int64_t>(end);
  if (frames.empty())
    return true;
  for (size_t i = 0; i < frames.size(); ++i) {
    const format::Frame& frame = frames[i];
    format::Header header;
    size_t undone = 0;
    if (i == 0 && frame.kind != format::kHeaderFrame) {
      *error = "malformed header";
      return false;
    }
    switch (frame.kind) {
      case format::kHeaderFrame:
        // A run that takes a record over names the same version and mode.
        if (!format::ParseHeader(frame.body, &header) ||
            (i > 0 && (header.version != header_.version ||
                       header.mode != header_.mode))) {
          *error = "malformed header";
          return false;
        }
        header_ = header;
        policy_ = header.mode ? &policy.ForRunMode(*header.mode) : &policy;
        taken_over_ = i > 0;
        break;
      case format::kEntryFrame:
        if (!AddEntry(frame.body, *policy_, error))
          return false;
        break;
      case format::kCommitFrame:
        committing_ = true;
        break;
      case format::kUndoneFrame:
        if (!format::ParseUndone(frame.body, &undone) ||
            undone > changes_.size()) {
          *error = "malformed progress";
          return false;
        }
        changes_.resize(undone);
        entries_.resize(undone);
        break;
      default:
        *error = "unknown frame";
        return false;
    }
  }
  return true;
}

bool UnfinishedRun::AddEntry(base::StringPiece entry,
                             const TransactionRecordPolicy& policy,
                             std::string* error) {
  std::unique_ptr<base::Value> value = base::JSONReader::Read(entry);
  const base::DictionaryValue* dictionary = nullptr;
  std::unique_ptr<RecordedChange> change;
  if (!value || !value->GetAsDictionary(&dictionary) ||
      !(change = RecordedChange::FromRecord(*dictionary, policy,
                                            header_.version))) {
    *error = "entry " + base::SizeTToString(changes_.size()) +
             " is malformed or names something outside the installation";
    return false;
  }
  changes_.push_back(std::move(change));
  entries_.push_back(entry.as_string());
  return true;
}

// One JSON object, rewritten whole for every change.
bool UnfinishedRun::ReadEarlierFormat(const std::string& data,
                                      const TransactionRecordPolicy& policy,
                                      std::string* error) {
  std::unique_ptr<base::Value> value = base::JSONReader::Read(data);
  const base::DictionaryValue* root = nullptr;
  if (!value || !value->GetAsDictionary(&root)) {
    *error = "not a JSON object";
    return false;
  }
  int format = 0;
  std::string pid, started;
  const base::ListValue* entries = nullptr;
  unsigned pid_number = 0;
  if (!root->GetInteger("format", &format) ||
      format != format::kEarlierFormat || !root->GetString("pid", &pid) ||
      !root->GetString("started", &started) ||
      !root->GetString("version", &header_.version) ||
      !root->GetBoolean("committing", &committing_) ||
      !root->GetList("entries", &entries) ||
      !base::StringToUint(pid, &pid_number) ||
      !base::StringToInt64(started, &header_.started) ||
      !format::IsVersionText(header_.version)) {
    *error = "malformed header";
    return false;
  }
  header_.pid = pid_number;
  earlier_format_ = true;
  for (size_t i = 0; i < entries->GetSize(); ++i) {
    const base::DictionaryValue* entry = nullptr;
    std::string text;
    if (!entries->GetDictionary(i, &entry) ||
        !base::JSONWriter::Write(*entry, &text) ||
        !AddEntry(text, policy, error)) {
      *error = "entry " + base::SizeTToString(i) +
               " is malformed or names something outside the installation";
      return false;
    }
  }
  return true;
}

format::Header UnfinishedRun::OwnHeader() const {
  format::Header header;
  header.pid = ::GetCurrentProcessId();
  header.started = record_file::OwnStartTime();
  header.version = header_.version;
  header.mode = header_.mode;
  return header;
}

DWORD UnfinishedRun::Claim() {
  if (earlier_format_ || taken_over_)
    return Rewrite();
  file_.Initialize(path_, base::File::FLAG_OPEN | base::File::FLAG_WRITE |
                              base::File::FLAG_EXCLUSIVE_WRITE);
  if (!file_.IsValid())
    return ::GetLastError();
  // R2: what follows the last whole frame is a torn write; new frames
  // replace it.
  if (end_ < size_) {
    const DWORD error = record_file::CutAt(&file_, end_);
    if (error != ERROR_SUCCESS)
      return error;
  }
  const std::string header = format::EncodeHeader(OwnHeader());
  const DWORD error = record_file::WriteAt(&file_, end_, header, false,
                                           DiskWrite::kRecoveryProgress);
  if (error != ERROR_SUCCESS)
    return error;
  end_ += header.size();
  return ERROR_SUCCESS;
}

DWORD UnfinishedRun::Rewrite() {
  std::string record = format::EncodeStart(OwnHeader());
  for (const std::string& entry : entries_)
    record += format::EncodeFrame(format::kEntryFrame, entry);
  if (committing_)
    record += format::EncodeFrame(format::kCommitFrame, base::StringPiece());
  const base::FilePath temporary(format::TemporaryName(path_.value()));
  base::File file(temporary, base::File::FLAG_CREATE_ALWAYS |
                                 base::File::FLAG_WRITE |
                                 base::File::FLAG_EXCLUSIVE_WRITE);
  DWORD error = file.IsValid()
                    ? record_file::WriteAt(&file, 0, record, true,
                                           DiskWrite::kRecoveryProgress)
                    : ::GetLastError();
  file.Close();
  if (error == ERROR_SUCCESS &&
      !::MoveFileExW(temporary.value().c_str(), path_.value().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    base::DeleteFile(temporary, false);
    return error;
  }
  earlier_format_ = taken_over_ = false;
  size_ = end_ = static_cast<int64_t>(record.size());
  file_.Initialize(path_, base::File::FLAG_OPEN | base::File::FLAG_WRITE |
                              base::File::FLAG_EXCLUSIVE_WRITE);
  return file_.IsValid() ? ERROR_SUCCESS : ::GetLastError();
}

DWORD UnfinishedRun::Recover() {
  // Undone once more after the record is gone: the first change may have
  // created the folder the record lies in (an undo tolerates what is
  // undone already).
  std::unique_ptr<RecordedChange> first;
  if (committing_) {
    LOG(INFO) << "Finishing the commit of " << path_.value();
    for (const auto& change : changes_)
      change->Commit();
  } else {
    LOG(INFO) << "Rolling back " << path_.value();
    while (!changes_.empty() && !record_file::Killed()) {
      changes_.back()->Undo();
      if (changes_.size() == 1)
        first = std::move(changes_.back());
      changes_.pop_back();
      entries_.pop_back();
      // R4.
      const std::string progress = format::EncodeFrame(
          format::kUndoneFrame, format::EncodeUndone(changes_.size()));
      const DWORD error = record_file::WriteAt(
          &file_, end_, progress, true, DiskWrite::kRecoveryProgress);
      if (error != ERROR_SUCCESS) {
        record_file::CutAt(&file_, end_);
        file_.Close();
        return error;
      }
      end_ += progress.size();
    }
  }
  file_.Close();
  if (!record_file::Delete(path_)) {
    LOG(ERROR) << "Could not delete the transaction record " << path_.value();
    return ERROR_SUCCESS;
  }
  if (first)
    first->Undo();
  return ERROR_SUCCESS;
}

std::vector<base::FilePath> FindFiles(const base::FilePath& install_folder,
                                      const wchar_t* pattern,
                                      bool (*matches)(const base::string16&)) {
  std::vector<base::FilePath> files;
  base::FileEnumerator enumerator(install_folder, false,
                                  base::FileEnumerator::FILES, pattern);
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    if (matches(path.BaseName().value()))
      files.push_back(path);
  }
  return files;
}

}  // namespace

bool HasTransactionRecord(const base::FilePath& install_folder) {
  return !FindFiles(install_folder, format::RecordPattern(),
                    &format::IsRecordName)
              .empty();
}

size_t RecoverUnfinishedRuns(const base::FilePath& install_folder,
                             const TransactionRecordPolicy& policy,
                             std::string* failure) {
  // Earlier builds wrote a record whole beside it, then moved it into
  // place; one left by a kill is no record. No run of this build writes
  // one but while taking over such a record, under the installation's lock.
  for (const base::FilePath& path :
       FindFiles(install_folder, format::TemporaryPattern(),
                 &format::IsTemporaryName)) {
    LOG(INFO) << "Deleting the left-over temporary record " << path.value();
    base::DeleteFile(path, false);
  }
  const std::vector<base::FilePath> records = FindFiles(
      install_folder, format::RecordPattern(), &format::IsRecordName);
  size_t recovered = 0;
  for (const base::FilePath& path : records) {
    UnfinishedRun run(path);
    std::string error;
    if (!run.Read(policy, &error)) {
      const bool removed = base::DeleteFile(path, false);
      LOG(ERROR) << "Refusing the transaction record " << path.value() << ": "
                 << error
                 << (removed ? "; it is removed" : "; it cannot be removed")
                 << ", nothing it names is touched";
      continue;
    }
    if (run.owner_alive())
      continue;
    if (!run.has_changes()) {
      // Killed before its first change, or after its last undo.
      record_file::Delete(path);
      continue;
    }
    DWORD write_error = run.Claim();
    if (write_error != ERROR_SUCCESS) {
      *failure = "Could not take over the transaction record " +
                 path.AsUTF8Unsafe() + " (" +
                 full_disk::DescribeError(write_error) + ")";
      LOG(ERROR) << *failure;
      break;
    }
    LOG(INFO) << "Recovering the unfinished run of " << path.value();
    write_error = run.Recover();
    if (write_error != ERROR_SUCCESS) {
      *failure = "Could not write the progress of the recovery to " +
                 path.AsUTF8Unsafe() + " (" +
                 full_disk::DescribeError(write_error) +
                 "); it stops, and the next run goes on from there";
      LOG(ERROR) << *failure;
      break;
    }
    ++recovered;
  }
  return recovered;
}

}  // namespace installer
}  // namespace brivo
