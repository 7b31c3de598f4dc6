/*
 * Turns each change a transaction makes to files, folders or the registry into a dictionary entry
 * tagged with a "kind", and turns such an entry back into a RecordedChange that can undo it, or
 * for set-aside files also commit it. The Record functions write entries through shared write
 * helpers, and FromRecord picks a reader by "kind". Each reader checks every field through an
 * EntryReader against the TransactionRecordPolicy and the version. A missing, malformed or
 * disallowed field, or an unknown kind, gives null. The undo classes log their failures. The file
 * undos run each path through MayTouch or IsReachedFrom again before acting on it.
 */
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

#include <shlwapi.h>

#include <utility>

#include "base/files/file_util.h"
#include "base/files/important_file_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "desktop/launcher/installer/service/transactions/transaction_recovery.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// Entry kinds.
const char kCreateFolder[] = "create_folder";
// These strings are stored in the records and compared by FromRecord, so an entry written under
// one name is read only while the same name is used here.
const char kDeleteFile[] = "delete_file";
const char kDeleteFiles[] = "delete_files";
const char kCopyFile[] = "copy_file";
const char kCopyFiles[] = "copy_files";
const char kMoveFile[] = "move_file";
const char kFileContents[] = "file_contents";
const char kChangeValue[] = "change_value";
const char kChangeValues[] = "change_values";
const char kCreateKey[] = "create_key";
const char kDeleteKey[] = "delete_key";

// Every entry starts with its "kind". FromRecord reads only that field to choose the reader, and
// an entry without it is read as null.
std::unique_ptr<base::DictionaryValue> NewEntry(const char* kind) {
  auto entry = std::make_unique<base::DictionaryValue>();
  entry->SetString("kind", kind);
  return entry;
}

// Empty data gives an empty string without calling HexEncode. Bytes reads an empty string back as
// no bytes, so empty data round-trips. For example, bytes {0x01, 0xAB} give "01AB".
std::string Hex(const void* bytes, size_t size) {
  return size ? base::HexEncode(bytes, size) : std::string();
}

// Any root other than HKEY_LOCAL_MACHINE is written as "HKCU". Hive reads back only these two
// names.
const char* HiveName(HKEY root) {
  return root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
}

// L"Software\\App" passes. L"\\Software", L"Software\\" and the empty string fail, and so does any
// text with an embedded NUL.
bool IsWellFormedKey(const base::string16& key_path) {
  return !key_path.empty() && key_path.front() != L'\\' &&
         key_path.back() != L'\\' &&
         key_path.find(L'\0') == base::string16::npos;
}

// Reads a record's fields, each checked as it is read.
class EntryReader {
 public:
  // Holds references only, so the entry, the policy and the version must outlive the reader. The
  // changes built from it keep the policy by reference, so the policy must also outlive them.
  EntryReader(const base::DictionaryValue& entry,
              const TransactionRecordPolicy& policy,
              const std::string& version)
      : entry_(entry), policy_(policy), version_(version) {}

  // Fails on a missing or non-string field, and on text with an embedded NUL, which a wide-string
  // Win32 call would cut short.
  bool Text(const char* name, base::string16* out) const {
    return entry_.GetString(name, out) &&
           out->find(L'\0') == base::string16::npos;
  }
  bool Flag(const char* name, bool* out) const {
    return entry_.GetBoolean(name, out);
  }
  // An absolute path the policy allows (an empty one only when
  // |may_be_empty|).
  bool Path(const char* name, base::FilePath* out,
            bool may_be_empty = false) const {
    // The text is stored in |out| before the checks, so |out| is set even when false is returned.
    base::string16 text;
    if (!Text(name, &text))
      return false;
    *out = base::FilePath(text);
    // An empty path never reaches the policy. It passes only when the caller allows it, as
    // ReadRecordedDeletion does for "parents_below".
    if (text.empty())
      return may_be_empty;
    return IsAllowedPath(*out);
  }
  // Relative paths and paths with a ".." component fail before the policy is asked. For example,
  // C:\App\..\Windows fails here whatever the policy says.
  bool IsAllowedPath(const base::FilePath& path) const {
    return path.IsAbsolute() && !path.ReferencesParent() &&
           policy_.AllowsFile(path);
  }
  // Reads from |from| rather than from the reader's own entry, so nested items such as key values
  // and file list items can use it. |out| is cleared first, and an empty string is accepted as no
  // bytes.
  bool Bytes(const base::DictionaryValue& from, const char* name,
             std::vector<BYTE>* out) const {
    std::string text;
    out->clear();
    return from.GetString(name, &text) &&
           (text.empty() || base::HexStringToBytes(text, out));
  }
  // Only the exact names "HKCU" and "HKLM" are accepted. On any other name |out| is left unchanged
  // and false is returned.
  bool Hive(HKEY* out) const {
    std::string hive;
    if (!entry_.GetString("hive", &hive))
      return false;
    if (hive == "HKCU")
      *out = HKEY_CURRENT_USER;
    else if (hive == "HKLM")
      *out = HKEY_LOCAL_MACHINE;
    else
      return false;
    return true;
  }
  // ReadKeyDeletion passes a null |value_name| to check a whole key. ReadRecordedValue passes the
  // value's name.
  bool AllowsRegistry(HKEY hive, const base::string16& key_path,
                      const base::string16* value_name) const {
    return IsWellFormedKey(key_path) &&
           policy_.AllowsRegistry(hive, key_path, value_name, version_);
  }
  bool AllowsKeyCreation(HKEY hive, const base::string16& key_path,
                         const base::string16& top) const {
    return IsWellFormedKey(key_path) &&
           policy_.AllowsKeyCreation(hive, key_path, top, version_);
  }
  // These accessors let the Read functions build a nested reader for a list item with the same
  // policy and version.
  const base::DictionaryValue& entry() const { return entry_; }
  const TransactionRecordPolicy& policy() const { return policy_; }
  const std::string& version() const { return version_; }

