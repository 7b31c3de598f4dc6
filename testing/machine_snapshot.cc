/*
 * Records the files under some folders and the registry under some keys as entries in one map
 * ordered by sort key, prints either half as text, and compares two snapshots. Each file, key and
 * value gets a sort key: "f " or "r ", the lowercased path with backslashes as
 * kComponentSeparator, then kEndOfName; a value adds kEndOfName and its name to its key's sort
 * key. So a key sorts right before its values, then its sub-keys, and each subtree stays
 * contiguous. DiffSnapshots then merges the two ordered maps in a single pass.
 */
#include "testing/machine_snapshot.h"

#include <objbase.h>

#include <memory>
#include <utility>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/shortcut.h"
#include "crypto/secure_hash.h"

namespace brivo {
namespace test {

namespace {

// Sort-key separators below every printable character, so that a key comes
// before its values and its values before its sub-keys.
constexpr char kEndOfName = '\x01';
// Example: key Soft\A gives "r hkcu\x02soft\x02a\x01", a value "v" gives "r
// hkcu\x02soft\x02a\x01\x01v", and sub-key B gives "r hkcu\x02soft\x02a\x02b\x01". At the first
// difference, \x01 < \x02 < ' ', so the value comes before B, and B comes before a sibling key "a
// b".
constexpr char kComponentSeparator = '\x02';

std::string SortKey(const base::string16& text) {
  base::string16 lower = text;
  if (!lower.empty())
    ::CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
  std::string key = base::WideToUTF8(lower);
  for (char& c : key) {
    if (c == '\\')
      c = kComponentSeparator;
  }
  return key;
}

const wchar_t* HiveName(HKEY hive) {
  if (hive == HKEY_CURRENT_USER)
    return L"HKCU";
  if (hive == HKEY_LOCAL_MACHINE)
    return L"HKLM";
  if (hive == HKEY_CLASSES_ROOT)
    return L"HKCR";
  if (hive == HKEY_USERS)
    return L"HKU";
  return L"HK?";
}

const char* TypeName(DWORD type) {
  static const char* const kNames[] = {
      "REG_NONE",          "REG_SZ",
      "REG_EXPAND_SZ",     "REG_BINARY",
      "REG_DWORD",         "REG_DWORD_BIG_ENDIAN",
      "REG_LINK",          "REG_MULTI_SZ",
      "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
      "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
  // Indexes by the REG_* type number, in order from REG_NONE (0) to REG_QWORD (11); any other
  // number is REG_UNKNOWN.
  return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type]
                                                   : "REG_UNKNOWN";
}

std::string Hex(const std::vector<BYTE>& bytes) {
  std::string text = "hex:";
  for (size_t i = 0; i < bytes.size(); ++i)
    text += base::StringPrintf(i ? ",%02x" : "%02x", bytes[i]);
  return text;
}

// Text without its terminating NUL, quoted; "\"" and control characters
// escaped.
std::string Quote(const wchar_t* text, size_t length) {
  std::string quoted = "\"";
  // Escaping works on the UTF-8 bytes, so bytes of non-ASCII characters are all at least 0x80 and
  // are kept as they are.
  for (char c : base::WideToUTF8(base::string16(text, length))) {
    if (c == '"')
      quoted += "\\\"";
    else if (static_cast<unsigned char>(c) < 0x20)
      quoted += base::StringPrintf("\\x%02x", c);
    else
      quoted += c;
  }
  return quoted + "\"";
}

// Type and data: strings ended by exactly one NUL as quoted text, DWORDs in
// hexadecimal, anything else (odd sizes included) as bytes.
std::string DescribeValue(DWORD type, const std::vector<BYTE>& data) {
  std::string text = TypeName(type);
  if (data.empty())
    return text;
  text += ' ';
  // Example: L"ab" is stored as six bytes, so count is 3, chars[2] is the NUL and chars 0 and 1
  // are not, giving REG_SZ "ab". A string with no terminator, or with an inner NUL, falls through
  // to hex.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
    const wchar_t* chars = reinterpret_cast<const wchar_t*>(data.data());
    const size_t count = data.size() / 2;
    bool one_terminator = chars[count - 1] == 0;
    for (size_t i = 0; one_terminator && i + 1 < count; ++i)
      one_terminator = chars[i] != 0;
    if (one_terminator)
      return text + Quote(chars, count - 1);
  }
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD number = 0;
    memcpy(&number, data.data(), sizeof(number));
    // Example: 1 prints as "REG_DWORD 0x00000001".
    return text + base::StringPrintf("0x%08lx", number);
  }
  return text + Hex(data);
}

// Initialises COM on this thread for its lifetime, when it is not already.
class ScopedCom {
 public:
  // S_FALSE, meaning already initialised, also counts as success and is balanced by
  // CoUninitialize. A call refused because this thread is in a different apartment mode leaves
  // initialized_ false, so it is never uninitialised.
  ScopedCom()
      : initialized_(SUCCEEDED(
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;
  ~ScopedCom() {
    if (initialized_)
      ::CoUninitialize();
  }

 private:
  bool initialized_;
};

}  // namespace

std::string Sha256Hex(const std::string& content) {
  std::unique_ptr<crypto::SecureHash> hash(
      crypto::SecureHash::Create(crypto::SecureHash::SHA256));
  // The 32-byte digest becomes 64 lowercase hex characters.
  hash->Update(content.data(), content.size());
  unsigned char digest[32];
  hash->Finish(digest, sizeof(digest));
  std::string text;
  for (unsigned char byte : digest)
    text += base::StringPrintf("%02x", byte);
  return text;
}

MachineSnapshot::MachineSnapshot() = default;
MachineSnapshot::MachineSnapshot(const MachineSnapshot& other) = default;
MachineSnapshot& MachineSnapshot::operator=(const MachineSnapshot& other) =
    default;
MachineSnapshot::~MachineSnapshot() = default;

MachineSnapshot MachineSnapshot::Take(const std::vector<base::FilePath>& folders,
                                      const std::vector<RegistryRoot>& keys) {
  MachineSnapshot snapshot;
  for (const base::FilePath& folder : folders)
    snapshot.AddFolder(folder.StripTrailingSeparators());
  for (const RegistryRoot& root : keys)
    snapshot.AddKey(root.hive, root.path);
  return snapshot;
}

void MachineSnapshot::Add(const std::string& sort_key, const Entry& entry) {
  // A repeated sort key replaces the earlier entry.
  entries_[sort_key] = entry;
}

void MachineSnapshot::AddFolder(const base::FilePath& folder) {
  // ResolveShortcut below needs COM on this thread.
  ScopedCom com;
  base::FileEnumerator enumerator(
      folder, true,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    const WIN32_FIND_DATAW& info = enumerator.GetInfo();
    const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // Labels are the folder's base name plus the relative path: in folder C:\Prog\App, the file
    // C:\Prog\App\bin\a.exe is labelled "App\bin\a.exe". Sort keys use the full path instead.
    base::FilePath label = folder.BaseName();
    folder.AppendRelativePath(path, &label);
    Entry entry = {false, false, base::WideToUTF8(label.value()), ""};
    if (is_folder) {
      entry.label += "\\";
    } else {
      std::string content;
      entry.detail = base::ReadFileToString(path, &content)
                         ? "sha256=" + Sha256Hex(content)
                         : "unreadable";
      base::FilePath target;
      if (base::FilePath::CompareEqualIgnoreCase(path.Extension(), L".lnk") &&
          base::win::ResolveShortcut(path, &target, nullptr)) {
        entry.detail += " -> " + base::WideToUTF8(target.value());
      }
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
      entry.detail += entry.detail.empty() ? "read-only" : " read-only";
    Add("f " + SortKey(path.value()) + kEndOfName, entry);
  }
}

void MachineSnapshot::AddKey(HKEY hive, const base::string16& path) {
  const base::string16 full_path = base::string16(HiveName(hive)) + L"\\" + path;
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, &key);
  // A missing key records nothing. A key that exists but can't be opened gets an entry with its
  // error, and its subtree isn't walked.
  if (result == ERROR_FILE_NOT_FOUND)
    return;
  const std::string sort_key = "r " + SortKey(full_path) + kEndOfName;
  Entry key_entry = {true, false, base::WideToUTF8(full_path), ""};
  if (result != ERROR_SUCCESS) {
    key_entry.detail = base::StringPrintf("unreadable (error %ld)", result);
    Add(sort_key, key_entry);
    return;
  }
  Add(sort_key, key_entry);

  DWORD sub_key_count = 0, max_sub_key = 0, value_count = 0, max_name = 0,
        max_data = 0;
  ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_key_count,
                     &max_sub_key, nullptr, &value_count, &max_name, &max_data,
                     nullptr, nullptr);
  // The maximum name length excludes the NUL, hence one more.
  std::vector<wchar_t> name(max_name + 1);
  for (DWORD index = 0; index < value_count; ++index) {
    // RegEnumValueW overwrites both lengths, so they are reset to the buffer sizes for each value.
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD type = 0;
    std::vector<BYTE> data(max_data);
    DWORD size = max_data;
    if (::RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type,
                        data.empty() ? nullptr : data.data(),
                        &size) != ERROR_SUCCESS) {
      // A value that can't be read, for example one grown since the query, is left out.
      continue;
    }
    data.resize(size);
    const base::string16 value_name(name.data(), name_length);
    // The unnamed default value shows as "@".
    Entry value = {true, true,
                   value_name.empty()
                       ? std::string("@")
                       : Quote(value_name.c_str(), value_name.size()),
                   DescribeValue(type, data)};
    Add(sort_key + kEndOfName + SortKey(value_name), value);
  }
  std::vector<base::string16> sub_keys;
  std::vector<wchar_t> sub_key(max_sub_key + 1);
  // Sub-key names are collected and the handle closed before recursing, so only one key handle is
  // open at a time.
  for (DWORD index = 0; index < sub_key_count; ++index) {
    DWORD length = static_cast<DWORD>(sub_key.size());
    if (::RegEnumKeyExW(key, index, sub_key.data(), &length, nullptr, nullptr,
                        nullptr, nullptr) == ERROR_SUCCESS) {
      sub_keys.emplace_back(sub_key.data(), length);
    }
  }
  ::RegCloseKey(key);
  for (const base::string16& child : sub_keys)
    AddKey(hive, path + L"\\" + child);
}

