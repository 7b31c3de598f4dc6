/*
 * Collects log lines in a process-wide stack of string streams, one per open Scope, all guarded by
 * one lock. A Scope pushes its stream on construction and removes that same stream on destruction.
 * Once Install has set HandleLogMessage as the log handler, each line goes to the newest stream
 * and normal logging still goes on. AppendToFile drains a scope's stream into a file.
 */
#include "desktop/windows/crash_reporter/reporter/crash_logger.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/synchronization/lock.h"

namespace crash_reporter {

namespace {

// The one lock guards both the vector and the streams' contents, since log lines can come from any
// thread.
struct ScopeStack {
  base::Lock lock;
  std::vector<std::unique_ptr<std::ostringstream>> streams;
};

// Leaky, so it is never destroyed and log calls made during process exit still find the lock and
// the vector.
base::LazyInstance<ScopeStack>::Leaky g_scopes = LAZY_INSTANCE_INITIALIZER;

// Keeps the part after the last slash of either kind, so "a\\b/c.cc" gives "c.cc".
const char* BaseName(const char* file) {
  const char* name = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\')
      name = p + 1;
  }
  return name;
}

}  // namespace

CrashLogger::Scope::Scope() {
  ScopeStack& scopes = g_scopes.Get();
  base::AutoLock lock(scopes.lock);
  scopes.streams.push_back(std::make_unique<std::ostringstream>());
  stream_ = scopes.streams.back().get();
}

CrashLogger::Scope::~Scope() {
  ScopeStack& scopes = g_scopes.Get();
  base::AutoLock lock(scopes.lock);
  // Searched by pointer rather than popped, so scopes that end out of order still remove their own
  // stream.
  auto it = std::find_if(
      scopes.streams.begin(), scopes.streams.end(),
      [this](const std::unique_ptr<std::ostringstream>& s) {
        return s.get() == stream_;
      });
  if (it != scopes.streams.end())
    scopes.streams.erase(it);
}

std::string CrashLogger::Scope::captured() const {
  base::AutoLock lock(g_scopes.Get().lock);
  return stream_->str();
}

bool CrashLogger::Scope::AppendToFile(const base::FilePath& path) {
  std::string text;
  {
    base::AutoLock lock(g_scopes.Get().lock);
    text = stream_->str();
    // Emptied under the lock, so a second call writes only the lines logged since the first.
    stream_->str(std::string());
  }
  if (text.empty())
    return true;
  FILE* file = _wfopen(path.value().c_str(), L"a");
  if (!file)
    return false;
  bool ok = fputs("\nCrash Logger:\n", file) >= 0 &&
            fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && ok;
}

// static
bool CrashLogger::HandleLogMessage(int severity,
                                   const char* file,
                                   int line,
                                   size_t message_start,
                                   const std::string& str) {
  ScopeStack& scopes = g_scopes.Get();
  base::AutoLock lock(scopes.lock);
  if (scopes.streams.empty())
    return false;
  std::ostringstream& stream = *scopes.streams.back();
  // Writes "file:line:" and then the message without the logging prefix; a message_start at or
  // past the end adds empty text.
  stream << BaseName(file ? file : "") << ':' << line << ':'
         << (message_start < str.size() ? str.substr(message_start)
                                        : std::string());
  return false;
}

// static
void CrashLogger::Install() {
  logging::SetLogMessageHandler(&HandleLogMessage);
}

}  // namespace crash_reporter
