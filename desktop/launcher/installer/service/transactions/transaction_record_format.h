// The transaction record's format and the rules that its writer
// (transaction_record.h) and its recovery (transaction_recovery.h) share.
// The code names the rules below as "R1" to "R9".
//
// The file
//   "~<pid>.tx" in the install folder (pid in decimal, no leading zeros),
//   one per process that changes the machine. Every number below is an
//   unsigned 32-bit integer, little-endian.
//
//   offset  size  content
//   0       8     signature 89 7E 74 78 0D 0A 1A 0A ("\x89~tx\r\n\x1a\n")
//   8       ...   frames, back to back, up to the end of the file
//
// A frame
//   offset  size  content
//   0       4     L, the size of the kind and the body (at least 1)
//   4       4     CRC-32 of bytes 0-3: a damaged length is told from a torn
//                 frame
//   8       4     CRC-32 of the L bytes from offset 12
//   12      1     the kind
//   13      L-1   the body
//
// Frame kinds
//   'H' header   JSON {"format": 2, "pid": "<decimal>", "started":
//                "<decimal FILETIME of the process's start>", "version":
//                "<digits and dots>", "all_users": <bool>, "copy_only":
//                <bool>, "single_profile": <bool>}. The three flags name the
//                run's mode: all of them or none (a record of an earlier
//                build). The writer's first frame; a recovery appends its
//                own when it takes the record over (R6), naming the same
//                version and mode.
//   'E' entry    JSON of one change, or of a run of changes of one kind
//                (recorded_change.h). The writer, before the change (R1).
//   'C' commit   Empty. The writer, when the run is past its point of no
//                return (R5): the next run finishes the commit instead of
//                undoing.
//   'U' undone   The decimal count n of entries still to undo: the entries
//                from the n-th on (counted from 0) are undone. A recovery,
//                after each undo (R4); the writer, when it cannot cut the
//                file back to the entries that remain (R4).
//
// An empty file, or one of zeros only, is the record of a process killed
// before its first frame was whole: no change was made. Earlier builds
// wrote format 1, one JSON object rewritten whole; the recovery still reads
// it and rewrites it in this format when it takes it over.
//
// Rules
//   R1 An entry is written and flushed before its change is made. A change
//      whose entry could not be written is not made, and the run fails with
//      the write's cause (the writer keeps the first such failure). While
//      the install folder does not exist yet, the entries wait for it: what
//      comes before the folder is the folder and a value naming it. While
//      the run may not write in the folder yet (its rights come later), the
//      change is not made but the run goes on.
//   R2 Frames are only appended, so a kill or a power cut tears the last
//      frame at most: a frame that the end of the file cuts, a bad frame
//      that ends the file, or one whose bytes turn to zeros up to the end
//      (a file grown by a power cut before its data were written) is a
//      write never finished. By R1 it stands for no change; it is dropped,
//      and the next frame replaces it.
//   R3 A bad frame followed by others damages the record: the recovery
//      refuses it whole, as it refuses a record that names anything outside
//      the installation, and removes it without touching anything it
//      names.
//   R4 After each undo, and before the next, the record shows it on the
//      disk: a rollback in the writer's process cuts the file back to the
//      entries that remain, a recovery appends its progress. Where that
//      fails, undoing stops and the record stays: the next run repeats at
//      most the last undo, which no other undo has followed (undoing a copy
//      after the undo before it would delete the original that one put
//      back).
//   R5 The commit marker is on the disk before any work of the commit
//      (deleting what was set aside, or anything else that cannot be
//      undone). A run whose marker could not be written is rolled back.
//   R6 The next run, under the installation's lock and before its first
//      change, recovers the records whose process is gone (its pid and
//      start time name no running process). It takes a record over first,
//      cutting off a torn last frame and appending a header naming itself,
//      so that a recovery cut short is taken up by the run after it. A
//      record that names a running process is left alone.
//   R7 The recovery reads at most kMaxRecordSize bytes; a larger record is
//      refused (R3). The writer never grows a record that far: an entry
//      that would leave less room than its recovery needs (a header and an
//      undone frame per entry, RecoverySpace) fails as a write that the
//      disk refused, before its change (R1). A take-over of a record that
//      was taken over before rewrites it with the entries still to undo,
//      so that no number of recoveries cut short grows it past the bound.
//   R8 A frame's kind and body are at least one byte and never end in a
//      zero byte, so that zeros after the last frame are told apart (R2).
//   R9 The writer deletes the file once the run is rolled back or
//      committed; a record whose every entry is undone is only deleted.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_FORMAT_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_FORMAT_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace brivo {
namespace installer {

// The mode of the run that writes a record, kept in its header: what the
// run may have changed depends on it, and a cut run may already have taken
// away what else tells it (an uninstall's status log, its entry).
struct RecordedRunMode {
  bool all_users = false;
  bool copy_only = false;
  bool single_profile = false;

