/*
 * Checks the category registry through TraceLog's static lookups. The built-in groups sit at fixed
 * offsets from "toplevel", a name maps to one enabled byte by its text, and lookups from several
 * threads agree. Every byte stays 0, so trace macros skip their arguments. The last test fills the
 * registry, after which any new name gets the exhausted slot, so tests that add names must run
 * before it.
 */
#include "base/trace_event/trace_log.h"

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "base/strings/stringprintf.h"
#include "base/trace_event/memory_dump_manager.h"
#include "base/trace_event/trace_event.h"
#include "gtest/gtest.h"

namespace base {
namespace trace_event {
namespace {

// The name the registry reports for the shared slot it hands out once it is full.
const char kExhaustedName[] =
    "tracing categories exhausted; must increase MAX_CATEGORY_GROUPS";

TEST(TraceLogTest, BuiltinGroupsComeFirst) {
  const unsigned char* toplevel = TraceLog::GetCategoryGroupEnabled("toplevel");
  EXPECT_STREQ("toplevel", TraceLog::GetCategoryGroupName(toplevel));
  // The enabled bytes form one array starting at "toplevel", so adding a built-in index to its
  // address reaches that group: offset 3 is "__metadata" and offset 2 is the exhausted slot.
  EXPECT_EQ(toplevel + TraceLog::kCategoryMetadata,
            TraceLog::GetCategoryGroupEnabled("__metadata"));
  EXPECT_STREQ(kExhaustedName,
               TraceLog::GetCategoryGroupName(
                   toplevel + TraceLog::kCategoryCategoriesExhausted));
}

TEST(TraceLogTest, SameNameGivesSameDisabledByte) {
  // A name in a buffer of its own: lookups compare text, not pointers.
  char name[] = "test.same_name";
  const unsigned char* first = TraceLog::GetCategoryGroupEnabled(name);
  const unsigned char* second =
      TraceLog::GetCategoryGroupEnabled("test.same_name");
  EXPECT_EQ(first, second);
  EXPECT_EQ(0, *first);
  // Overwriting the caller's buffer after registration shows the registry kept its own copy of the
  // name, not the caller's pointer.
  memcpy(name, "xxxx", 4);
  EXPECT_STREQ("test.same_name", TraceLog::GetCategoryGroupName(first));
  EXPECT_NE(first, TraceLog::GetCategoryGroupEnabled("test.other_name"));
}

TEST(TraceLogTest, ConcurrentLookupsAgree) {
  const int kThreads = 4;
  const int kNames = 8;
  std::vector<std::vector<const unsigned char*>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Every thread looks up the same eight names in the same order, so the first registration of a
    // name can race with lookups of it on other threads.
    threads.emplace_back([t, &results] {
      for (int n = 0; n < kNames; ++n) {
        results[t].push_back(TraceLog::GetCategoryGroupEnabled(
            StringPrintf("test.concurrent.%d", n).c_str()));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  // Whichever thread registered a name first, all threads must have received the same address for
  // it.
  for (int t = 1; t < kThreads; ++t)
    EXPECT_EQ(results[0], results[t]);
  for (int n = 0; n < kNames; ++n) {
    EXPECT_EQ(StringPrintf("test.concurrent.%d", n),
              TraceLog::GetCategoryGroupName(results[0][n]));
  }
}

int g_argument_evaluations = 0;
int CountEvaluation() {
  return ++g_argument_evaluations;
}

TEST(TraceLogTest, DisabledCallSitesDoNotEvaluateArguments) {
  {
    // The macros read the enabled byte before evaluating their arguments; with every byte 0,
    // CountEvaluation is never called and the counter stays 0.
    TRACE_EVENT1("toplevel", "Scoped", "arg", CountEvaluation());
    TRACE_EVENT_FLOW_BEGIN0("disabled-by-default-toplevel.flow", "Flow",
                            CountEvaluation());
    TRACE_EVENT_FLOW_END1("disabled-by-default-toplevel.flow", "Flow", 1,
                          "queue_duration", CountEvaluation());
  }
  EXPECT_EQ(0, g_argument_evaluations);

  bool enabled = true;
  // The macro overwrites the flag from the group's byte, so the true set above must come back
  // false.
  TRACE_EVENT_CATEGORY_GROUP_ENABLED("toplevel", &enabled);
  EXPECT_FALSE(enabled);
}

TEST(TraceLogTest, RegistersWithMemoryDumpManager) {
  TraceLog* trace_log = TraceLog::GetInstance();
  EXPECT_EQ(trace_log, TraceLog::GetInstance());
  EXPECT_TRUE(MemoryDumpManager::GetInstance()
                  ->IsDumpProviderRegisteredForTesting(trace_log));
  EXPECT_EQ(TraceLog::DISABLED, trace_log->mode());
  EXPECT_EQ(TraceLog::HashProcessId(static_cast<unsigned long>(
                trace_log->process_id())),
            trace_log->process_id_hash());
  // No event is stored.
  const TraceEventHandle handle =
      trace_log->AddTraceEventWithThreadIdAndTimestamp(
          'X', TraceLog::GetCategoryGroupEnabled("toplevel"), "Event", 0, 1,
          TimeTicks::Now(), 0);
  // A handle with chunk_seq 0 means no event was stored.
  EXPECT_EQ(0u, handle.chunk_seq);
}

// Fills the registry: keep it the last test of this file (other tests here
// register new names).
TEST(TraceLogTest, ZzTooManyGroupsShareTheExhaustedByte) {
  std::vector<const unsigned char*> registered;
  const unsigned char* exhausted = nullptr;
  // Runs kMaxCategoryGroups + 1 times, more than the registry can ever hold, so a lookup must
  // reach the exhausted slot however many names earlier tests already added.
  for (int i = 0; i <= TraceLog::kMaxCategoryGroups; ++i) {
    const std::string name = StringPrintf("test.exhaust.%d", i);
    const unsigned char* byte = TraceLog::GetCategoryGroupEnabled(name.c_str());
    EXPECT_EQ(0, *byte);
    if (strcmp(TraceLog::GetCategoryGroupName(byte), kExhaustedName) == 0) {
      exhausted = byte;
      break;
    }
    registered.push_back(byte);
  }
  ASSERT_NE(nullptr, exhausted);
  // At most 105 - 4 = 101 new groups fit after the four built-in slots.
  EXPECT_LE(registered.size(),
            static_cast<size_t>(TraceLog::kMaxCategoryGroups -
                                TraceLog::kNumBuiltinCategories));
  // Known groups keep their bytes; every further new name gets the shared one.
  EXPECT_EQ(registered.front(),
            TraceLog::GetCategoryGroupEnabled("test.exhaust.0"));
  // Once the registry is full, each further unknown name gets the same exhausted byte.
  EXPECT_EQ(exhausted, TraceLog::GetCategoryGroupEnabled("test.exhaust.more"));
  // The exhausted slot is the built-in group at offset 2 from "toplevel".
  EXPECT_EQ(TraceLog::GetCategoryGroupEnabled("toplevel") +
                TraceLog::kCategoryCategoriesExhausted,
            exhausted);
}

}  // namespace
}  // namespace trace_event
}  // namespace base