 private:
  const base::DictionaryValue& entry_;
  const TransactionRecordPolicy& policy_;
  const std::string& version_;
};

// Only ASCII digits count, and the text must not be empty. "0" and "007" both pass.
bool IsNumber(const base::string16& text) {
  return !text.empty() &&
         text.find_first_not_of(L"0123456789") == base::string16::npos;
}

// Whether |temporary| is a name the file deletion sets |path| aside under:
// "<path>.<seconds>.old", or "<path>.<seconds>.<n>.old" with n from 1.
bool IsSetAsideName(const base::FilePath& path,
                    const base::FilePath& temporary) {
  // For example, with path C:\a\f.dll, the name C:\a\f.dll.1700.old gives middle "1700" and
  // passes. C:\a\f.dll.1700.2.old gives "1700" and "2" and passes. C:\a\f.dll.1700.02.old fails
  // because the attempt number starts with '0'.
  const base::string16& name = temporary.value();
  const base::string16 stem = path.value() + L".";
  const base::string16 suffix = L".old";
  // The strict size check keeps the middle at least one character long, so C:\a\f.dll..old fails
  // here.
  if (name.size() <= stem.size() + suffix.size() ||
      !base::StartsWith(name, stem, base::CompareCase::SENSITIVE) ||
      !base::EndsWith(name, suffix, base::CompareCase::SENSITIVE)) {
    return false;
  }
  const base::string16 middle =
      name.substr(stem.size(), name.size() - stem.size() - suffix.size());
  // Only the first dot splits the middle. "1700.2.3" leaves the attempt "2.3", which IsNumber
  // rejects.
  const size_t dot = middle.find(L'.');
  if (dot == base::string16::npos)
    return IsNumber(middle);
  const base::string16 attempt = middle.substr(dot + 1);
  return IsNumber(middle.substr(0, dot)) && IsNumber(attempt) &&
         attempt.front() != L'0';
}

// Whether an undo may act on |path|; logs when it may not.
bool MayTouch(const TransactionRecordPolicy& policy,
              const base::FilePath& path) {
  // When the policy's link check fails, the caller skips that step. The failure is logged here, so
  // callers log nothing more.
  if (policy.LeadsWhereItSays(path))
    return true;
  LOG(ERROR) << "Not touching " << path.value()
             << ": a link or junction leads it elsewhere";
  return false;
}

// Deletes |key_path| of |root| when it holds no value and no sub-key.
LONG DeleteEmptyKey(HKEY root, const base::string16& key_path) {
  // The key is opened only to count its sub-keys and values. It is closed before RegDeleteKeyW,
  // which deletes by path. A missing key returns RegOpenKeyExW's error, and KeyCreation accepts
  // ERROR_FILE_NOT_FOUND as done.
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExW(root, key_path.c_str(), 0, KEY_QUERY_VALUE,
                                &key);
  if (result != ERROR_SUCCESS)
    return result;
  DWORD sub_keys = 0, values = 0;
  result = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys,
                              nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
  ::RegCloseKey(key);
  if (result != ERROR_SUCCESS)
    return result;
  if (sub_keys || values)
    return ERROR_DIR_NOT_EMPTY;
  return ::RegDeleteKeyW(root, key_path.c_str());
}

// Removal is tried in the order recorded, which is deepest first. Each folder removed there leaves
// its parent free to be empty.
class FolderCreation : public RecordedChange {
 public:
  // |folders|: the created folders, deepest first, below |ancestor|.
  FolderCreation(std::vector<base::FilePath> folders, base::FilePath ancestor)
      : folders_(std::move(folders)), ancestor_(std::move(ancestor)) {}
  // Removes the created folders that are empty, deepest first: a folder
  // that holds anything stays, and so do its parents.
  void Undo() override {
    // A folder already gone is skipped, and its parents are still tried.
    for (const base::FilePath& folder : folders_) {
      if (!base::DirectoryExists(folder))
        continue;
      // Below the folder that existed the run made plain folders only.
      if (!IsReachedFrom(ancestor_, folder)) {
        LOG(ERROR) << "Keeping folder " << folder.value()
                   << ": a link or junction leads it elsewhere";
        return;
      }
      // RemoveDirectoryW fails on a folder that is not empty. Returning, rather than going on,
      // keeps every parent as well, since none of them could be empty either.
      if (!::RemoveDirectoryW(folder.value().c_str())) {
        LOG(WARNING) << "Keeping folder " << folder.value() << " (error "
                     << ::GetLastError() << ")";
        return;
      }
    }
  }

