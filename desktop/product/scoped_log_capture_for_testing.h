// Test helper: collects the log lines written while it exists instead of
// writing them out.

#ifndef DESKTOP_PRODUCT_SCOPED_LOG_CAPTURE_FOR_TESTING_H_
#define DESKTOP_PRODUCT_SCOPED_LOG_CAPTURE_FOR_TESTING_H_

#include <string>
#include <vector>

#include "base/logging.h"

namespace brivo {

class ScopedLogCaptureForTesting {
 public:
  struct Line {
    int severity;
    std::string message;
  };

  // Points the shared static slot at this instance's lines before installing the handler, so the
  // first captured message already has somewhere to go.
  ScopedLogCaptureForTesting() {
    Lines() = &lines_;
    logging::SetLogMessageHandler(&Capture);
  }
  ScopedLogCaptureForTesting(const ScopedLogCaptureForTesting&) = delete;
  ScopedLogCaptureForTesting& operator=(const ScopedLogCaptureForTesting&) =
      delete;
  // Removes the handler before clearing the slot. Capture also returns false while the slot is
  // null, which lets logging go on as usual.
  ~ScopedLogCaptureForTesting() {
    logging::SetLogMessageHandler(nullptr);
    Lines() = nullptr;
  }

  const std::vector<Line>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }

  // Lines of |severity| or above.
  size_t CountAtLeast(int severity) const {
    size_t count = 0;
    for (const Line& line : lines_)
      count += line.severity >= severity;
    return count;
  }

  // Whether a line of |severity| or above contains |text|.
  bool Contains(int severity, const std::string& text) const {
    for (const Line& line : lines_) {
      if (line.severity >= severity &&
          line.message.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

 private:
  // A plain function-pointer handler has no object, so the target vector is reached through this
  // function-local static. It is shared by every instance, and the latest constructor wins.
  static std::vector<Line>*& Lines() {
    static std::vector<Line>* lines = nullptr;
    return lines;
  }

  static bool Capture(int severity,
                      const char* file,
                      int line,
                      size_t message_start,
                      const std::string& str) {
    if (!Lines())
      return false;
    // Drops everything before |message_start| and one trailing newline, so a formatted line ending
    // in "disk full\n" is stored as "disk full".
    std::string message = str.substr(message_start);
    if (!message.empty() && message.back() == '\n')
      message.pop_back();
    Lines()->push_back({severity, message});
    // Returning true tells the logging code the message was handled, so it is not written out.
    return true;
  }

  std::vector<Line> lines_;
};

}  // namespace brivo

#endif  // DESKTOP_PRODUCT_SCOPED_LOG_CAPTURE_FOR_TESTING_H_
