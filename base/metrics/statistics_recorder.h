// The process-wide registry that histogram factories consult. Nothing in
// this program sets it up, so it stays inactive: it finds nothing, stores
// nothing and hands every offered histogram and bucket-boundary set back.

#ifndef BASE_METRICS_STATISTICS_RECORDER_H_
#define BASE_METRICS_STATISTICS_RECORDER_H_

#include <string>

#include "base/callback.h"
#include "base/metrics/histogram_base.h"
#include "base/strings/string_piece.h"

namespace base {

class BucketBoundaries;

class StatisticsRecorder {
 public:
  using OnSampleCallback = Callback<void(HistogramBase::Sample)>;

  StatisticsRecorder() = delete;

  static bool IsActive();

  // The registered histogram of that name; null while inactive.
  static HistogramBase* FindHistogram(StringPiece name);

  // Registers |histogram| or returns the one already registered under its
  // name (deleting |histogram|). While inactive: |histogram| itself, not
  // stored.
  static HistogramBase* RegisterOrDeleteDuplicate(HistogramBase* histogram);

  // As above for a bucket-boundary set, matched by checksum and values.
  static const BucketBoundaries* RegisterOrDeleteDuplicateRanges(
      const BucketBoundaries* ranges);

  // The sample callback set for that name; a null callback while inactive.
  static OnSampleCallback FindCallback(StringPiece name);
};

}  // namespace base

#endif  // BASE_METRICS_STATISTICS_RECORDER_H_