 private:
  const std::vector<base::FilePath> folders_;
  const base::FilePath ancestor_;
};

// Files and folders set aside: undoing moves back those that were, newest
// first; the commit deletes them.
class FileDeletion : public RecordedChange {
 public:
  // One entry may hold many deletions, as delete_files does, and each one is undone or committed
  // on its own.
  FileDeletion(const TransactionRecordPolicy& policy,
               std::vector<RecordedDeletion> deletions)
      : policy_(policy), deletions_(std::move(deletions)) {}

  // The reverse of recorded order matters when a file was set aside before the folder holding it.
  // The folder is restored first, so the file's path exists again when its turn comes.
  void Undo() override {
    for (auto it = deletions_.rbegin(); it != deletions_.rend(); ++it)
      Undo(*it);
  }

  void Commit() override {
    for (const RecordedDeletion& deletion : deletions_)
      Commit(deletion);
  }

 private:
  void Undo(const RecordedDeletion& deletion) {
    const base::FilePath& path = deletion.path;
    const base::FilePath& temporary = deletion.temporary;
    // A missing temporary means there is nothing to restore, because it was already moved back or
    // deleted. A failed link check on either path leaves both as they are.
    if (!base::PathExists(temporary) || !MayTouch(policy_, temporary) ||
        !MayTouch(policy_, path)) {
      return;
    }
    // A folder is moved back without replacing, so a folder now at |path| makes the restore fail
    // and is logged. A file replaces whatever is at |path|.
    if (!::MoveFileExW(temporary.value().c_str(), path.value().c_str(),
                       deletion.is_folder ? 0 : MOVEFILE_REPLACE_EXISTING)) {
      LOG(ERROR) << "Could not restore " << path.value() << " from "
                 << temporary.value() << " (error " << ::GetLastError()
                 << ")";
      return;
    }
    // The read-only attribute is set again only when the deletion recorded it. If the attributes
    // cannot be read, the attribute is left as it is.
    const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
    if (deletion.read_only && attributes != INVALID_FILE_ATTRIBUTES)
      ::SetFileAttributesW(path.value().c_str(),
                           attributes | FILE_ATTRIBUTE_READONLY);
  }

  // A folder whose content is kept goes through RemoveDirectoryW, which removes it only when
  // empty. Files, and folders whose content is to go, are deleted through base::DeleteFile,
  // recursively for folders.
  void Commit(const RecordedDeletion& deletion) {
    const base::FilePath& temporary = deletion.temporary;
    if (!base::PathExists(temporary) || !MayTouch(policy_, temporary))
      return;
    const bool keeps_content = deletion.is_folder && !deletion.delete_content;
    const bool deleted =
        keeps_content ? ::RemoveDirectoryW(temporary.value().c_str()) != 0
                      : base::DeleteFile(temporary, deletion.is_folder);
    // When the folder kept under the temporary name is not empty, it is moved back to |path|
    // instead of staying under that name.
    if (!deleted) {
      LOG(ERROR) << "Could not delete " << temporary.value() << " (error "
                 << ::GetLastError() << ")";
      // A kept folder that is not empty goes back.
      if (keeps_content)
        Undo(deletion);
      return;
    }
    // An empty |parents_below| means no parent clean-up was asked for.
    if (deletion.parents_below.empty())
      return;
    // The walk goes up from the path's parent while the folder lies strictly below
    // |parents_below|. For example, path C:\P\a\b\f.txt with parents_below C:\P tries C:\P\a\b,
    // then C:\P\a, and never C:\P. It stops at the first folder that is not empty or fails the
    // link check.
    for (base::FilePath folder = deletion.path.DirName();
         deletion.parents_below.IsParent(folder); folder = folder.DirName()) {
      if (!MayTouch(policy_, folder) ||
          !::RemoveDirectoryW(folder.value().c_str()))
        return;
    }
  }

  const TransactionRecordPolicy& policy_;
  const std::vector<RecordedDeletion> deletions_;
};

// Copies to files that did not exist: undoing deletes whichever of them
// were made.
class FileCopy : public RecordedChange {
 public:
  // Destinations are deleted in reverse of recorded order. A destination that does not exist is
  // skipped, so undoing after a copy that stopped part way removes only what was made.
  FileCopy(const TransactionRecordPolicy& policy,
           std::vector<base::FilePath> destinations)
      : policy_(policy), destinations_(std::move(destinations)) {}
  void Undo() override {
    for (auto it = destinations_.rbegin(); it != destinations_.rend(); ++it) {
      if (base::PathExists(*it) && MayTouch(policy_, *it) &&
          !::DeleteFileW(it->value().c_str())) {
        LOG(ERROR) << "Could not remove " << it->value() << " (error "
                   << ::GetLastError() << ")";
      }
    }
  }