  bool operator==(const RecordedRunMode& other) const {
    return all_users == other.all_users && copy_only == other.copy_only &&
           single_profile == other.single_profile;
  }
  bool operator!=(const RecordedRunMode& other) const {
    return !(*this == other);
  }
};

namespace record_format {

// The format that earlier builds rewrote whole: one JSON object.
constexpr int kEarlierFormat = 1;
constexpr int kFormat = 2;

constexpr char kSignature[] = "\x89~tx\r\n\x1a\n";
constexpr size_t kSignatureSize = sizeof(kSignature) - 1;
constexpr size_t kFrameHeaderSize = 12;

// R7.
constexpr size_t kMaxRecordSize = 64 * 1024 * 1024;
// The largest frames a recovery appends: a header (its version text is
// shorter than 64 characters) and an undone frame.
constexpr size_t kMaxHeaderFrameSize = 256;
constexpr size_t kMaxUndoneFrameSize = kFrameHeaderSize + 1 + 20;
// The room that the recovery of a record of |entries| entries needs.
constexpr size_t RecoverySpace(size_t entries) {
  return kMaxHeaderFrameSize + entries * kMaxUndoneFrameSize;
}

enum FrameKind : char {
  kHeaderFrame = 'H',
  kEntryFrame = 'E',
  kCommitFrame = 'C',
  kUndoneFrame = 'U',
};

// What a header frame names.
struct Header {
  DWORD pid = 0;
  int64_t started = 0;
  std::string version;
  // None in a record of an earlier build.
  std::optional<RecordedRunMode> mode;
};

struct Frame {
  char kind;
  base::StringPiece body;
};

// A whole frame of |kind| with |body|.
std::string EncodeFrame(char kind, base::StringPiece body);

// Splits the frames after the signature of |data| into |frames|, which
// point into |data|; |end| is where the last whole frame ends: a torn
// last frame (R2) and what follows it are left out. False when the record
// is damaged (R3).
bool DecodeFrames(const std::string& data,
                  std::vector<Frame>* frames,
                  size_t* end);

// Whether |data| holds nothing but zero bytes (or nothing at all).
bool IsZeros(base::StringPiece data);

// Whether |data| starts with the signature, or with as much of it as it
// holds.
bool StartsWithSignature(const std::string& data);

// A header frame, and the signature followed by one: the start of a file.
std::string EncodeHeader(const Header& header);
std::string EncodeStart(const Header& header);
// False for a body that is no header of this format, names no version
// text, or names only part of a mode.
bool ParseHeader(base::StringPiece body, Header* header);

// The body of an undone frame.
std::string EncodeUndone(size_t remaining);
bool ParseUndone(base::StringPiece body, size_t* remaining);

// Whether |version| can be a version a record names: digits and dots.
bool IsVersionText(const std::string& version);

// The file names: the record of |pid|, and what earlier builds wrote
// beside a record and moved onto it ("~<pid>.tx~").
base::string16 RecordName(DWORD pid);
const wchar_t* RecordPattern();
const wchar_t* TemporaryPattern();
base::string16 TemporaryName(const base::string16& record);
// Whether |name| is a record's, or such a temporary file's (the patterns
// also match 8.3 names).
bool IsRecordName(const base::string16& name);
bool IsTemporaryName(const base::string16& name);

}  // namespace record_format
}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_FORMAT_H_
