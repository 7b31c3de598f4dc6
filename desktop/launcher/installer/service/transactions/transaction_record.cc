#include "desktop/launcher/installer/service/transactions/transaction_record.h"

#include <string.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_piece.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "zlib.h"

namespace brivo {
namespace installer {

namespace {

#if defined(INSTALLER_TEST_SEAMS)
internal::ScopedTransactionRecordKill* g_kill = nullptr;
#endif

// How many bytes of a write of |size| bytes to make (a cut or a deletion is
// a write of one byte): fewer only once the test build's kill struck.
size_t BytesToWrite(size_t size) {
#if defined(INSTALLER_TEST_SEAMS)
  if (g_kill)
    return g_kill->Write(size);
#endif
  return size;
}

// Whether the test build's kill struck: the process stops rolling back.
bool Killed() {
#if defined(INSTALLER_TEST_SEAMS)
  return internal::ScopedTransactionRecordKill::Killed();
#else
  return false;
#endif
}

// Short: the record must fit beside the longest install folder.
const wchar_t kRecordPrefix[] = L"~";
const wchar_t kRecordExtension[] = L".tx";
const wchar_t kRecordPattern[] = L"~*.tx";
// What earlier builds wrote beside a record and moved onto it.
const wchar_t kTemporarySuffix[] = L"~";
const wchar_t kTemporaryPattern[] = L"~*.tx~";
constexpr int kRecordFormat = 2;
// The format that earlier builds rewrote whole: one JSON object.
constexpr int kEarlierRecordFormat = 1;
// Records hold at most a few preference files besides paths and values.
constexpr size_t kMaxRecordSize = 64 * 1024 * 1024;

// The file starts with a signature, then frames of little-endian numbers:
//   uint32 length of the kind and the body
//   uint32 CRC-32 of the length: a damaged length is told from a torn frame
//   uint32 CRC-32 of the kind and the body
//   char kind, then the body.
const char kSignature[] = "\x89~tx\r\n\x1a\n";
constexpr size_t kSignatureSize = sizeof(kSignature) - 1;
constexpr size_t kFrameHeaderSize = 12;
// The process and version of the run (JSON); first, and again when another
// process takes the record over.
constexpr char kHeaderFrame = 'H';
// One change (JSON), before it is made.
constexpr char kEntryFrame = 'E';
// The run is past its point of no return.
constexpr char kCommitFrame = 'C';
// A recovery has undone every entry from the count in the body on.
constexpr char kUndoneFrame = 'U';

uint32_t Checksum(const char* bytes, size_t size) {
  return static_cast<uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

uint32_t ReadNumber(const char* bytes) {
  uint32_t number = 0;
  memcpy(&number, bytes, sizeof(number));
  return number;
}

void AppendNumber(uint32_t number, std::string* bytes) {
  bytes->append(reinterpret_cast<const char*>(&number), sizeof(number));
}

std::string Frame(char kind, base::StringPiece body) {
  std::string payload(1, kind);
  body.AppendToString(&payload);
  std::string frame;
  frame.reserve(kFrameHeaderSize + payload.size());
  AppendNumber(static_cast<uint32_t>(payload.size()), &frame);
  AppendNumber(Checksum(frame.data(), sizeof(uint32_t)), &frame);
  AppendNumber(Checksum(payload.data(), payload.size()), &frame);
  return frame + payload;
}

struct ParsedFrame {
  char kind;
  base::StringPiece body;
};

bool IsZeros(base::StringPiece bytes) {
  return bytes.find_first_not_of('\0') == base::StringPiece::npos;
}

// Splits the frames after the signature of |data|. A frame that the end of
// the file cuts, a bad one that ends the file, or one whose bytes turn to
// zeros up to the end (a file grown by a power cut before its data were
// written; an entry never ends in a zero) is a write torn by a kill or a
// power cut: it and what follows are left out, and |end| is where it
// starts. False when a bad frame is followed by others: the record is
// damaged.
bool SplitFrames(const std::string& data,
                 std::vector<ParsedFrame>* frames,
                 size_t* end) {
  // Where the zeros that end the file start.
  const size_t zeros = data.find_last_not_of('\0') + 1;
  size_t at = kSignatureSize;
  while (at < data.size()) {
    const size_t rest = data.size() - at;
    const char* frame = data.data() + at;
    if (rest < kFrameHeaderSize)
      break;
    const uint32_t length = ReadNumber(frame);
    const bool length_valid =
        length != 0 &&
        ReadNumber(frame + 4) == Checksum(frame, sizeof(uint32_t));
    if (length_valid && length > rest - kFrameHeaderSize)
      break;
    if (!length_valid ||
        ReadNumber(frame + 8) != Checksum(frame + kFrameHeaderSize, length)) {
      const size_t frame_end =
          at + kFrameHeaderSize + (length_valid ? length : 0);
      if ((length_valid && frame_end == data.size()) || zeros < frame_end)
        break;
      return false;
    }
    frames->push_back({frame[kFrameHeaderSize],
                       base::StringPiece(frame + kFrameHeaderSize + 1,
                                         length - 1)});
    at += kFrameHeaderSize + length;
  }
  *end = at;
  return true;
}

int64_t ProcessStartTime(HANDLE process) {
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
    return 0;
  return (static_cast<int64_t>(created.dwHighDateTime) << 32) |
         created.dwLowDateTime;
}

// This process's start time as records name it.
int64_t OwnStartTime() {
#if defined(INSTALLER_TEST_SEAMS)
  if (g_kill)
    return 0;
#endif
  return ProcessStartTime(::GetCurrentProcess());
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

// Whether |name| is exactly |prefix|, digits, |suffix| (the patterns also
// match 8.3 names).
bool IsNumberedName(const base::string16& name,
                    const base::string16& prefix,
                    const base::string16& suffix) {
  if (name.size() <= prefix.size() + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const base::string16 pid =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return pid.find_first_not_of(L"0123456789") == base::string16::npos;
}

bool IsRecordName(const base::string16& name) {
  return IsNumberedName(name, kRecordPrefix, kRecordExtension);
}

bool IsTemporaryName(const base::string16& name) {
  return IsNumberedName(name, kRecordPrefix,
                        base::string16(kRecordExtension) + kTemporarySuffix);
}

bool IsVersionText(const std::string& version) {
  return !version.empty() && version.size() < 64 &&
         version.find_first_not_of("0123456789.") == std::string::npos;
}

// Writes |bytes| at |offset| of |file|, flushed to the disk when |flush|.
bool WriteAt(base::File* file,
             int64_t offset,
             const std::string& bytes,
             bool flush) {
  const size_t size = BytesToWrite(bytes.size());
  if (size == 0 && !bytes.empty())
    return false;
  const bool written =
      file->Write(offset, bytes.data(), static_cast<int>(size)) ==
      static_cast<int>(size);
  return written && size == bytes.size() && (!flush || file->Flush());
}

// Cuts |file| back to its first |length| bytes, flushed to the disk.
bool CutAt(base::File* file, int64_t length) {
  return BytesToWrite(1) == 1 && file->SetLength(length) &&
         file->Flush();
}

bool DeleteRecordFile(const base::FilePath& path) {
  if (BytesToWrite(1) == 0)
    return false;
  return !base::PathExists(path) || base::DeleteFile(path, false);
}

// The run's mode in a header; none in a record of an earlier build.
const char* const kModeKeys[] = {"all_users", "copy_only", "single_profile"};

bool* ModeFlag(RecordedRunMode* mode, size_t index) {
  bool* const flags[] = {&mode->all_users, &mode->copy_only,
                         &mode->single_profile};
  return flags[index];
}

// The header of a record written by process |pid|.
bool ParseHeader(base::StringPiece body,
                 DWORD* pid,
                 int64_t* started,
                 std::string* version,
                 std::optional<RecordedRunMode>* mode) {
  std::unique_ptr<base::Value> value = base::JSONReader::Read(body);
  const base::DictionaryValue* header = nullptr;
  int format = 0;
  std::string pid_text, started_text;
  unsigned pid_number = 0;
  if (!value || !value->GetAsDictionary(&header) ||
      !header->GetInteger("format", &format) || format != kRecordFormat ||
      !header->GetString("pid", &pid_text) ||
      !header->GetString("started", &started_text) ||
      !header->GetString("version", version) ||
      !base::StringToUint(pid_text, &pid_number) ||
      !base::StringToInt64(started_text, started) || !IsVersionText(*version)) {
    return false;
  }
  *pid = pid_number;
  mode->reset();
  RecordedRunMode flags;
  size_t found = 0;
  for (size_t i = 0; i < std::size(kModeKeys); ++i) {
    if (!header->HasKey(kModeKeys[i]))
      continue;
    if (!header->GetBoolean(kModeKeys[i], ModeFlag(&flags, i)))
      return false;
    ++found;
  }
  // All of it or none.
  if (found == std::size(kModeKeys))
    *mode = flags;
  return found == 0 || found == std::size(kModeKeys);
}

}  // namespace

// A record read back, checked against a policy.
class UnfinishedRun {
 public:
  explicit UnfinishedRun(const base::FilePath& path) : path_(path) {}

  // False, with the reason in |error|, for a record that cannot be read,
  // is malformed, or names anything the policy refuses.
  bool Read(const TransactionRecordPolicy& policy, std::string* error);

  bool owner_alive() const {
    return pid_ != 0 && IsProcessAlive(pid_, started_);
  }
  // Whether the run recorded a change not undone yet.
  bool has_changes() const { return !changes_.empty(); }
  // Takes the record over for this process, so that a recovery cut short
  // is taken up by the next run. False when the record cannot be written.
  bool Claim();
  void Recover();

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
  bool ClaimEarlierFormat();

  const base::FilePath path_;
  // The policy for the run's mode, once the header named it.
  const TransactionRecordPolicy* policy_ = nullptr;
  DWORD pid_ = 0;
  int64_t started_ = 0;
  std::string version_;
  std::optional<RecordedRunMode> mode_;
  bool committing_ = false;
  std::vector<std::unique_ptr<RecordedChange>> changes_;
  // The bytes read, and where the last whole frame ends.
  int64_t size_ = 0;
  int64_t end_ = 0;
  // A record of an earlier build: its entries, rewritten once as frames.
  bool earlier_format_ = false;
  std::string earlier_entries_;
  base::File file_;
};

bool UnfinishedRun::Read(const TransactionRecordPolicy& policy,
                         std::string* error) {
  std::string data;
  if (!base::ReadFileToStringWithMaxSize(path_, &data, kMaxRecordSize)) {
    *error = "unreadable or too large";
    return false;
  }
  size_ = static_cast<int64_t>(data.size());
  if (!data.empty() && data[0] == '{')
    return ReadEarlierFormat(data, policy, error);
  // A process killed before its first entry was whole made no change.
  if (IsZeros(data))
    return true;
  if (data.compare(0, kSignatureSize, kSignature,
                   std::min(data.size(), kSignatureSize)) != 0) {
    *error = "not a transaction record";
    return false;
  }
  return ReadFrames(data, policy, error);
}

bool UnfinishedRun::ReadFrames(const std::string& data,
                               const TransactionRecordPolicy& policy,
                               std::string* error) {
  std::vector<ParsedFrame> frames;
  size_t end = 0;
  if (!SplitFrames(data, &frames, &end)) {
    *error = "damaged";
    return false;
  }
  end_ = static_cast<int64_t>(end);
  if (frames.empty())
    return true;
  for (size_t i = 0; i < frames.size(); ++i) {
    const ParsedFrame& frame = frames[i];
    std::string version;
    size_t undone = 0;
    if (i == 0 && frame.kind != kHeaderFrame) {
      *error = "malformed header";
      return false;
    }
    std::optional<RecordedRunMode> mode;
    switch (frame.kind) {
      case kHeaderFrame:
        // A run that takes a record over names the same version and mode.
        if (!ParseHeader(frame.body, &pid_, &started_, &version, &mode) ||
            (i > 0 && (version != version_ || !(mode == mode_)))) {
          *error = "malformed header";
          return false;
        }
        version_ = version;
        mode_ = mode;
        policy_ = mode ? &policy.ForRunMode(*mode) : &policy;
        break;
      case kEntryFrame:
        if (!AddEntry(frame.body, *policy_, error))
          return false;
        break;
      case kCommitFrame:
        committing_ = true;
        break;
      case kUndoneFrame:
        if (!base::StringToSizeT(frame.body, &undone) ||
            undone > changes_.size()) {
          *error = "malformed progress";
          return false;
        }
        changes_.resize(undone);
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
      !(change = RecordedChange::FromRecord(*dictionary, policy, version_))) {
    *error = "entry " + base::SizeTToString(changes_.size()) +
             " is malformed or names something outside the installation";
    return false;
  }
  changes_.push_back(std::move(change));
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
  if (!root->GetInteger("format", &format) || format != kEarlierRecordFormat ||
      !root->GetString("pid", &pid) || !root->GetString("started", &started) ||
      !root->GetString("version", &version_) ||
      !root->GetBoolean("committing", &committing_) ||
      !root->GetList("entries", &entries) ||
      !base::StringToUint(pid, &pid_number) ||
      !base::StringToInt64(started, &started_) || !IsVersionText(version_)) {
    *error = "malformed header";
    return false;
  }
  pid_ = pid_number;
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
    earlier_entries_ += Frame(kEntryFrame, text);
  }
  return true;
}

bool UnfinishedRun::Claim() {
  if (earlier_format_)
    return ClaimEarlierFormat();
  file_.Initialize(path_, base::File::FLAG_OPEN | base::File::FLAG_WRITE |
                              base::File::FLAG_EXCLUSIVE_WRITE);
  if (!file_.IsValid())
    return false;
  // What follows the last whole frame is a torn write: new frames replace
  // it.
  if (end_ < size_ && !CutAt(&file_, end_))
    return false;
  const std::string header = internal::TransactionRecordHeader(
      ::GetCurrentProcessId(), OwnStartTime(), version_, mode_);
  if (!WriteAt(&file_, end_, header, false))
    return false;
  end_ += header.size();
  return true;
}

// Writes the record in this format once, through a same-volume move.
bool UnfinishedRun::ClaimEarlierFormat() {
  // It named no mode: the rewritten one names none either.
  std::string record =
      internal::TransactionRecordStart(::GetCurrentProcessId(),
                                       OwnStartTime(), version_, mode_) +
      earlier_entries_;
  if (committing_)
    record += Frame(kCommitFrame, base::StringPiece());
  const base::FilePath temporary(path_.value() + kTemporarySuffix);
  base::File file(temporary, base::File::FLAG_CREATE_ALWAYS |
                                 base::File::FLAG_WRITE |
                                 base::File::FLAG_EXCLUSIVE_WRITE);
  const bool written = file.IsValid() && WriteAt(&file, 0, record, true);
  file.Close();
  if (!written || !::MoveFileExW(temporary.value().c_str(),
                                 path_.value().c_str(),
                                 MOVEFILE_REPLACE_EXISTING |
                                     MOVEFILE_WRITE_THROUGH)) {
    base::DeleteFile(temporary, false);
    return false;
  }
  earlier_format_ = false;
  size_ = end_ = static_cast<int64_t>(record.size());
  file_.Initialize(path_, base::File::FLAG_OPEN | base::File::FLAG_WRITE |
                              base::File::FLAG_EXCLUSIVE_WRITE);
  return file_.IsValid();
}

void UnfinishedRun::Recover() {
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
    // Each undo is followed by the count still to undo, flushed before
    // the next undo: a recovery cut short resumes there and undoes nothing
    // twice (undoing a copy again would delete the file that the next undo
    // put back).
    while (!changes_.empty() && !Killed()) {
      changes_.back()->Undo();
      if (changes_.size() == 1)
        first = std::move(changes_.back());
      changes_.pop_back();
      const std::string progress =
          Frame(kUndoneFrame, base::SizeTToString(changes_.size()));
      if (WriteAt(&file_, end_, progress, true))
        end_ += progress.size();
    }
  }
  file_.Close();
  if (!DeleteRecordFile(path_)) {
    LOG(ERROR) << "Could not delete the transaction record " << path_.value();
    return;
  }
  if (first)
    first->Undo();
}

TransactionRecord::TransactionRecord(const base::FilePath& install_folder,
                                     const std::string& version,
                                     const RecordedRunMode& mode)
    : path_(install_folder.Append(
          internal::TransactionRecordName(::GetCurrentProcessId()))),
      header_(internal::TransactionRecordStart(::GetCurrentProcessId(),
                                               OwnStartTime(),
                                               version,
                                               mode)) {
  Reset();
}

TransactionRecord::~TransactionRecord() = default;

bool TransactionRecord::Append(std::unique_ptr<base::DictionaryValue> entry) {
  std::string text;
  if (!entry || !base::JSONWriter::Write(*entry, &text))
    return !entry;
  const int64_t offset = written_ + static_cast<int64_t>(pending_.size());
  entry_offsets_.push_back(offset);
  pending_ += Frame(kEntryFrame, text);
  if (WritePending())
    return true;
  if (!file_.IsValid() && !base::DirectoryExists(path_.DirName()))
    return true;
  entry_offsets_.pop_back();
  pending_.resize(static_cast<size_t>(offset - written_));
  return false;
}

bool TransactionRecord::AppendCovering(
    std::unique_ptr<base::DictionaryValue> entry,
    std::set<base::string16> changes) {
  const size_t index = size();
  if (!Append(std::move(entry)))
    return false;
  covered_ = std::move(changes);
  covering_entry_ = index;
  return true;
}

bool TransactionRecord::Covers(const base::string16& change) const {
  return covering_entry_ < size() && covered_.count(change);
}

bool TransactionRecord::Truncate(size_t size) {
  if (size >= entry_offsets_.size())
    return true;
  if (size <= covering_entry_)
    covered_.clear();
  if (size == 0 && !committing_)
    return Remove();
  const int64_t offset = entry_offsets_[size];
  entry_offsets_.resize(size);
  if (offset >= written_) {
    pending_.resize(static_cast<size_t>(offset - written_));
  } else if (CutAt(&file_, offset)) {
    // Flushed: an entry undone twice may undo what the next undo puts
    // back.
    written_ = offset;
    pending_.clear();
  } else {
    // The entries stay in the file: a marker after them drops them.
    LOG(ERROR) << "Could not cut back the transaction record "
               << path_.value();
    pending_ = Frame(kUndoneFrame, base::SizeTToString(size));
  }
  // A run past its point of no return stays so.
  const int64_t end = written_ + static_cast<int64_t>(pending_.size());
  if (committing_ && commit_offset_ >= end) {
    commit_offset_ = end;
    pending_ += Frame(kCommitFrame, base::StringPiece());
  }
  // Entries not yet in a file wait for it with the rest.
  return !file_.IsValid() || WritePending();
}

bool TransactionRecord::MarkCommitting() {
  if (entry_offsets_.empty()) {
    committing_ = true;
    return true;
  }
  if (!committing_) {
    committing_ = true;
    commit_offset_ = written_ + static_cast<int64_t>(pending_.size());
    pending_ += Frame(kCommitFrame, base::StringPiece());
  }
  return WritePending();
}

bool TransactionRecord::Remove() {
  file_.Close();
  const bool removed = DeleteRecordFile(path_);
  Reset();
  if (removed)
    return true;
  LOG(ERROR) << "Could not delete the transaction record " << path_.value();
  return false;
}

bool TransactionRecord::WritePending() {
  if (pending_.empty())
    return true;
  if (!file_.IsValid()) {
    // Shared for reading only: no other process writes or deletes the
    // record of a live run.
    file_.Initialize(path_, base::File::FLAG_CREATE_ALWAYS |
                                base::File::FLAG_WRITE |
                                base::File::FLAG_EXCLUSIVE_WRITE);
    if (!file_.IsValid())
      return false;
  }
  if (!WriteAt(&file_, written_, pending_, true)) {
    // A torn frame at the end is a change never made; the next write
    // replaces it.
    LOG(ERROR) << "Could not write the transaction record " << path_.value()
               << " (error " << ::GetLastError() << ")";
    CutAt(&file_, written_);
    return false;
  }
  written_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

void TransactionRecord::Reset() {
  file_.Close();
  committing_ = false;
  commit_offset_ = -1;
  written_ = 0;
  pending_ = header_;
  entry_offsets_.clear();
  covered_.clear();
}

namespace {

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
  return !FindFiles(install_folder, kRecordPattern, &IsRecordName).empty();
}

size_t RecoverUnfinishedRuns(const base::FilePath& install_folder,
                             const TransactionRecordPolicy& policy) {
  // Earlier builds wrote a record whole beside it, then moved it into
  // place; one left by a kill is no record. No run of this build writes
  // one but while taking over such a record, under the installation's lock.
  for (const base::FilePath& path :
       FindFiles(install_folder, kTemporaryPattern, &IsTemporaryName)) {
    LOG(INFO) << "Deleting the left-over temporary record " << path.value();
    base::DeleteFile(path, false);
  }
  const std::vector<base::FilePath> records =
      FindFiles(install_folder, kRecordPattern, &IsRecordName);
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
      DeleteRecordFile(path);
      continue;
    }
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

std::string TransactionRecordHeader(
    DWORD pid,
    int64_t started,
    const std::string& version,
    const std::optional<RecordedRunMode>& mode) {
  base::DictionaryValue header;
  header.SetInteger("format", kRecordFormat);
  header.SetString("pid", base::UintToString(pid));
  header.SetString("started", base::Int64ToString(started));
  header.SetString("version", version);
  if (mode) {
    RecordedRunMode flags = *mode;
    for (size_t i = 0; i < std::size(kModeKeys); ++i)
      header.SetBoolean(kModeKeys[i], *ModeFlag(&flags, i));
  }
  std::string text;
  base::JSONWriter::Write(header, &text);
  return Frame(kHeaderFrame, text);
}

std::string TransactionRecordStart(
    DWORD pid,
    int64_t started,
    const std::string& version,
    const std::optional<RecordedRunMode>& mode) {
  return std::string(kSignature, kSignatureSize) +
         TransactionRecordHeader(pid, started, version, mode);
}

std::string TransactionRecordEntry(const base::DictionaryValue& entry) {
  std::string text;
  base::JSONWriter::Write(entry, &text);
  return Frame(kEntryFrame, text);
}

#if defined(INSTALLER_TEST_SEAMS)
ScopedTransactionRecordKill::ScopedTransactionRecordKill(size_t kill_at,
                                                         size_t bytes_kept)
    : kill_at_(kill_at), bytes_kept_(bytes_kept), previous_(g_kill) {
  g_kill = this;
}

ScopedTransactionRecordKill::~ScopedTransactionRecordKill() {
  g_kill = previous_;
}

// static
bool ScopedTransactionRecordKill::Killed() {
  return g_kill && g_kill->killed_;
}

size_t ScopedTransactionRecordKill::Write(size_t size) {
  if (killed_)
    return 0;
  if (++writes_ != kill_at_)
    return size;
  killed_ = true;
  return std::min(size, bytes_kept_);
}
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace internal

}  // namespace installer
}  // namespace brivo