 private:
  const TransactionRecordPolicy& policy_;
  const std::vector<base::FilePath> destinations_;
};

// Undo moves the destination back over the source, replacing whatever is at the source, and may
// copy across volumes. Nothing happens when the destination no longer exists.
class FileMove : public RecordedChange {
 public:
  FileMove(const TransactionRecordPolicy& policy, base::FilePath source,
           base::FilePath destination)
      : policy_(policy),
        source_(std::move(source)),
        destination_(std::move(destination)) {}
  void Undo() override {
    if (base::PathExists(destination_) && MayTouch(policy_, destination_) &&
        MayTouch(policy_, source_) &&
        !::MoveFileExW(destination_.value().c_str(), source_.value().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      LOG(ERROR) << "Could not move " << destination_.value()
                 << " back (error " << ::GetLastError() << ")";
    }
  }

 private:
  const TransactionRecordPolicy& policy_;
  const base::FilePath source_;
  const base::FilePath destination_;
};

// Each saved file is handled alone. A file that did not exist before is deleted, and one that did
// exist is rewritten as a whole with its saved bytes through an atomic write.
class FileContents : public RecordedChange {
 public:
  FileContents(const TransactionRecordPolicy& policy,
               std::vector<RecordedContent> contents)
      : policy_(policy), contents_(std::move(contents)) {}
  void Undo() override {
    for (const RecordedContent& saved : contents_) {
      if (!MayTouch(policy_, saved.path))
        continue;
      if (!saved.existed) {
        base::DeleteFile(saved.path, false);
      } else if (!base::ImportantFileWriter::WriteFileAtomically(
                     saved.path, saved.content)) {
        LOG(ERROR) << "Could not restore " << saved.path.value();
      }
    }
  }

 private:
  const TransactionRecordPolicy& policy_;
  const std::vector<RecordedContent> contents_;
};

// Values changed in one hive: undoing puts each old value (or its absence)
// back, newest first.
class ValueChange : public RecordedChange {
 public:
  // All values of one entry share the hive |root|, and each value carries its own key path.
  ValueChange(HKEY root, std::vector<RecordedValue> values)
      : root_(root), values_(std::move(values)) {}
  void Undo() override {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
      Restore(*it);
  }

 private:
  // A key that cannot be opened is skipped silently, since there is then no value to restore in
  // it.
  void Restore(const RecordedValue& value) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root_, value.key_path.c_str(), 0, KEY_SET_VALUE,
                        &key) != ERROR_SUCCESS) {
      return;
    }
    // An old_type of -1 means the value did not exist, so undo deletes it. Any other old_type
    // rewrites the old data with that type. Empty data is passed as null with size 0.
    const LONG result =
        value.old_type == -1
            ? ::RegDeleteValueW(key, value.name.c_str())
            : ::RegSetValueExW(
                  key, value.name.c_str(), 0,
                  static_cast<DWORD>(value.old_type),
                  value.old_data.empty() ? nullptr : value.old_data.data(),
                  static_cast<DWORD>(value.old_data.size()));
    // ERROR_FILE_NOT_FOUND is not logged, because a value already gone is where undo wanted it.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
      LOG(ERROR) << "Could not restore the value " << value.name << " of "
                 << value.key_path << " (error " << result << ")";
    ::RegCloseKey(key);
  }

  const HKEY root_;
  const std::vector<RecordedValue> values_;
};

// The list ends with the top created key, so each deletion can leave the next key up empty.
class KeyCreation : public RecordedChange {
 public:
  // |keys|: the created keys, deepest first.
  KeyCreation(HKEY root, std::vector<base::string16> keys)
      : root_(root), keys_(std::move(keys)) {}
  // Deletes the created keys that hold no value and no sub-key (the run's
  // own values were undone before): one that holds anything else stays, and
  // so do its parents.
  void Undo() override {
    // Stops at the first key still holding something, or failing for another reason, so every key
    // above it stays as well.
    for (const base::string16& key : keys_) {
      const LONG result = DeleteEmptyKey(root_, key);
      if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        LOG(WARNING) << "Keeping key " << key << " (error " << result << ")";
        return;
      }
    }
  }

 private:
  const HKEY root_;
  const std::vector<base::string16> keys_;
};

