// A handle for writing values into the installer's statistics document.
//
// Handles are small and copyable. Every handle made from one
// StatsSender (directly or through AppendDictionary) shares the sender's lock
// and start time, so writers on any thread may use them at once, and every
// ".elapsed" value counts from the creation of the sender. Keys are dotted
// paths: "os.version.major" stores "major" in "version" in "os", creating the
// intermediate dictionaries.
//
//   Stats fetch = sender.GetStats().AppendDictionary("fetches");
//   fetch.RecordTime("start_time");
//   fetch.SetInteger("try_number", 1);

#ifndef DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_H_

#include <memory>
#include <string>

#include "base/strings/string_piece.h"
#include "base/time/time.h"

namespace base {
class DictionaryValue;
class Lock;
}  // namespace base

namespace brivo {
namespace installer {

class Stats {
 public:
  // |dictionary| and |lock| must outlive the handle and every handle made
  // from it.
  Stats(base::DictionaryValue* dictionary,
        base::Lock* lock,
        base::TimeTicks start_time);
  Stats(const Stats&) = default;
  Stats& operator=(const Stats&) = default;

  // Replace any value at |key|.
  void SetString(base::StringPiece key, base::StringPiece value);
  void SetInteger(base::StringPiece key, int value);
  void SetBoolean(base::StringPiece key, bool value);
  // Removes the value at |key|, if any.
  void Remove(base::StringPiece key);
  // Stores the integer at |key| plus 1 (1 when absent or not an integer).
  void Increment(base::StringPiece key);
  // Stores the current time text (see TimeText) at |key|.
  void RecordTime(base::StringPiece key);
  // Stores the time text at key + ".time" and the whole milliseconds since
  // the sender's start at key + ".elapsed".
  void RecordTimeAndElapsed(base::StringPiece key);
  // Appends a new empty dictionary to the list at |list_key| (which is
  // created, replacing a value of another type, when needed) and returns a
  // handle for it.
  Stats AppendDictionary(base::StringPiece list_key);

  // A copy of this handle's dictionary as it is now.
  std::unique_ptr<base::DictionaryValue> CopyDictionary() const;

  // |time| in UTC as "2016-07-01 09:05:03.042".
  static std::string TimeText(base::Time time);

 private:
  base::DictionaryValue* dictionary_;
  base::Lock* lock_;
  base::TimeTicks start_time_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_H_