std::string MachineSnapshot::RegistryText() const {
  std::string text;
  for (const auto& item : entries_) {
    const Entry& entry = item.second;
    if (!entry.is_registry)
      continue;
    // Values come right after their key in the map, so indenting them puts each under its key.
    if (entry.is_value)
      text += "  " + entry.label + " = " + entry.detail + "\n";
    else
      text += entry.label + (entry.detail.empty() ? "" : " " + entry.detail) +
              "\n";
  }
  return text;
}

std::string MachineSnapshot::FilesText() const {
  std::string text;
  for (const auto& item : entries_) {
    const Entry& entry = item.second;
    // File entries print in the sort-key order: case-insensitive path order, with each folder
    // before its contents.
    if (!entry.is_registry) {
      text += entry.label + (entry.detail.empty() ? "" : " " + entry.detail) +
              "\n";
    }
  }
  return text;
}

std::string DiffSnapshots(const MachineSnapshot& before,
                          const MachineSnapshot& after) {
  // Values are shown with their key.
  auto label = [](const std::string& sort_key,
                  const MachineSnapshot::Entry& entry,
                  const MachineSnapshot& snapshot) {
    if (!entry.is_value)
      return entry.label;
    // A value's sort key holds the key's sort key followed by a second kEndOfName; cutting just
    // after the first of the two gives the key's sort key, e.g. "r a\x01\x01v" gives "r a\x01".
    const std::string key_sort_key = sort_key.substr(0, sort_key.find(
        std::string(2, kEndOfName)) + 1);
    auto key = snapshot.entries_.find(key_sort_key);
    return (key != snapshot.entries_.end() ? key->second.label : "?") + " " +
           entry.label;
  };
  auto describe = [](const MachineSnapshot::Entry& entry) {
    return entry.detail.empty() ? std::string() : " " + entry.detail;
  };
  std::string diff;
  auto old_it = before.entries_.begin();
  auto new_it = after.entries_.begin();
  // Merge of two sorted maps: a key only in before is removed ("- "), a key only in after is added
  // ("+ "), and a shared key whose label or detail differs is changed ("~ old -> new"). The new
  // label is shown only if it differs, e.g. when only the case of a name has changed.
  while (old_it != before.entries_.end() || new_it != after.entries_.end()) {
    if (new_it == after.entries_.end() ||
        (old_it != before.entries_.end() && old_it->first < new_it->first)) {
      diff += "- " + label(old_it->first, old_it->second, before) +
              describe(old_it->second) + "\n";
      ++old_it;
    } else if (old_it == before.entries_.end() ||
               new_it->first < old_it->first) {
      diff += "+ " + label(new_it->first, new_it->second, after) +
              describe(new_it->second) + "\n";
      ++new_it;
    } else {
      if (old_it->second.detail != new_it->second.detail ||
          old_it->second.label != new_it->second.label) {
        diff += "~ " + label(old_it->first, old_it->second, before) +
                describe(old_it->second) + " ->" +
                (new_it->second.label != old_it->second.label
                     ? " " + new_it->second.label
                     : std::string()) +
                describe(new_it->second) + "\n";
      }
      ++old_it;
      ++new_it;
    }
  }
  return diff;
}

}  // namespace test
}  // namespace brivo