class KeyDeletion : public RecordedChange {
 public:
  // Keys are recreated in recorded order, which must be parents first. RegCreateKeyExW would also
  // make a missing parent, but without that parent's saved security and values.
  KeyDeletion(HKEY root, std::vector<RecordedKey> keys)
      : root_(root), keys_(std::move(keys)) {}
  // Recreates the keys that are missing, parents first.
  void Undo() override {
    for (const RecordedKey& saved : keys_) {
      SECURITY_ATTRIBUTES attributes = {sizeof(attributes)};
      // The saved security descriptor is used only when it is not empty and is valid. Otherwise
      // the key gets the default security.
      if (!saved.security_descriptor.empty() &&
          ::IsValidSecurityDescriptor(const_cast<BYTE*>(
              saved.security_descriptor.data()))) {
        attributes.lpSecurityDescriptor =
            const_cast<BYTE*>(saved.security_descriptor.data());
      }
      HKEY key = nullptr;
      DWORD disposition = 0;
      const LONG result = ::RegCreateKeyExW(
          root_, saved.key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
          KEY_SET_VALUE, &attributes, &key, &disposition);
      // A key that cannot be created is logged and skipped, and the keys after it are still tried.
      if (result != ERROR_SUCCESS) {
        LOG(ERROR) << "Could not recreate " << saved.key_path << " (error "
                   << result << ")";
        continue;
      }
      // The saved values are written only into a key made just now. A key that exists again is
      // left exactly as it is.
      if (disposition == REG_CREATED_NEW_KEY) {
        for (const RecordedKey::Value& value : saved.values) {
          ::RegSetValueExW(key, value.name.c_str(), 0, value.type,
                           value.data.empty() ? nullptr : value.data.data(),
                           static_cast<DWORD>(value.data.size()));
        }
      }
      ::RegCloseKey(key);
    }
  }

 private:
  const HKEY root_;
  const std::vector<RecordedKey> keys_;
};

// The ancestor must be a strict parent of the path. The folder list runs from the path up to, but
// not including, the ancestor. For example, path C:\A\b\c with ancestor C:\A gives [C:\A\b\c,
// C:\A\b].
std::unique_ptr<RecordedChange> ReadFolderCreation(const EntryReader& reader) {
  base::FilePath path, ancestor;
  base::string16 ancestor_text;
  if (!reader.Path("path", &path) || !reader.Text("ancestor", &ancestor_text))
    return nullptr;
  ancestor = base::FilePath(ancestor_text);
  if (!ancestor.IsParent(path) ||
      !reader.policy().AllowsFolderCreation(path, ancestor)) {
    return nullptr;
  }
  std::vector<base::FilePath> folders;
  for (base::FilePath folder = path; folder != ancestor;
       folder = folder.DirName()) {
    folders.push_back(folder);
  }
  return std::make_unique<FolderCreation>(std::move(folders), ancestor);
}

// An empty list, or any item that is not an allowed path, rejects the whole entry.
std::unique_ptr<RecordedChange> ReadFileCopies(const EntryReader& reader) {
  const base::ListValue* list = nullptr;
  if (!reader.entry().GetList("destinations", &list) || list->empty())
    return nullptr;
  std::vector<base::FilePath> destinations;
  for (size_t i = 0; i < list->GetSize(); ++i) {
    base::string16 text;
    if (!list->GetString(i, &text) ||
        text.find(L'\0') != base::string16::npos ||
        !reader.IsAllowedPath(base::FilePath(text))) {
      return nullptr;
    }
    destinations.emplace_back(text);
  }
  return std::make_unique<FileCopy>(reader.policy(), std::move(destinations));
}

// One deletion, from |reader|'s entry or list item.
bool ReadRecordedDeletion(const EntryReader& reader,
                          RecordedDeletion* deletion) {
  // The final check ties "temporary" to "path". Only a temporary of the form IsSetAsideName
  // accepts is read, so an undo can only move back a name derived from the path itself.
  return reader.Path("path", &deletion->path) &&
         reader.Path("temporary", &deletion->temporary) &&
         reader.Path("parents_below", &deletion->parents_below, true) &&
         reader.Flag("folder", &deletion->is_folder) &&
         reader.Flag("read_only", &deletion->read_only) &&
         reader.Flag("delete_content", &deletion->delete_content) &&
         IsSetAsideName(deletion->path, deletion->temporary);
}

std::unique_ptr<RecordedChange> ReadFileDeletion(const EntryReader& reader) {
  RecordedDeletion deletion;
  if (!ReadRecordedDeletion(reader, &deletion))
    return nullptr;
  return std::make_unique<FileDeletion>(
      reader.policy(), std::vector<RecordedDeletion>{std::move(deletion)});
}

// The deletions vector is sized up front and filled by index. An empty list is rejected, and any
// bad item rejects the whole entry.
std::unique_ptr<RecordedChange> ReadFileDeletions(const EntryReader& reader) {
  const base::ListValue* list = nullptr;
  if (!reader.entry().GetList("files", &list) || list->empty())
    return nullptr;
  std::vector<RecordedDeletion> deletions(list->GetSize());
  for (size_t i = 0; i < list->GetSize(); ++i) {
    const base::DictionaryValue* item = nullptr;
    if (!list->GetDictionary(i, &item) ||
        !ReadRecordedDeletion(
            EntryReader(*item, reader.policy(), reader.version()),
            &deletions[i])) {
      return nullptr;
    }
  }
  return std::make_unique<FileDeletion>(reader.policy(), std::move(deletions));
}

