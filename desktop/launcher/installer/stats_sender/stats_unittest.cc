/*
 * Tests for Stats, a handle that writes values under dotted keys into one shared
 * base::DictionaryValue and holds a shared base::Lock while it does. The fixture owns the
 * document, the lock and one Stats made with the current time as its start. Json() and
 * CopyDictionary() read the document back so each test can compare it with the JSON it expects.
 * Handles made by AppendDictionary or by copying write into the same document, and the last test
 * checks that concurrent increments through them are all kept.
 */
#include "desktop/launcher/installer/stats_sender/stats.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/json/json_writer.h"
#include "base/synchronization/lock.h"
#include "base/threading/simple_thread.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

class StatsTest : public testing::Test {
 protected:
  // Serialises the whole document under the same lock the Stats handles use, so it never reads a
  // half-made change; base::JSONWriter writes dictionary keys in sorted order, which the expected
  // strings depend on.
  std::string Json() {
    std::string json;
    base::AutoLock hold(lock_);
    EXPECT_TRUE(base::JSONWriter::Write(document_, &json));
    return json;
  }

  base::Lock lock_;
  base::DictionaryValue document_;
  // Declared after lock_ and document_ so that both exist before the handle is built from their
  // addresses.
  Stats stats_{&document_, &lock_, base::TimeTicks::Now()};
};

TEST_F(StatsTest, DottedKeysNestAndReplace) {
  // "os.name" and "os.version.major" make nested dictionaries; a second key under "os.version"
  // joins the one already there instead of replacing it.
  stats_.SetString("os.name", "windows");
  stats_.SetInteger("os.version.major", 6);
  stats_.SetInteger("os.version.minor", 1);
  stats_.SetString("note", "x");
  stats_.SetInteger("note", 3);  // Replaces the string.
  EXPECT_EQ(
      R"({"note":3,"os":{"name":"windows","version":{"major":6,"minor":1}}})",
      Json());
}

TEST_F(StatsTest, RemoveTakesOneValueAndIgnoresAbsentKeys) {
  stats_.SetString("failure_reason", "Fetcher error");
  stats_.SetInteger("os.version.major", 6);
  stats_.Remove("failure_reason");
  stats_.Remove("os.version.major");
  stats_.Remove("absent.key");
  // Removing a leaf leaves its now-empty parents in place, so "os" and "version" survive as {}.
  EXPECT_EQ(R"({"os":{"version":{}}})", Json());
}

TEST_F(StatsTest, IncrementStartsFromZeroForAbsentOrOtherTypes) {
  stats_.Increment("a.count");
  stats_.SetInteger("b", 41);
  stats_.Increment("b");
  stats_.SetString("c", "text");
  stats_.Increment("c");
  // "a.count" was absent and becomes 1, "b" goes from 41 to 42, and the string in "c" counts as 0,
  // so it becomes 1.
  EXPECT_EQ(R"({"a":{"count":1},"b":42,"c":1})", Json());
}

TEST_F(StatsTest, TimeTextIsUtcWithMilliseconds) {
  // base::Time::Exploded fields in order: year, month, day of week, day of month, hour, minute,
  // second, millisecond; the expected text pads each field, with 42 ms shown as "042".
  base::Time::Exploded exploded = {2016, 7, 5, 1, 9, 5, 3, 42};
  EXPECT_EQ("2016-07-01 09:05:03.042",
            Stats::TimeText(base::Time::FromUTCExploded(exploded)));
}

TEST_F(StatsTest, RecordsTimesAndElapsedFromTheStart) {
  const std::regex time_text(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
  // Starts five seconds in the past, so the recorded elapsed value is at least 5000 ms; the upper
  // bound leaves a minute for a slow run.
  Stats early(&document_, &lock_,
              base::TimeTicks::Now() - base::TimeDelta::FromSeconds(5));
  early.RecordTime("start_time");
  early.RecordTimeAndElapsed("ready");
  // Read through the fixture's handle rather than |early| to show that both write into the same
  // document.
  std::unique_ptr<base::DictionaryValue> copy = stats_.CopyDictionary();
  std::string start, ready;
  int elapsed = -1;
  ASSERT_TRUE(copy->GetString("start_time", &start));
  ASSERT_TRUE(copy->GetString("ready.time", &ready));
  ASSERT_TRUE(copy->GetInteger("ready.elapsed", &elapsed));
  EXPECT_TRUE(std::regex_match(start, time_text)) << start;
  EXPECT_TRUE(std::regex_match(ready, time_text)) << ready;
  EXPECT_GE(elapsed, 5000);
  EXPECT_LT(elapsed, 5000 + 60000);
}

TEST_F(StatsTest, AppendedDictionariesShareTheDocument) {
  // Appending to a key that holds a non-list turns it into a list.
  stats_.SetString("fetches", "not a list");  // Replaced by a list.
  Stats first = stats_.AppendDictionary("fetches");
  Stats second = stats_.AppendDictionary("fetches");
  first.SetInteger("try_number", 0);
  second.SetInteger("try_number", 1);
  // Appends to a list inside the second entry, not at the top level.
  Stats chunk = second.AppendDictionary("download_chunks");
  chunk.SetString("headers.Server", "test");
  EXPECT_EQ(R"({"fetches":[{"try_number":0},{"download_chunks":)"
            R"([{"headers":{"Server":"test"}}],"try_number":1}]})",
            Json());
}

// Read-modify-write under one lock: no increment is lost between threads
// writing through different handles.
TEST_F(StatsTest, ConcurrentWritersLoseNothing) {
  class Writer : public base::SimpleThread {
   public:
    // The handle is taken by value, so each thread holds its own Stats that points at the
    // fixture's document and lock.
    explicit Writer(Stats stats) : SimpleThread("stats writer"), stats_(stats) {}
    void Run() override {
      // Each thread appends its own entry first, so "entries" ends with one dictionary per thread.
      Stats entry = stats_.AppendDictionary("entries");
      for (int i = 0; i < 500; ++i) {
        // Eight threads each do 500 increments of this one key, so the expected total is 8 * 500 =
        // 4000 only if every read-modify-write happens under the lock.
        stats_.Increment("shared");
        entry.Increment("own");
      }
    }

   private:
    Stats stats_;
  };
  std::vector<std::unique_ptr<Writer>> writers;
  for (int i = 0; i < 8; ++i) {
    writers.push_back(std::make_unique<Writer>(stats_));
    ASSERT_TRUE(writers.back()->Start());
  }
  // Joins every thread before reading, so the copy sees all writes.
  for (auto& writer : writers)
    writer->Join();
  std::unique_ptr<base::DictionaryValue> copy = stats_.CopyDictionary();
  int shared = 0;
  ASSERT_TRUE(copy->GetInteger("shared", &shared));
  EXPECT_EQ(8 * 500, shared);
  const base::ListValue* entries = nullptr;
  ASSERT_TRUE(copy->GetList("entries", &entries));
  ASSERT_EQ(8u, entries->GetSize());
  for (size_t i = 0; i < entries->GetSize(); ++i) {
    const base::DictionaryValue* entry = nullptr;
    int own = 0;
    ASSERT_TRUE(entries->GetDictionary(i, &entry));
    ASSERT_TRUE(entry->GetInteger("own", &own));
    EXPECT_EQ(500, own);
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
