// Prints what the built layers of the base library do with a few inputs.
#include <stdio.h>

#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/threading/platform_thread.h"
#include "base/threading/sequenced_worker_pool.h"
#include "base/threading/thread.h"
#include "base/values.h"
#include "base/win/windows_version.h"
#include "components/prefs/json_pref_store.h"
#include "crypto/secure_hash.h"

namespace {

// Pads each label to 44 columns, left-aligned, so all results line up in one column.
void Show(const char* what, const std::string& result) {
  printf("%-44s %s\n", what, result.c_str());
}

void ShowStrings() {
  printf("-- strings\n");
  // The middle byte 0xFF is not valid UTF-8, so the round trip shows what the conversion does with
  // an invalid byte between two valid ones.
  Show("UTF8ToUTF16 of 61 FF 62, back to UTF-8:", base::UTF16ToUTF8(base::UTF8ToUTF16("a\xff" "b")));
  // With true, a whitespace run that holds a line break is dropped rather than collapsed, so the
  // output shows how the run around the CR LF differs from the other runs.
  Show("CollapseWhitespaceASCII(\"  a \\r\\n b  \"):",
       "\"" + base::CollapseWhitespaceASCII("  a \r\n b  ", true) + "\"");
  // The empty piece between the two commas is dropped, and the space before b is trimmed.
  std::vector<std::string> pieces = base::SplitString(
      "a, b,,c", ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  Show("SplitString(\"a, b,,c\") non-empty, joined:", base::JoinString(pieces, "|"));
  // "$$" escapes a dollar sign, and only two replacements are given, so $3 has no value to take;
  // the nullptr means no offsets are wanted.
  Show("ReplaceStringPlaceholders(\"$1 $$2 $3\"):",
       "\"" + base::ReplaceStringPlaceholders("$1 $$2 $3", {"x", "y"}, nullptr) + "\"");
}

void ShowNumbers() {
  printf("-- numbers\n");
  int value = 0;
  // 2147483648 is one more than the largest int (2147483647), so the text is out of range; value
  // is printed whatever ok says.
  bool ok = base::StringToInt("2147483648", &value);
  Show("StringToInt(\"2147483648\"):", base::IntToString(value) + (ok ? " ok" : " out of range"));
  // These values cover a fraction with no exact binary form, a negative zero, a magnitude large
  // enough to risk exponent notation, and a whole number.
  for (double d : {0.1, -0.0, 1e21, 123.45, 1000000.0})
    Show("DoubleToString:", base::DoubleToString(d));
}

void ShowPaths() {
  printf("-- paths\n");
  // The name ends in two extensions, so Extension and ReplaceExtension show which part counts as
  // the extension.
  const base::FilePath path(L"C:\\Program Files\\Brivo\\brivo.tar.gz");
  Show("path:", path.AsUTF8Unsafe());
  Show("DirName:", path.DirName().AsUTF8Unsafe());
  Show("BaseName:", path.BaseName().AsUTF8Unsafe());
  Show("Extension:", base::FilePath(path.Extension()).AsUTF8Unsafe());
  Show("ReplaceExtension(\".7z\"):", path.ReplaceExtension(L".7z").AsUTF8Unsafe());
  // The middle component is ".." followed by a space.
  Show("ReferencesParent of a\\.. \\b:",
       base::FilePath(L"a\\.. \\b").ReferencesParent() ? "true" : "false");
}

void ShowSystem() {
  printf("-- system\n");
  const base::win::OSInfo* os = base::win::OSInfo::GetInstance();
  const base::win::OSInfo::VersionNumber number = os->version_number();
  Show("Windows version:", base::IntToString(number.major) + "." +
                               base::IntToString(number.minor) + "." +
                               base::IntToString(number.build));
  Show("command line:", base::UTF16ToUTF8(
      base::CommandLine::ForCurrentProcess()->GetCommandLineString()));
}

// Runs on the worker and writes through pointers into ShowThreads' locals, which stay alive
// because ShowThreads is blocked in run_loop.Run.
void ComputeOnWorker(int* result, base::PlatformThreadId* thread) {
  *result = 6 * 7;
  *thread = base::PlatformThread::CurrentId();
}

void ShowThreads() {
  printf("-- threads\n");
  base::Thread worker("Demo worker");
  if (!worker.Start()) {
    Show("starting a thread:", "failed");
    return;
  }
  int result = 0;
  base::PlatformThreadId worker_id = 0;
  base::RunLoop run_loop;
  // The reply is the run loop's quit closure, posted back to this thread, so Run returns only
  // after ComputeOnWorker has finished; this needs the MessageLoop created in main.
  worker.task_runner()->PostTaskAndReply(
      FROM_HERE, base::Bind(&ComputeOnWorker, &result, &worker_id),
      run_loop.QuitClosure());
  run_loop.Run();
  // Stop joins the thread before its id is printed.
  worker.Stop();
  Show("PostTaskAndReply to \"Demo worker\":",
       base::IntToString(result) + " computed on thread " +
           base::UintToString(worker_id) + ", reply on thread " +
           base::UintToString(base::PlatformThread::CurrentId()));
}

void ShowPrefs() {
  printf("-- preferences\n");
  base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir()) {
    Show("temporary folder:", "failed");
    return;
  }
  const base::FilePath path = dir.GetPath().AppendASCII("installer_prefs.json");
  // A single-thread pool; the store's file task runner comes from it.
  scoped_refptr<base::SequencedWorkerPool> pool =
      new base::SequencedWorkerPool(1, "PrefsTaskPool");
  {
    scoped_refptr<JsonPrefStore> store = new JsonPrefStore(
        path, JsonPrefStore::GetTaskRunnerForFile(path, pool.get()), nullptr);
    // The file does not exist yet in the fresh folder, so the store starts empty; the read result
    // is ignored.
    store->ReadPrefs();
    store->SetValue("installer.language",
                    std::unique_ptr<base::Value>(new base::StringValue("de")),
                    0);
    store->SetValue("installer.stream",
                    std::unique_ptr<base::Value>(new base::FundamentalValue(4)),
                    0);
    // The commit hands the write to the pool, and the file is read only after Shutdown.
    store->CommitPendingWrite();
  }
  pool->Shutdown();

  std::string text;
  base::ReadFileToString(path, &text);
  Show("written (atomically, on \"PrefsTaskPool\"):",
       base::CollapseWhitespaceASCII(text, true));

  scoped_refptr<JsonPrefStore> reread = new JsonPrefStore(
      path, JsonPrefStore::GetTaskRunnerForFile(path, pool.get()), nullptr);
  const base::Value* language = nullptr;
  std::string language_text;
  // The && chain stops at the first failure, so language is dereferenced only after GetValue has
  // set it.
  const bool read_back = reread->ReadPrefs() == PersistentPrefStore::PREF_READ_ERROR_NONE &&
                         reread->GetValue("installer.language", &language) &&
                         language->GetAsString(&language_text);
  Show("read back installer.language:", read_back ? language_text : "failed");

  std::unique_ptr<crypto::SecureHash> hash(
      crypto::SecureHash::Create(crypto::SecureHash::SHA256));
  hash->Update(text.data(), text.size());
  // 32 bytes is the SHA-256 digest size; HexEncode turns it into 64 hex characters.
  unsigned char digest[32];
  hash->Finish(digest, sizeof(digest));
  Show("SHA-256 of the file:", base::HexEncode(digest, sizeof(digest)));
}

}  // namespace

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  base::CommandLine::Init(argc, argv);
  // ShowThreads needs this loop on the main thread so that its RunLoop can run and receive the
  // reply.
  base::MessageLoop loop;
  ShowStrings();
  ShowNumbers();
  ShowPaths();
  ShowSystem();
  ShowThreads();
  ShowPrefs();
  return 0;
}
