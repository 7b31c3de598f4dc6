/*
 * Keeps this process's transaction record as an append-only file of frames, building each write in
 * memory first. `pending_` holds the bytes that follow the `written_` bytes known to be on the
 * disk, and `WritePending` creates the file when first needed, writes those bytes at `written_`
 * and flushes them. `Append` and `AppendCovering` add entry frames and remember where each starts.
 * `Truncate` drops entries in memory, by cutting the file, or by appending an undone frame.
 * `MarkCommitting` appends a commit frame. `Reset` makes the pending bytes the signature and
 * header again, so the first write of a fresh record starts the file; `Remove` deletes it and
 * resets, and failures are logged with the first one kept.
 */
#include "desktop/launcher/installer/service/transactions/transaction_record.h"

#include <utility>

#include "base/files/file_util.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_piece.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_file.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_format.h"

namespace brivo {
namespace installer {

namespace {

namespace format = record_format;

// Names this process by its id and its start time as `record_file` gives it, which is 0 while the
// test build's kill object lives.
format::Header OwnHeader(const std::string& version,
                         const RecordedRunMode& mode) {
  format::Header header;
  header.pid = ::GetCurrentProcessId();
  header.started = record_file::OwnStartTime();
  header.version = version;
  header.mode = mode;
  return header;
}

}  // namespace

// The path is the install folder plus `RecordName` of this pid, e.g. pid 4012 gives "~4012.tx".
// The start bytes are encoded once here; `Reset` queues them, so nothing touches the disk until
// the first frame is written.
TransactionRecord::TransactionRecord(const base::FilePath& install_folder,
                                     const std::string& version,
                                     const RecordedRunMode& mode)
    : path_(install_folder.Append(
          format::RecordName(::GetCurrentProcessId()))),
      header_(format::EncodeStart(OwnHeader(version, mode))) {
  Reset();
}

TransactionRecord::~TransactionRecord() = default;

// A null entry records nothing and counts as success.
bool TransactionRecord::Append(std::unique_ptr<base::DictionaryValue> entry) {
  if (!entry)
    return true;
  std::string text;
  if (!base::JSONWriter::Write(*entry, &text)) {
    Fail("Could not encode an entry of the transaction record " +
         path_.AsUTF8Unsafe());
    return false;
  }
  // The frame lands after the bytes already written and everything still queued, e.g. 100 written
  // plus 40 pending (a header waiting for the folder) puts it at 140.
  const int64_t offset = written_ + static_cast<int64_t>(pending_.size());
  const std::string frame = format::EncodeFrame(format::kEntryFrame, text);
  // R7.
  if (static_cast<uint64_t>(offset) + frame.size() +
          format::RecoverySpace(size() + 1) >
      format::kMaxRecordSize) {
    Fail("The transaction record " + path_.AsUTF8Unsafe() +
         " would grow past its bound of " +
         base::SizeTToString(format::kMaxRecordSize) + " bytes");
    return false;
  }
  // The offset and frame are queued before the write. On failure `WritePending` leaves `written_`
  // and `pending_` as they were, so cutting `pending_` back to offset minus `written_` drops
  // exactly this frame.
  entry_offsets_.push_back(offset);
  pending_ += frame;
  if (WritePending(DiskWrite::kRecordEntry))
    return true;
  entry_offsets_.pop_back();
  pending_.resize(static_cast<size_t>(offset - written_));
  return false;
}

bool TransactionRecord::AppendCovering(
    std::unique_ptr<base::DictionaryValue> entry,
    std::map<base::string16, base::string16> changes) {
  // Taken before `Append`, this is the index the new entry gets. The covered set is replaced only
  // once the entry is kept.
  const size_t index = size();
  if (!Append(std::move(entry)))
    return false;
  covered_ = std::move(changes);
  covering_entry_ = index;
  return true;
}

const base::string16* TransactionRecord::Covered(
    const base::string16& change) const {
  // The covering entry is gone once a cut leaves it out; with no entries and the index at 0 this
  // is null too.
  if (covering_entry_ >= size())
    return nullptr;
  const auto it = covered_.find(change);
  return it == covered_.end() ? nullptr : &it->second;
}

// A size at or above the count keeps everything. Otherwise the cut point is either still queued
// (dropped in memory), already in the file (the file is cut), or, when the cut fails, left in the
// file behind an undone frame naming the count that remains.
bool TransactionRecord::Truncate(size_t size) {
  if (size >= entry_offsets_.size())
    return true;
  if (size <= covering_entry_)
    covered_.clear();
  // A committing run keeps its file even with no entries, so its commit marker stays.
  if (size == 0 && !committing_)
    return Remove();
  const int64_t offset = entry_offsets_[size];
  entry_offsets_.resize(size);
  // Everything queued lies after `written_`, so a cut inside the file also discards all queued
  // frames; any commit marker among them is queued again below.
  if (offset >= written_) {
    pending_.resize(static_cast<size_t>(offset - written_));
  } else {
    const DWORD error = record_file::CutAt(&file_, offset);
    if (error == ERROR_SUCCESS) {
      // R4.
      written_ = offset;
      pending_.clear();
    } else {
      // The entries stay in the file: a marker after them drops them.
      LOG(ERROR) << "Could not cut back the transaction record "
                 << path_.value() << " (" << full_disk::DescribeError(error)
                 << ")";
      // Replaces the queued bytes: any frames queued after the cut point belong to dropped
      // entries.
      pending_ = format::EncodeFrame(format::kUndoneFrame,
                                     format::EncodeUndone(size));
    }
  }
  // A run past its point of no return stays so.
  const int64_t end = written_ + static_cast<int64_t>(pending_.size());
  // A marker at or past the new end was cut away or discarded. For example, with the marker at 500
  // and a cut to 300, the end is 300, and the marker is queued again there.
  if (committing_ && commit_offset_ >= end) {
    commit_offset_ = end;
    pending_ += format::EncodeFrame(format::kCommitFrame, base::StringPiece());
  }
  // Entries not yet in a file wait for it with the rest.
  return !file_.IsValid() ||
         WritePending(committing_ ? DiskWrite::kCommitMarker
                                  : DiskWrite::kRecordEntry);
}

// With no entries nothing was changed, so the flag alone is set and nothing is written.
bool TransactionRecord::MarkCommitting() {
  if (entry_offsets_.empty()) {
    committing_ = true;
    return true;
  }
  // Already committing: only retries whatever is still queued.
  if (committing_)
    return WritePending(DiskWrite::kCommitMarker);
  // The queue's size is saved so a failed write can drop just the marker.
  const size_t before = pending_.size();
  committing_ = true;
  commit_offset_ = written_ + static_cast<int64_t>(before);
  pending_ += format::EncodeFrame(format::kCommitFrame, base::StringPiece());
  if (WritePending(DiskWrite::kCommitMarker))
    return true;
  // R5: not past the point of no return; a rollback follows.
  committing_ = false;
  commit_offset_ = -1;
  pending_.resize(before);
  return false;
}

bool TransactionRecord::Remove() {
  // Closed before deleting so this process's handle does not hold the file.
  file_.Close();
  const bool removed = record_file::Delete(path_);
  // Runs even when deletion failed: the offsets are forgotten and the file stays for the next run.
  Reset();
  if (removed)
    return true;
  LOG(ERROR) << "Could not delete the transaction record " << path_.value();
  return false;
}

// Creating with CREATE_ALWAYS starts the file from empty; `written_` is 0 then, since `Reset` sets
// it whenever the file is closed.
bool TransactionRecord::WritePending(DiskWrite kind) {
  if (pending_.empty())
    return true;
  if (!file_.IsValid()) {
    // Shared for reading only: no other process writes or deletes the
    // record of a live run.
    file_.Initialize(path_, base::File::FLAG_CREATE_ALWAYS |
                                base::File::FLAG_WRITE |
                                base::File::FLAG_EXCLUSIVE_WRITE);
    if (!file_.IsValid()) {
      const DWORD error = ::GetLastError();
      // R1: the entries wait for the install folder.
      if (!base::DirectoryExists(path_.DirName()))
        return true;
      const std::string what = "Could not write the transaction record " +
                               path_.AsUTF8Unsafe() + " (" +
                               full_disk::DescribeError(error) + ")";
      // The install folder's rights come later in a run that has to ask for
      // them: what it would record before (the last install path, which it
      // may go without) is not done, and the run goes on.
      if (error == ERROR_ACCESS_DENIED) {
        // Only logged: `failure_` stays as it was.
        LOG(WARNING) << what;
        return false;
      }
      Fail(what);
      return false;
    }
  }
  const DWORD error =
      record_file::WriteAt(&file_, written_, pending_, true, kind);
  if (error != ERROR_SUCCESS) {
    Fail("Could not write the transaction record " + path_.AsUTF8Unsafe() +
         " (" + full_disk::DescribeError(error) + ")");
    // R2: a torn frame at the end is a change never made; the next write
    // replaces it.
    record_file::CutAt(&file_, written_);
    return false;
  }
  written_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

void TransactionRecord::Fail(const std::string& what) {
  LOG(ERROR) << what;
  // Later failures are logged only; the first one is what the run reports.
  if (failure_.empty())
    failure_ = what;
}

void TransactionRecord::Reset() {
  file_.Close();
  committing_ = false;
  commit_offset_ = -1;
  written_ = 0;
  // The signature and header go first into the queue; `written_` 0 means the next write creates
  // the file from its start.
  pending_ = header_;
  entry_offsets_.clear();
  covered_.clear();
}

namespace internal {

// These expose the format's encodings with explicit pid and start time, for tests that plant or
// damage records.
base::string16 TransactionRecordName(DWORD pid) {
  return format::RecordName(pid);
}

std::string TransactionRecordHeader(
    DWORD pid,
    int64_t started,
    const std::string& version,
    const std::optional<RecordedRunMode>& mode) {
  return format::EncodeHeader({pid, started, version, mode});
}

std::string TransactionRecordStart(
    DWORD pid,
    int64_t started,
    const std::string& version,
    const std::optional<RecordedRunMode>& mode) {
  return format::EncodeStart({pid, started, version, mode});
}

std::string TransactionRecordEntry(const base::DictionaryValue& entry) {
  std::string text;
  // The writer's result is not checked here; a failed encoding gives an entry frame with an empty
  // JSON body.
  base::JSONWriter::Write(entry, &text);
  return format::EncodeFrame(format::kEntryFrame, text);
}

}  // namespace internal

}  // namespace installer
}  // namespace brivo
