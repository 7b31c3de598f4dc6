#include "base/metrics/statistics_recorder.h"

namespace base {

// The registry (a lock and maps of histograms, callbacks and bucket
// boundaries) is created only when the recorder is set up, which this
// program never does; every operation answers as the inactive recorder.

// static
bool StatisticsRecorder::IsActive() {
  return false;
}

// static
HistogramBase* StatisticsRecorder::FindHistogram(StringPiece name) {
  return nullptr;
}

// static
HistogramBase* StatisticsRecorder::RegisterOrDeleteDuplicate(
    HistogramBase* histogram) {
  return histogram;
}

// static
const BucketBoundaries* StatisticsRecorder::RegisterOrDeleteDuplicateRanges(
    const BucketBoundaries* ranges) {
  return ranges;
}

// static
StatisticsRecorder::OnSampleCallback StatisticsRecorder::FindCallback(
    StringPiece name) {
  return OnSampleCallback();
}

}  // namespace base
