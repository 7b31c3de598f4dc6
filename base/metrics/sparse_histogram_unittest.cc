/*
 * Exercises the sparse histogram through the HistogramBase interface. The tests cover flag
 * masking, exact counts for extreme values, ignored non-positive counts, deltas, pickle round
 * trips and the written parameters. They also cover text and HTML rendering and counting under
 * concurrent adds. Because the recorder stores nothing, each FactoryGet call yields a separate
 * histogram that the test owns and deletes.
 */
#include "base/metrics/sparse_histogram.h"

#include <limits.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/metrics/histogram_samples.h"
#include "base/pickle.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Owning the result works only because FactoryGet returns a fresh, unregistered histogram here.
std::unique_ptr<HistogramBase> NewSparse(const std::string& name,
                                         int32_t flags = 0) {
  return std::unique_ptr<HistogramBase>(
      SparseHistogram::FactoryGet(name, flags));
}

TEST(SparseHistogramTest, CountsExactValues) {
  auto histogram = NewSparse("Sparse", 0x40 | 0x1);
  EXPECT_EQ(SPARSE_HISTOGRAM, histogram->Type());
  // 0x40 is dropped by FactoryGet, leaving 0x1.
  EXPECT_EQ(0x1, histogram->flags());
  EXPECT_EQ(HashMetricName("Sparse"), histogram->Id());
  EXPECT_FALSE(histogram->MatchesArguments(0, 0, 0));

  histogram->AddCount(-7, 2);
  histogram->Add(INT_MAX);
  histogram->AddCount(5, 0);
  // Both calls are ignored, so 5 stays at 0 and the redundant count is 2 + 1 = 3.
  histogram->AddCount(5, -1);
  std::unique_ptr<HistogramSamples> samples = histogram->Snapshot();
  EXPECT_EQ(2, samples->GetCount(-7));
  EXPECT_EQ(1, samples->GetCount(INT_MAX));
  EXPECT_EQ(0, samples->GetCount(5));
  EXPECT_EQ(3, samples->redundant_count());
  EXPECT_EQ(0, histogram->CheckConsistency(*samples));

  auto other = NewSparse("Sparse");
  // Same name, yet a distinct and empty histogram, since nothing was registered.
  EXPECT_NE(histogram.get(), other.get());
  EXPECT_EQ(0, other->Snapshot()->TotalCount());
}

TEST(SparseHistogramTest, TakeDeltaAndPickles) {
  auto histogram = NewSparse("Delta");
  histogram->AddCount(3, 2);
  EXPECT_EQ(2, histogram->TakeDelta()->GetCount(3));
  histogram->Add(4);
  std::unique_ptr<HistogramSamples> delta = histogram->TakeDelta();
  // The 2 counts of 3 were already taken by the first TakeDelta.
  EXPECT_EQ(0, delta->GetCount(3));
  EXPECT_EQ(1, delta->GetCount(4));
  EXPECT_EQ(4, delta->sum());

  Pickle pickle;
  ASSERT_TRUE(histogram->Snapshot()->Serialize(&pickle));
  auto copy = NewSparse("Copy");
  PickleIterator iter(pickle);
  ASSERT_TRUE(copy->AddSamplesFromPickle(&iter));
  // The copy receives the same snapshot twice, once pickled and once directly, so each count
  // doubles: 3 goes to 4 and 4 goes to 2.
  copy->AddSamples(*histogram->Snapshot());
  EXPECT_EQ(4, copy->Snapshot()->GetCount(3));
  EXPECT_EQ(2, copy->Snapshot()->GetCount(4));

  Pickle parameters;
  ASSERT_TRUE(copy->WriteParameters(&parameters));
  PickleIterator parameters_iter(parameters);
  std::string name;
  int flags;
  ASSERT_TRUE(parameters_iter.ReadString(&name));
  ASSERT_TRUE(parameters_iter.ReadInt(&flags));
  EXPECT_EQ("Copy", name);
  EXPECT_EQ(0, flags);
  // Nothing follows the name and flags.
  EXPECT_FALSE(parameters_iter.ReadInt(&flags));

  DictionaryValue description;
  copy->DescribeParameters(&description);
  EXPECT_TRUE(description.empty());
}

TEST(SparseHistogramTest, Text) {
  auto histogram = NewSparse("Text", 0x1);
  std::string empty;
  histogram->WriteText(&empty);
  EXPECT_EQ("Histogram: Text recorded 0 samples (flags = 0x1)\n", empty);

  histogram->AddCount(5, 3);
  histogram->Add(100);
  std::string text;
  histogram->WriteText(&text);
  // Values are padded to width 5, the length of "100" plus two. The peak count 3 draws 72 dashes,
  // and count 1 draws a third of that, padded with spaces to the same length.
  EXPECT_EQ(
      "Histogram: Text recorded 4 samples (flags = 0x1)\n"
      "5    " + std::string(72, '-') + "O (3 = 75.0%)\n"
      "100  " + std::string(24, '-') + "O" + std::string(48, ' ') +
      " (1 = 25.0%)\n",
      text);

  std::string html;
  histogram->WriteHtml(&html);
  // HTML wraps the same text in PRE tags and uses <br> as the line break.
  EXPECT_EQ(0u, html.find("<PRE>Histogram: Text recorded 4 samples "
                          "(flags = 0x1)<br>5    "));
  ASSERT_GE(html.size(), 10u);
  EXPECT_EQ("<br></PRE>", html.substr(html.size() - 10));
}

TEST(SparseHistogramTest, ConcurrentAddsAreAllCounted) {
  auto histogram = NewSparse("Concurrent");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads add 2000 values each, and the histogram's lock must keep all 8000 counts.
    threads.emplace_back([&histogram, t] {
      for (int i = 0; i < 2000; ++i)
        histogram->Add(i % 7 + t);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  std::unique_ptr<HistogramSamples> samples = histogram->Snapshot();
  EXPECT_EQ(8000, samples->TotalCount());
  EXPECT_EQ(8000, samples->redundant_count());
}

}  // namespace
}  // namespace base
