/*
 * Implements the Stats handle. Each write takes the shared lock, then changes the dictionary the
 * handle points at, so all handles made from one sender serialize their writes on that one lock.
 * Time text and elapsed milliseconds are computed before the lock is taken, so the locked part
 * holds only the dictionary writes. AppendDictionary hands out handles to child dictionaries owned
 * by a list in the document, and these carry the same lock and start time.
 */
#include "desktop/launcher/installer/stats_sender/stats.h"

#include <utility>

#include "base/strings/stringprintf.h"
#include "base/synchronization/lock.h"
#include "base/values.h"

namespace brivo {
namespace installer {

Stats::Stats(base::DictionaryValue* dictionary,
             base::Lock* lock,
             base::TimeTicks start_time)
    : dictionary_(dictionary), lock_(lock), start_time_(start_time) {}

void Stats::SetString(base::StringPiece key, base::StringPiece value) {
  base::AutoLock hold(*lock_);
  dictionary_->SetString(key, value);
}

void Stats::SetInteger(base::StringPiece key, int value) {
  base::AutoLock hold(*lock_);
  dictionary_->SetInteger(key, value);
}

void Stats::SetBoolean(base::StringPiece key, bool value) {
  base::AutoLock hold(*lock_);
  dictionary_->SetBoolean(key, value);
}

void Stats::Remove(base::StringPiece key) {
  base::AutoLock hold(*lock_);
  dictionary_->Remove(key, nullptr);
}

void Stats::Increment(base::StringPiece key) {
  base::AutoLock hold(*lock_);
  // An absent key or a non-integer value counts as 0. Absent gives 1, a stored 4 gives 5, and a
  // stored string is replaced by the integer 1.
  int value = 0;
  if (!dictionary_->GetInteger(key, &value))
    value = 0;
  dictionary_->SetInteger(key, value + 1);
}

void Stats::RecordTime(base::StringPiece key) {
  std::string text = TimeText(base::Time::Now());
  base::AutoLock hold(*lock_);
  dictionary_->SetString(key, text);
}

void Stats::RecordTimeAndElapsed(base::StringPiece key) {
  std::string text = TimeText(base::Time::Now());
  // Milliseconds since the sender's start time, e.g. 1500 when the sender was built 1.5 s ago.
  int elapsed = static_cast<int>(
      (base::TimeTicks::Now() - start_time_).InMilliseconds());
  std::string prefix = key.as_string();
  base::AutoLock hold(*lock_);
  // Dotted keys nest, so "installer_start_time" gets a dictionary holding "time" and "elapsed".
  dictionary_->SetString(prefix + ".time", text);
  dictionary_->SetInteger(prefix + ".elapsed", elapsed);
}

Stats Stats::AppendDictionary(base::StringPiece list_key) {
  base::AutoLock hold(*lock_);
  base::ListValue* list = nullptr;
  // GetList fails both when the key is absent and when it holds another type; Set then replaces
  // it, and the second GetList fills |list|.
  if (!dictionary_->GetList(list_key, &list)) {
    dictionary_->Set(list_key, std::make_unique<base::ListValue>());
    dictionary_->GetList(list_key, &list);
  }
  auto entry = std::make_unique<base::DictionaryValue>();
  // The raw pointer is taken before the move empties |entry|. The list owns the dictionary, so the
  // returned handle is usable only while that entry stays in the document.
  base::DictionaryValue* raw = entry.get();
  list->Append(std::move(entry));
  return Stats(raw, lock_, start_time_);
}

std::unique_ptr<base::DictionaryValue> Stats::CopyDictionary() const {
  base::AutoLock hold(*lock_);
  // A deep copy taken under the lock gives callers a snapshot they can read without holding the
  // lock.
  return dictionary_->CreateDeepCopy();
}

// static
std::string Stats::TimeText(base::Time time) {
  base::Time::Exploded exploded;
  time.UTCExplode(&exploded);
  return base::StringPrintf("%02d-%02d-%02d %02d:%02d:%02d.%03d", exploded.year,
                            exploded.month, exploded.day_of_month,
                            exploded.hour, exploded.minute, exploded.second,
                            exploded.millisecond);
}

}  // namespace installer
}  // namespace brivo
