/*
 * Encodes and decodes the record's bytes: frames with a length, a CRC-32 of that length and a
 * CRC-32 of the kind and body, computed with zlib and stored little-endian. Headers are JSON built
 * through base::DictionaryValue, undone bodies are decimal counts, and file names follow the
 * record patterns. `DecodeFrames` walks frames after the signature and tells a torn last frame,
 * which it drops, from damage in the middle, which fails the whole record.
 */
#include "desktop/launcher/installer/service/transactions/transaction_record_format.h"

#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "zlib.h"

namespace brivo {
namespace installer {
namespace record_format {

namespace {

const wchar_t kRecordPrefix[] = L"~";
const wchar_t kRecordExtension[] = L".tx";
const wchar_t kRecordPattern[] = L"~*.tx";
const wchar_t kTemporarySuffix[] = L"~";
const wchar_t kTemporaryPattern[] = L"~*.tx~";

uint32_t Checksum(const char* bytes, size_t size) {
  // zlib's crc32 starting from 0; the size is narrowed to zlib's uInt.
  return static_cast<uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

uint32_t ReadNumber(const char* bytes) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  // Little-endian over exactly four bytes, e.g. 10 00 00 00 reads as 16; the caller must supply
  // all four.
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void AppendNumber(uint32_t number, std::string* bytes) {
  // Lowest byte first, matching `ReadNumber`.
  for (int shift = 0; shift < 32; shift += 8)
    bytes->push_back(static_cast<char>((number >> shift) & 0xFF));
}

// Whether |name| is exactly |prefix|, digits, |suffix|.
bool IsNumberedName(const base::string16& name,
                    const base::string16& prefix,
                    const base::string16& suffix) {
  // The strict size test demands at least one character between prefix and suffix, so "~.tx" fails
  // and "~12.tx" passes.
  if (name.size() <= prefix.size() + suffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const base::string16 pid =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return pid.find_first_not_of(L"0123456789") == base::string16::npos;
}

// The keys of a header's mode.
const char* const kModeKeys[] = {"all_users", "copy_only", "single_profile"};

bool* ModeFlag(RecordedRunMode* mode, size_t index) {
  // The index must be below three, and the order matches `kModeKeys`.
  bool* const flags[] = {&mode->all_users, &mode->copy_only,
                         &mode->single_profile};
  return flags[index];
}

}  // namespace

std::string EncodeFrame(char kind, base::StringPiece body) {
  // The payload is the kind followed by the body, so L is at least 1. For example, an empty commit
  // frame has L 1 and is 13 bytes long.
  std::string payload(1, kind);
  body.AppendToString(&payload);
  std::string frame;
  frame.reserve(kFrameHeaderSize + payload.size());
  AppendNumber(static_cast<uint32_t>(payload.size()), &frame);
  // Checksums the four length bytes just appended, which are the only bytes of the frame so far.
  AppendNumber(Checksum(frame.data(), sizeof(uint32_t)), &frame);
  AppendNumber(Checksum(payload.data(), payload.size()), &frame);
  return frame + payload;
}

bool DecodeFrames(const std::string& data,
                  std::vector<Frame>* frames,
                  size_t* end) {
  // Where the zeros that end the file start.
  const size_t zeros = data.find_last_not_of('\0') + 1;
  // For empty or all-zero data, npos + 1 wraps to 0.
  size_t at = kSignatureSize;
  while (at < data.size()) {
    const size_t rest = data.size() - at;
    const char* frame = data.data() + at;
    // Fewer than 12 bytes left is a torn header at the end.
    if (rest < kFrameHeaderSize)
      break;
    const uint32_t length = ReadNumber(frame);
    const bool length_valid =
        length != 0 &&
        ReadNumber(frame + 4) == Checksum(frame, sizeof(uint32_t));
    // A length whose checksum holds but runs past the data is a torn last frame.
    if (length_valid && length > rest - kFrameHeaderSize)
      break;
    if (!length_valid ||
        ReadNumber(frame + 8) != Checksum(frame + kFrameHeaderSize, length)) {
      // R2: torn when it ends the file or turns to zeros up to the end; R3:
      // damaged when whole frames follow.
      const size_t frame_end =
          at + kFrameHeaderSize + (length_valid ? length : 0);
      // The frame is torn if it ends exactly at the end of the data, or if every byte from inside
      // it to the end is zero; any other bad frame means damage.
      if ((length_valid && frame_end == data.size()) || zeros < frame_end)
        break;
      return false;
    }
    // The body points into `data`, so `data` must outlive `frames`.
    frames->push_back({frame[kFrameHeaderSize],
                       base::StringPiece(frame + kFrameHeaderSize + 1,
                                         length - 1)});
    at += kFrameHeaderSize + length;
  }
  *end = std::min(at, data.size());
  return true;
}

bool IsZeros(base::StringPiece data) {
  return data.find_first_not_of('\0') == base::StringPiece::npos;
}

bool StartsWithSignature(const std::string& data) {
  // Compares only as many bytes as the data holds, so a file cut inside its signature still
  // matches.
  return data.compare(0, kSignatureSize, kSignature,
                      std::min(data.size(), kSignatureSize)) == 0;
}

std::string EncodeHeader(const Header& header) {
  base::DictionaryValue value;
  value.SetInteger("format", kFormat);
  // base::DictionaryValue integers are int, so the DWORD pid and the 64-bit start time are written
  // as decimal text.
  value.SetString("pid", base::UintToString(header.pid));
  value.SetString("started", base::Int64ToString(header.started));
  value.SetString("version", header.version);
  if (header.mode) {
    // Copied because `ModeFlag` takes a non-const pointer.
    RecordedRunMode mode = *header.mode;
    for (size_t i = 0; i < std::size(kModeKeys); ++i)
      value.SetBoolean(kModeKeys[i], *ModeFlag(&mode, i));
  }
  std::string text;
  base::JSONWriter::Write(value, &text);
  return EncodeFrame(kHeaderFrame, text);
}

std::string EncodeStart(const Header& header) {
  return std::string(kSignature, kSignatureSize) + EncodeHeader(header);
}

bool ParseHeader(base::StringPiece body, Header* header) {
  std::unique_ptr<base::Value> value = base::JSONReader::Read(body);
  const base::DictionaryValue* dictionary = nullptr;
  int format = 0;
  std::string pid_text, started_text, version;
  unsigned pid = 0;
  int64_t started = 0;
  // Any other format number, format 1 included, is refused, and `header` is left untouched.
  if (!value || !value->GetAsDictionary(&dictionary) ||
      !dictionary->GetInteger("format", &format) || format != kFormat ||
      !dictionary->GetString("pid", &pid_text) ||
      !dictionary->GetString("started", &started_text) ||
      !dictionary->GetString("version", &version) ||
      !base::StringToUint(pid_text, &pid) ||
      !base::StringToInt64(started_text, &started) || !IsVersionText(version)) {
    return false;
  }
  RecordedRunMode mode;
  size_t found = 0;
  for (size_t i = 0; i < std::size(kModeKeys); ++i) {
    if (!dictionary->HasKey(kModeKeys[i]))
      continue;
    if (!dictionary->GetBoolean(kModeKeys[i], ModeFlag(&mode, i)))
      return false;
    ++found;
  }
  // A partial mode is refused; a missing mode leaves `header->mode` empty.
  if (found != 0 && found != std::size(kModeKeys))
    return false;
  header->pid = pid;
  header->started = started;
  header->version = version;
  header->mode.reset();
  if (found != 0)
    header->mode = mode;
  return true;
}

std::string EncodeUndone(size_t remaining) {
  // Decimal digits only, so the body never ends in a zero byte.
  return base::SizeTToString(remaining);
}

bool ParseUndone(base::StringPiece body, size_t* remaining) {
  return base::StringToSizeT(body, remaining);
}

bool IsVersionText(const std::string& version) {
  // Under 64 characters, which `kMaxHeaderFrameSize` counts on.
  return !version.empty() && version.size() < 64 &&
         version.find_first_not_of("0123456789.") == std::string::npos;
}

base::string16 RecordName(DWORD pid) {
  return kRecordPrefix + base::UintToString16(pid) + kRecordExtension;
}

const wchar_t* RecordPattern() {
  return kRecordPattern;
}

const wchar_t* TemporaryPattern() {
  return kTemporaryPattern;
}

base::string16 TemporaryName(const base::string16& record) {
  return record + kTemporarySuffix;
}

bool IsRecordName(const base::string16& name) {
  return IsNumberedName(name, kRecordPrefix, kRecordExtension);
}

bool IsTemporaryName(const base::string16& name) {
  return IsNumberedName(name, kRecordPrefix,
                        base::string16(kRecordExtension) + kTemporarySuffix);
}

}  // namespace record_format
}  // namespace installer
}  // namespace brivo
