/*
 * Confirms that the inactive recorder neither finds nor stores anything: a registered histogram
 * comes back as given and stays unfindable, a boundary set comes back as given, and no sample
 * callback exists.
 */
#include "base/metrics/statistics_recorder.h"

#include <memory>

#include "base/metrics/bucket_boundaries.h"
#include "base/metrics/histogram.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(StatisticsRecorderTest, InactiveRecorderStoresNothing) {
  EXPECT_FALSE(StatisticsRecorder::IsActive());

  std::unique_ptr<HistogramBase> histogram(
      Histogram::FactoryGet("Recorder.Test", 1, 100, 10, 0));
  EXPECT_EQ(nullptr, StatisticsRecorder::FindHistogram("Recorder.Test"));
  // Registration leaves ownership with the caller, which the unique_ptr relies on.
  EXPECT_EQ(histogram.get(),
            StatisticsRecorder::RegisterOrDeleteDuplicate(histogram.get()));
  EXPECT_EQ(nullptr, StatisticsRecorder::FindHistogram("Recorder.Test"));

  BucketBoundaries ranges(3);
  EXPECT_EQ(&ranges,
            StatisticsRecorder::RegisterOrDeleteDuplicateRanges(&ranges));
  EXPECT_TRUE(StatisticsRecorder::FindCallback("Recorder.Test").is_null());
}

}  // namespace
}  // namespace base
