/*
 * Reads and writes the installation log through XmlDocument: an XML record of an install's mode
 * flags, its path, its files, its registry keys and values, and its shortcuts. Load checks the
 * path, loads the document and lets LogParser walk the elements in a fixed order: path, files,
 * optional root_files, registry elements, then shortcuts. Serialize builds the same order and
 * leaves out empty optional parts. Save writes the text atomically through ImportantFileWriter,
 * with steps that keep the failing step's error in a thread-local. RecordRegistryValue and
 * EncodeRegistryData turn raw registry values into the text records the log stores.
 */
#include "desktop/launcher/installer/service/install_status.h"

#include <string.h>

#include <iterator>
#include <utility>

#include "base/files/file.h"
#include "base/files/important_file_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/xml_document.h"

namespace brivo {
namespace installer {

const wchar_t kInstallStatusFileName[] = L"installation_status.xml";

namespace {

// The error of the step of a log's write that failed, read as it failed:
// removing the temporary file afterwards changes the thread's last error.
thread_local DWORD g_save_error = ERROR_SUCCESS;

// Passes |result| through unchanged. When |failed|, it reads the last error at once, before the
// later steps of the writer can overwrite it.
template <typename Result>
Result NoteSaveError(Result result, bool failed) {
  if (failed)
    g_save_error = ::GetLastError();
  return result;
}

const base::ImportantFileWriter::AtomicWriteSteps& DefaultSteps() {
  return base::ImportantFileWriter::DefaultAtomicWriteSteps();
}

// Each step calls the default step and keeps its error if it fails. The final delete step is not
// wrapped, so cleaning up the temporary file cannot replace the error that is already kept.
const base::ImportantFileWriter::AtomicWriteSteps kSaveSteps = {
    [](const base::FilePath& dir, base::FilePath* temp_file) {
      const bool made = DefaultSteps().create_temporary_file(dir, temp_file);
      return NoteSaveError(made, !made);
    },
    [](const base::FilePath& temp_file) {
      base::File file = DefaultSteps().open(temp_file);
      const bool valid = file.IsValid();
      return NoteSaveError(std::move(file), !valid);
    },
    [](base::File* file, const char* data, int size) {
      // When full_disk::InjectedError reports an error for the status log, that error becomes the
      // last error and zero bytes count as written. The writer then fails just as a full disk
      // would make it fail.
      if (const DWORD injected =
              full_disk::InjectedError(DiskWrite::kStatusLog)) {
        ::SetLastError(injected);
        return NoteSaveError(0, true);
      }
      const int written = DefaultSteps().write(file, data, size);
      // A short write counts as a failure: 100 of 120 bytes keeps the error.
      return NoteSaveError(written, written < size);
    },
    [](base::File* file) {
      const bool flushed = DefaultSteps().flush(file);
      return NoteSaveError(flushed, !flushed);
    },
    [](const base::FilePath& from, const base::FilePath& to) {
      const bool replaced = DefaultSteps().replace(from, to);
      return NoteSaveError(replaced, !replaced);
    },
    [](const base::FilePath& path) { return DefaultSteps().delete_file(path); },
};

const char kTrue[] = "True";
const char kFalse[] = "False";
const char kHklm[] = "HKLM";
const char kHkcu[] = "HKCU";

// Indexed by the Windows type constant, from REG_NONE at 0 to REG_QWORD at 11. GetRegistryTypeName
// depends on this order.
const char* const kRegistryTypeNames[] = {
    "REG_NONE",
    "REG_SZ",
    "REG_EXPAND_SZ",
    "REG_BINARY",
    "REG_DWORD",
    "REG_DWORD_BIG_ENDIAN",
    "REG_LINK",
    "REG_MULTI_SZ",
    "REG_RESOURCE_LIST",
    "REG_FULL_RESOURCE_DESCRIPTOR",
    "REG_RESOURCE_REQUIREMENTS_LIST",
    "REG_QWORD",
};

const char* BoolText(bool value) {
  return value ? kTrue : kFalse;
}

// Walks the elements of a loaded log into an InstallStatus. Each method
// expects the current node to be its element and leaves it there.
class LogParser {
 public:
  LogParser(XmlDocument* doc, InstallStatus* out) : doc_(doc), out_(out) {}
  LogParser(const LogParser&) = delete;
  LogParser& operator=(const LogParser&) = delete;