// An empty list is accepted here, unlike the other list readers, and gives a change whose undo
// does nothing. The hex content is read as bytes and then kept as a byte string.
std::unique_ptr<RecordedChange> ReadFileContents(const EntryReader& reader) {
  const base::ListValue* files = nullptr;
  if (!reader.entry().GetList("files", &files))
    return nullptr;
  std::vector<RecordedContent> contents;
  for (size_t i = 0; i < files->GetSize(); ++i) {
    const base::DictionaryValue* file = nullptr;
    base::string16 path;
    RecordedContent saved;
    std::vector<BYTE> bytes;
    if (!files->GetDictionary(i, &file) || !file->GetString("path", &path) ||
        !file->GetBoolean("existed", &saved.existed) ||
        !reader.Bytes(*file, "content", &bytes)) {
      return nullptr;
    }
    saved.path = base::FilePath(path);
    if (!reader.IsAllowedPath(saved.path))
      return nullptr;
    saved.content.assign(bytes.begin(), bytes.end());
    contents.push_back(std::move(saved));
  }
  return std::make_unique<FileContents>(reader.policy(), std::move(contents));
}

// One value's old state, from |reader|'s entry or list item.
bool ReadRecordedValue(const EntryReader& reader,
                       HKEY hive,
                       RecordedValue* value) {
  // An old_type below -1 is rejected, since -1 is the only negative value Restore gives a meaning
  // to, namely an absent value.
  return reader.Text("key", &value->key_path) &&
         reader.Text("name", &value->name) &&
         reader.entry().GetInteger("old_type", &value->old_type) &&
         value->old_type >= -1 &&
         reader.Bytes(reader.entry(), "old_data", &value->old_data) &&
         reader.AllowsRegistry(hive, value->key_path, &value->name);
}

std::unique_ptr<RecordedChange> ReadValueChange(const EntryReader& reader) {
  HKEY hive = nullptr;
  RecordedValue value;
  if (!reader.Hive(&hive) || !ReadRecordedValue(reader, hive, &value))
    return nullptr;
  return std::make_unique<ValueChange>(hive,
                                       std::vector<RecordedValue>{value});
}

// The hive comes from the outer entry. Each list item supplies its own key, name, old_type and
// old_data, read through a nested reader.
std::unique_ptr<RecordedChange> ReadValueChanges(const EntryReader& reader) {
  HKEY hive = nullptr;
  const base::ListValue* list = nullptr;
  if (!reader.Hive(&hive) || !reader.entry().GetList("values", &list) ||
      list->empty()) {
    return nullptr;
  }
  std::vector<RecordedValue> values(list->GetSize());
  for (size_t i = 0; i < list->GetSize(); ++i) {
    const base::DictionaryValue* item = nullptr;
    if (!list->GetDictionary(i, &item) ||
        !ReadRecordedValue(EntryReader(*item, reader.policy(), reader.version()),
                           hive, &values[i])) {
      return nullptr;
    }
  }
  return std::make_unique<ValueChange>(hive, std::move(values));
}

// "top" must contain a backslash and must either equal "key" or be a prefix of it followed by a
// backslash. The prefix is compared ignoring ASCII case, as registry key names are.
std::unique_ptr<RecordedChange> ReadKeyCreation(const EntryReader& reader) {
  HKEY hive = nullptr;
  base::string16 key_path, top;
  if (!reader.Hive(&hive) || !reader.Text("key", &key_path) ||
      !reader.Text("top", &top) ||
      // Never a hive's first level.
      top.find(L'\\') == base::string16::npos ||
      (top != key_path &&
       !base::StartsWith(key_path, top + L"\\",
                         base::CompareCase::INSENSITIVE_ASCII)) ||
      !reader.AllowsKeyCreation(hive, key_path, top)) {
    return nullptr;
  }
  std::vector<base::string16> keys;
  // For example, key Software\A\B\C with top Software\A gives [Software\A\B\C, Software\A\B], and
  // then the top is appended. When the key equals the top, the loop adds nothing and the list is
  // just [top].
  for (base::string16 key = key_path; key.size() > top.size();
       key = key.substr(0, key.find_last_of(L'\\'))) {
    keys.push_back(key);
  }
  keys.push_back(top);
  return std::make_unique<KeyCreation>(hive, std::move(keys));
}

// An empty "keys" list is accepted. Each key's path is checked with the policy as a whole key,
// with no value name. A negative value type rejects the entry.
std::unique_ptr<RecordedChange> ReadKeyDeletion(const EntryReader& reader) {
  HKEY hive = nullptr;
  const base::ListValue* keys = nullptr;
  if (!reader.Hive(&hive) || !reader.entry().GetList("keys", &keys))
    return nullptr;
  std::vector<RecordedKey> saved_keys;
  for (size_t i = 0; i < keys->GetSize(); ++i) {
    const base::DictionaryValue* key = nullptr;
    const base::ListValue* values = nullptr;
    RecordedKey saved;
    if (!keys->GetDictionary(i, &key) ||
        !key->GetString("path", &saved.key_path) ||
        !reader.Bytes(*key, "security", &saved.security_descriptor) ||
        !key->GetList("values", &values) ||
        !reader.AllowsRegistry(hive, saved.key_path, nullptr)) {
      return nullptr;
    }
    for (size_t j = 0; j < values->GetSize(); ++j) {
      const base::DictionaryValue* value = nullptr;
      RecordedKey::Value saved_value;
      int type = 0;
      if (!values->GetDictionary(j, &value) ||
          !value->GetString("name", &saved_value.name) ||
          !value->GetInteger("type", &type) || type < 0 ||
          !reader.Bytes(*value, "data", &saved_value.data)) {
        return nullptr;
      }
      saved_value.type = static_cast<DWORD>(type);
      saved.values.push_back(std::move(saved_value));
    }
    saved_keys.push_back(std::move(saved));
  }
  return std::make_unique<KeyDeletion>(hive, std::move(saved_keys));
}