  // After the root's attributes, path must be the first child and files must come next. root_files
  // is optional. Any number of registry elements may follow, and after them only shortcuts until
  // the children end. Each loop passes its last move on to the next, so a registry element after a
  // shortcut fails as unexpected.
  bool Parse() {
    if (doc_->FirstChildElement() != XmlDocument::MOVED ||
        !IsElement("install_log")) {
      return Fail("the root element is not install_log");
    }
    if (!ParseRootAttributes())
      return false;

    if (doc_->FirstChildElement() != XmlDocument::MOVED || !IsElement("path"))
      return Fail("path must come first");
    std::string text;
    // subfolder is optional; when it is absent, out_->subfolder keeps its earlier value.
    if (doc_->GetAttribute("subfolder", &text))
      out_->subfolder = base::UTF8ToUTF16(text);
    if (!doc_->GetNodeText(&text))
      return Fail("path has no text");
    out_->path = base::UTF8ToUTF16(text);

    if (doc_->NextSiblingElement() != XmlDocument::MOVED ||
        !IsElement("files")) {
      return Fail("files must follow path");
    }
    if (!ParseFileList(true, &out_->files))
      return false;

    XmlDocument::MoveResult move = doc_->NextSiblingElement();
    if (move == XmlDocument::MOVED && IsElement("root_files")) {
      if (!ParseFileList(false, &out_->root_files))
        return false;
      move = doc_->NextSiblingElement();
    }
    while (move == XmlDocument::MOVED && IsElement("registry")) {
      if (!ParseRegistry())
        return false;
      move = doc_->NextSiblingElement();
    }
    while (move == XmlDocument::MOVED) {
      if (!IsElement("shortcut"))
        return Fail("unexpected element after the registry elements");
      if (!ParseShortcut())
        return false;
      move = doc_->NextSiblingElement();
    }
    // NO_NODE means the siblings ran out normally; any other result means the walk failed.
    if (move != XmlDocument::NO_NODE)
      return Fail("the document cannot be walked");
    return true;
  }

 private:
  bool Fail(const char* reason) {
    LOG(ERROR) << "Invalid install log: " << reason;
    return false;
  }

  // A node whose name cannot be read counts as not matching.
  bool IsElement(const char* name) {
    std::string node_name;
    return doc_->GetNodeName(&node_name) && node_name == name;
  }

  // version is required and app_id is optional. Each of the three flags must be present, and a
  // flag is true only for the exact text "True", so "true" reads as false.
  bool ParseRootAttributes() {
    if (!doc_->GetAttribute("version", &out_->version))
      return Fail("install_log has no version");
    std::string value;
    if (doc_->GetAttribute("app_id", &value))
      out_->app_id = value;
    struct {
      const char* name;
      bool* field;
    } flags[] = {{"copy_only", &out_->copy_only},
                 {"all_users", &out_->all_users},
                 {"pinned", &out_->pinned}};
    for (const auto& flag : flags) {
      if (!doc_->GetAttribute(flag.name, &value))
        return Fail("install_log lacks a mode flag");
      *flag.field = value == kTrue;
    }
    return true;
  }

  // The current node holds "file" elements, each with a path as text.
  bool ParseFileList(bool require_file, std::vector<base::FilePath>* list) {
    // Steps into the list and must step back out through Parent, so the caller's sibling walk goes
    // on from the list element. files needs at least one entry, and each entry needs non-empty
    // text.
    XmlDocument::MoveResult move = doc_->FirstChildElement();
    // An empty root_files element is accepted.
    if (move == XmlDocument::NO_NODE && !require_file)
      return true;
    if (move != XmlDocument::MOVED)
      return Fail("a file list is empty");
    while (move == XmlDocument::MOVED) {
      std::string text;
      if (!IsElement("file") || !doc_->GetNodeText(&text) || text.empty())
        return Fail("a file list holds something other than file paths");
      list->push_back(base::FilePath(base::UTF8ToUTF16(text)));
      move = doc_->NextSiblingElement();
    }
    if (move != XmlDocument::NO_NODE)
      return Fail("a file list cannot be walked");
    return doc_->Parent() == XmlDocument::MOVED;
  }

  bool ParseRegistry() {
    std::string hive;
    if (!doc_->GetAttribute("hive", &hive))
      return Fail("registry has no hive");
    RegistryKeyList* keys;
    // Only "HKLM" and "HKCU" are known; each fills its own key list, and repeated registry
    // elements of one hive append to it.
    if (hive == kHklm)
      keys = &out_->hklm_keys;
    else if (hive == kHkcu)
      keys = &out_->hkcu_keys;
    else
      return Fail("registry names an unknown hive");

    // A registry element with no keys is accepted, and a key with no values is accepted too.
    XmlDocument::MoveResult move = doc_->FirstChildElement();
    if (move == XmlDocument::NO_NODE)
      return true;
    while (move == XmlDocument::MOVED) {
      // The clean attribute must parse as a decimal int, the form WriteRegistry writes; "x" fails
      // the whole load.
      RegistryKeyRecord key;
      std::string clean;
      if (!IsElement("key") || !doc_->GetAttribute("path", &key.path) ||
          !doc_->GetAttribute("clean", &clean) ||
          !base::StringToInt(clean, &key.clean_level)) {
        return Fail("a registry key lacks its path or clean level");
      }
      if (!ParseValues(&key.values))
        return false;
      keys->push_back(key);
      move = doc_->NextSiblingElement();
    }
    if (move != XmlDocument::NO_NODE)
      return Fail("a registry element cannot be walked");
    return doc_->Parent() == XmlDocument::MOVED;
  }

  bool ParseValues(std::vector<RegistryValueRecord>* values) {
    XmlDocument::MoveResult move = doc_->FirstChildElement();
    if (move == XmlDocument::NO_NODE)
      return true;
    while (move == XmlDocument::MOVED) {
      RegistryValueRecord value;
      if (!IsElement("value") || !doc_->GetAttribute("name", &value.name) ||
          !doc_->GetAttribute("type", &value.type) ||
          !doc_->GetNodeText(&value.data)) {
        return Fail("a registry value lacks its name, type or data");
      }
      values->push_back(value);
      move = doc_->NextSiblingElement();
    }
    if (move != XmlDocument::NO_NODE)
      return Fail("a registry key cannot be walked");
    return doc_->Parent() == XmlDocument::MOVED;
  }

  // The common and per-user variants fill the same field, and a later shortcut of the same kind
  // overwrites an earlier one.
  bool ParseShortcut() {
    std::string type;
    std::string text;
    if (!doc_->GetAttribute("type", &type) || !doc_->GetNodeText(&text))
      return Fail("a shortcut lacks its type or path");
    base::string16* field;
    if (type == "SC_DEST_DESKTOP" || type == "SC_DEST_COMMON_DESKTOP")
      field = &out_->shortcut_desktop;
    else if (type == "SC_DEST_MENU" || type == "SC_DEST_COMMON_MENU")
      field = &out_->shortcut_menu;
    else if (type == "SC_DEST_QUICK_LAUNCH")
      field = &out_->shortcut_quick_launch;
    else
      return Fail("a shortcut has an unknown type");
    *field = base::UTF8ToUTF16(text);
    return true;
  }