// One deletion, as ReadRecordedDeletion reads it.
void WriteRecordedDeletion(const RecordedDeletion& deletion,
                           base::DictionaryValue* to) {
  // These field names must match the ones ReadRecordedDeletion reads. If one is missing, the whole
  // entry is read as null.
  to->SetString("path", deletion.path.value());
  to->SetString("temporary", deletion.temporary.value());
  to->SetBoolean("folder", deletion.is_folder);
  to->SetBoolean("read_only", deletion.read_only);
  to->SetBoolean("delete_content", deletion.delete_content);
  to->SetString("parents_below", deletion.parents_below.value());
}

// One value's old state, as ReadRecordedValue reads it.
void WriteRecordedValue(const RecordedValue& value,
                        base::DictionaryValue* to) {
  to->SetString("key", value.key_path);
  to->SetString("name", value.name);
  to->SetInteger("old_type", value.old_type);
  to->SetString("old_data", Hex(value.old_data.data(), value.old_data.size()));
}

// A list of one dictionary per item of a shared entry, each written by
// |write|.
template <typename Item>
std::unique_ptr<base::ListValue> ItemList(
    const std::vector<Item>& items,
    void (*write)(const Item&, base::DictionaryValue*)) {
  // Items are appended in vector order, and the readers keep that order. FileDeletion and
  // ValueChange rely on it to undo newest first.
  auto list = std::make_unique<base::ListValue>();
  for (const Item& item : items) {
    auto dictionary = std::make_unique<base::DictionaryValue>();
    write(item, dictionary.get());
    list->Append(std::move(dictionary));
  }
  return list;
}

}  // namespace

// Defined out of line so that the implicit members are generated in this file only.
RecordedKey::RecordedKey() = default;
RecordedKey::RecordedKey(const RecordedKey& other) = default;
RecordedKey::~RecordedKey() = default;

// The reader accepts the entry only when |existing_ancestor| is a strict parent of |path| and the
// policy allows the creation.
std::unique_ptr<base::DictionaryValue> RecordFolderCreation(
    const base::FilePath& path,
    const base::FilePath& existing_ancestor) {
  auto entry = NewEntry(kCreateFolder);
  entry->SetString("path", path.value());
  entry->SetString("ancestor", existing_ancestor.value());
  return entry;
}

std::unique_ptr<base::DictionaryValue> RecordFileDeletion(
    const base::FilePath& path,
    const base::FilePath& temporary_path,
    bool is_folder,
    bool read_only,
    bool delete_content,
    const base::FilePath& remove_empty_parents_below) {
  auto entry = NewEntry(kDeleteFile);
  // The braces fill the RecordedDeletion fields in their declared order. Reordering those fields
  // would silently swap the values written here.
  WriteRecordedDeletion({path, temporary_path, is_folder, read_only,
                         delete_content, remove_empty_parents_below},
                        entry.get());
  return entry;
}

std::unique_ptr<base::DictionaryValue> RecordFileDeletions(
    const std::vector<RecordedDeletion>& deletions) {
  auto entry = NewEntry(kDeleteFiles);
  entry->Set("files", ItemList(deletions, &WriteRecordedDeletion));
  return entry;
}

// Written as a single "destination" string, which FromRecord reads inline rather than through
// ReadFileCopies.
std::unique_ptr<base::DictionaryValue> RecordFileCopy(
    const base::FilePath& destination) {
  auto entry = NewEntry(kCopyFile);
  entry->SetString("destination", destination.value());
  return entry;
}

std::unique_ptr<base::DictionaryValue> RecordFileCopies(
    const std::vector<base::FilePath>& destinations) {
  auto entry = NewEntry(kCopyFiles);
  auto list = std::make_unique<base::ListValue>();
  for (const base::FilePath& destination : destinations)
    list->AppendString(destination.value());
  entry->Set("destinations", std::move(list));
  return entry;
}

std::unique_ptr<base::DictionaryValue> RecordFileMove(
    const base::FilePath& source,
    const base::FilePath& destination) {
  auto entry = NewEntry(kMoveFile);
  entry->SetString("source", source.value());
  entry->SetString("destination", destination.value());
  return entry;
}