  XmlDocument* doc_;
  InstallStatus* out_;
};

// Writes the element even when |files| is empty; each path becomes UTF-8 text.
bool WriteFileList(XmlDocument* doc,
                   const char* name,
                   const std::vector<base::FilePath>& files) {
  if (!doc->StartElement(name))
    return false;
  for (const base::FilePath& file : files) {
    if (!doc->StartElement("file") ||
        !doc->SetText(base::WideToUTF8(file.value())) || !doc->EndElement()) {
      return false;
    }
  }
  return doc->EndElement();
}

// Mirrors ParseRegistry: one key element per record, with its values nested inside and the clean
// level written as decimal text.
bool WriteRegistry(XmlDocument* doc,
                   const char* hive,
                   const RegistryKeyList& keys) {
  if (!doc->StartElement("registry") || !doc->SetAttribute("hive", hive))
    return false;
  for (const RegistryKeyRecord& key : keys) {
    if (!doc->StartElement("key") || !doc->SetAttribute("path", key.path) ||
        !doc->SetAttribute("clean", base::IntToString(key.clean_level))) {
      return false;
    }
    for (const RegistryValueRecord& value : key.values) {
      if (!doc->StartElement("value") ||
          !doc->SetAttribute("name", value.name) ||
          !doc->SetAttribute("type", value.type) ||
          !doc->SetText(value.data) || !doc->EndElement()) {
        return false;
      }
    }
    if (!doc->EndElement())
      return false;
  }
  return doc->EndElement();
}

// An empty path writes no element at all.
bool WriteShortcut(XmlDocument* doc,
                   const char* type,
                   const base::string16& path) {
  if (path.empty())
    return true;
  return doc->StartElement("shortcut") && doc->SetAttribute("type", type) &&
         doc->SetText(base::WideToUTF8(path)) && doc->EndElement();
}

// The log is only read from and written to absolute local file paths
// without parent references (the document loader would also take URLs).
bool IsUsableLogPath(const base::string16& path) {
  base::FilePath file_path(path);
  if (path.find(L"://") != base::string16::npos || !file_path.IsAbsolute() ||
      file_path.ReferencesParent()) {
    LOG(ERROR) << "Refusing the install log path " << path;
    return false;
  }
  return true;
}

}  // namespace

RegistryKeyRecord::RegistryKeyRecord() = default;
RegistryKeyRecord::RegistryKeyRecord(const RegistryKeyRecord& other) = default;
RegistryKeyRecord::~RegistryKeyRecord() = default;

InstallStatus::InstallStatus() = default;
InstallStatus::InstallStatus(const InstallStatus& other) = default;
InstallStatus& InstallStatus::operator=(const InstallStatus& other) = default;
InstallStatus::~InstallStatus() = default;

bool InstallLog::Load(InstallStatus* out, const base::string16& path) {
  // Only the lists are cleared, even before the path check. Scalar fields and shortcuts keep
  // whatever |out| held when the log leaves them out.
  out->files.clear();
  out->root_files.clear();
  out->hklm_keys.clear();
  out->hkcu_keys.clear();
  if (!IsUsableLogPath(path))
    return false;
  XmlDocument doc;
  if (!doc.Load(path)) {
    LOG(ERROR) << "Failed loading the install log " << path;
    return false;
  }
  return LogParser(&doc, out).Parse();
}

bool InstallLog::Serialize(const InstallStatus& status, std::string* text) {
  XmlDocument doc;
  // Chained with && so the first failing call stops the build. The element order matches what
  // LogParser expects. The shortcut types follow all_users, and the parser maps both variants back
  // to the same fields.
  bool built =
      doc.Create() && doc.StartElement("install_log") &&
      doc.SetAttribute("version", status.version) &&
      doc.SetAttribute("copy_only", BoolText(status.copy_only)) &&
      doc.SetAttribute("all_users", BoolText(status.all_users)) &&
      doc.SetAttribute("pinned", BoolText(status.pinned)) &&
      doc.SetAttribute("app_id", status.app_id) && doc.StartElement("path") &&
      doc.SetAttribute("subfolder", base::WideToUTF8(status.subfolder)) &&
      doc.SetText(base::WideToUTF8(status.path)) && doc.EndElement() &&
      WriteFileList(&doc, "files", status.files) &&
      (status.root_files.empty() ||
       WriteFileList(&doc, "root_files", status.root_files)) &&
      (status.hklm_keys.empty() ||
       WriteRegistry(&doc, kHklm, status.hklm_keys)) &&
      (status.hkcu_keys.empty() ||
       WriteRegistry(&doc, kHkcu, status.hkcu_keys)) &&
      WriteShortcut(&doc,
                    status.all_users ? "SC_DEST_COMMON_DESKTOP"
                                     : "SC_DEST_DESKTOP",
                    status.shortcut_desktop) &&
      WriteShortcut(&doc,
                    status.all_users ? "SC_DEST_COMMON_MENU" : "SC_DEST_MENU",
                    status.shortcut_menu) &&
      WriteShortcut(&doc, "SC_DEST_QUICK_LAUNCH",
                    status.shortcut_quick_launch) &&
      doc.EndElement();
  return built && doc.Serialize(text);
}

bool InstallLog::Save(const InstallStatus& status,
                      const base::string16& path,
                      DWORD* error) {
  // Reset first, so a failure before any write (a refused path or a failed build) reports
  // ERROR_SUCCESS rather than a stale error.
  g_save_error = ERROR_SUCCESS;
  if (error)
    *error = ERROR_SUCCESS;
  if (!IsUsableLogPath(path))
    return false;
  std::string text;
  if (!Serialize(status, &text)) {
    LOG(ERROR) << "Failed building the install log";
    return false;
  }
  // ImportantFileWriter writes a temporary file and then replaces |path| with it, so the old log
  // stays whole if any step fails.
  if (!base::ImportantFileWriter::WriteFileAtomicallyWithSteps(
          base::FilePath(path), text, kSaveSteps, nullptr)) {
    LOG(ERROR) << "Failed writing the install log " << path << " (error "
               << g_save_error << ")";
    if (error)
      *error = g_save_error;
    return false;
  }
  return true;
}

std::string GetRegistryTypeName(int type) {
  // For example, 4 gives "REG_DWORD", while 12 or -1 gives an empty string.
  if (type < 0 || type >= static_cast<int>(std::size(kRegistryTypeNames)))
    return std::string();
  return kRegistryTypeNames[type];
}

std::string EncodeRegistryData(int type, const void* data, DWORD size) {
  // Null data counts as zero bytes, so each case below reads nothing.
  if (!data)
    size = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Division drops an odd trailing byte, and the text stops at the first NUL: six bytes
      // holding 'a','b',NUL give "ab".
      size_t length = size / sizeof(wchar_t);
      base::string16 text(length, L'\0');
      if (length)
        memcpy(&text[0], bytes, length * sizeof(wchar_t));
      text.resize(wcsnlen(text.c_str(), length));
      return base::WideToUTF8(text);
    }
    case REG_BINARY: {
      std::string text;
      // Lower-case hex bytes joined by commas: {0x01, 0xAB} gives "01,ab".
      for (DWORD i = 0; i < size; ++i)
        base::StringAppendF(&text, i ? ",%.2x" : "%.2x", bytes[i]);
      return text;
    }
    case REG_DWORD: {
      DWORD value = 0;
      // Copies at most four bytes and leaves the rest zero, then prints eight hex digits: 255
      // gives "000000ff".
      memcpy(&value, bytes, size < sizeof(value) ? size : sizeof(value));
      return base::StringPrintf("%.8lx", static_cast<unsigned long>(value));
    }
    // Other types, such as REG_MULTI_SZ and REG_QWORD, record empty data.
    default:
      return std::string();
  }
}