// The content is written as hex, so a file of n bytes takes 2n characters in the record.
std::unique_ptr<base::DictionaryValue> RecordFileContents(
    const std::vector<RecordedContent>& contents) {
  auto entry = NewEntry(kFileContents);
  auto files = std::make_unique<base::ListValue>();
  for (const RecordedContent& saved : contents) {
    auto file = std::make_unique<base::DictionaryValue>();
    file->SetString("path", saved.path.value());
    file->SetBoolean("existed", saved.existed);
    file->SetString("content", Hex(saved.content.data(), saved.content.size()));
    files->Append(std::move(file));
  }
  entry->Set("files", std::move(files));
  return entry;
}

// Pass an |old_type| of -1 when the value did not exist. Undo then deletes the value instead of
// writing |old_data|.
std::unique_ptr<base::DictionaryValue> RecordValueChange(
    HKEY root,
    const base::string16& key_path,
    const base::string16& value_name,
    int old_type,
    const std::vector<BYTE>& old_data) {
  auto entry = NewEntry(kChangeValue);
  entry->SetString("hive", HiveName(root));
  WriteRecordedValue({key_path, value_name, old_type, old_data}, entry.get());
  return entry;
}

std::unique_ptr<base::DictionaryValue> RecordValueChanges(
    HKEY root,
    const std::vector<RecordedValue>& values) {
  auto entry = NewEntry(kChangeValues);
  entry->SetString("hive", HiveName(root));
  entry->Set("values", ItemList(values, &WriteRecordedValue));
  return entry;
}

// For the reader to accept it, |top_created_key_path| must not be a hive's first level. It must
// also equal |key_path| or be one of its parent keys.
std::unique_ptr<base::DictionaryValue> RecordKeyCreation(
    HKEY root,
    const base::string16& key_path,
    const base::string16& top_created_key_path) {
  auto entry = NewEntry(kCreateKey);
  entry->SetString("hive", HiveName(root));
  entry->SetString("key", key_path);
  entry->SetString("top", top_created_key_path);
  return entry;
}

// Each key's values are written with their type as an int and their data as hex. ReadKeyDeletion
// reads them back under the same names.
std::unique_ptr<base::DictionaryValue> RecordKeyDeletion(
    HKEY root,
    const std::vector<RecordedKey>& keys) {
  auto entry = NewEntry(kDeleteKey);
  entry->SetString("hive", HiveName(root));
  auto list = std::make_unique<base::ListValue>();
  for (const RecordedKey& saved : keys) {
    auto key = std::make_unique<base::DictionaryValue>();
    key->SetString("path", saved.key_path);
    key->SetString("security", Hex(saved.security_descriptor.data(),
                                   saved.security_descriptor.size()));
    auto values = std::make_unique<base::ListValue>();
    for (const RecordedKey::Value& value : saved.values) {
      auto item = std::make_unique<base::DictionaryValue>();
      item->SetString("name", value.name);
      item->SetInteger("type", static_cast<int>(value.type));
      item->SetString("data", Hex(value.data.data(), value.data.size()));
      values->Append(std::move(item));
    }
    key->Set("values", std::move(values));
    list->Append(std::move(key));
  }
  entry->Set("keys", std::move(list));
  return entry;
}

// A missing "kind" leaves the kind empty, which matches no constant and gives null. Every null
// result means the entry was not accepted.
std::unique_ptr<RecordedChange> RecordedChange::FromRecord(
    const base::DictionaryValue& entry,
    const TransactionRecordPolicy& policy,
    const std::string& version) {
  const EntryReader reader(entry, policy, version);
  std::string kind;
  entry.GetString("kind", &kind);
  if (kind == kCreateFolder)
    return ReadFolderCreation(reader);
  if (kind == kDeleteFile)
    return ReadFileDeletion(reader);
  if (kind == kDeleteFiles)
    return ReadFileDeletions(reader);
  // A single copy is read inline as a one-item FileCopy, so its undo is the same as for
  // copy_files.
  if (kind == kCopyFile) {
    base::FilePath destination;
    return reader.Path("destination", &destination)
               ? std::make_unique<FileCopy>(
                     policy, std::vector<base::FilePath>{destination})
               : nullptr;
  }
  if (kind == kCopyFiles)
    return ReadFileCopies(reader);
  // Both paths must be absolute and allowed by the policy before a FileMove is built.
  if (kind == kMoveFile) {
    base::FilePath source, destination;
    return reader.Path("source", &source) &&
                   reader.Path("destination", &destination)
               ? std::make_unique<FileMove>(policy, source, destination)
               : nullptr;
  }
  if (kind == kFileContents)
    return ReadFileContents(reader);
  if (kind == kChangeValue)
    return ReadValueChange(reader);
  if (kind == kChangeValues)
    return ReadValueChanges(reader);
  if (kind == kCreateKey)
    return ReadKeyCreation(reader);
  if (kind == kDeleteKey)
    return ReadKeyDeletion(reader);
  // An unknown kind gives null, just as a malformed entry of a known kind does.
  return nullptr;
}

}  // namespace installer
}  // namespace brivo