void RecordRegistryValue(RegistryKeyList* keys,
                         const base::string16& key_path,
                         const base::string16& value_name,
                         const void* data,
                         int type,
                         DWORD size,
                         int clean_level) {
  // A type of -1 records nothing, not even the key.
  if (type == -1)
    return;
  std::string path = base::WideToUTF8(key_path);
  RegistryKeyRecord* key = nullptr;
  // Searches from the newest record and compares paths without case, so a value under "Software\X"
  // joins an existing "SOFTWARE\x" record, which keeps its first spelling.
  for (auto it = keys->rbegin(); it != keys->rend(); ++it) {
    if (base::FilePath::CompareEqualIgnoreCase(base::UTF8ToWide(it->path),
                                               key_path)) {
      key = &*it;
      break;
    }
  }
  if (key) {
    // The key keeps the highest clean level of its values: levels 1 and then 3 leave 3.
    if (clean_level > key->clean_level)
      key->clean_level = clean_level;
  } else {
    keys->push_back(RegistryKeyRecord());
    // Taken after push_back, because push_back may reallocate the vector.
    key = &keys->back();
    key->clean_level = clean_level;
    key->path = path;
  }
  RegistryValueRecord value;
  value.type = GetRegistryTypeName(type);
  value.name = base::WideToUTF8(value_name);
  value.data = EncodeRegistryData(type, data, size);
  // A value name seen before is appended again, not merged.
  key->values.push_back(value);
}

}  // namespace installer
}  // namespace brivo
