// The interface of every histogram: a named counter of int32 samples that
// takes samples from any thread and renders, serialises and describes what
// it holds.

#ifndef BASE_METRICS_HISTOGRAM_BASE_H_
#define BASE_METRICS_HISTOGRAM_BASE_H_

#include <stdint.h>

#include <limits>
#include <memory>
#include <string>

#include "base/strings/string_piece.h"
#include "base/time/time.h"

namespace base {

class DictionaryValue;
class HistogramSamples;
class ListValue;
class Pickle;
class PickleIterator;

// Type codes returned by HistogramBase::Type.
enum HistogramType {
  HISTOGRAM = 0,  // Exponential buckets.
  LINEAR_HISTOGRAM = 1,
  BOOLEAN_HISTOGRAM = 2,
  CUSTOM_HISTOGRAM = 3,
  SPARSE_HISTOGRAM = 4,
};

// "HISTOGRAM", "LINEAR_HISTOGRAM", ...; "UNKNOWN" for any other code.
std::string HistogramTypeToString(int type);

// The first 8 bytes of the MD5 digest of |name|, read big-endian.
uint64_t HashMetricName(StringPiece name);

class HistogramBase {
 public:
  using Sample = int32_t;
  using Count = int32_t;

  static constexpr Sample kSampleTypeMax = std::numeric_limits<Sample>::max();

  enum Flags : int32_t {
    kNoFlags = 0,
    kUmaTargetedHistogramFlag = 0x1,
    // Always together with kUmaTargetedHistogramFlag.
    kUmaStabilityHistogramFlag = 0x3,
    // Never set: every factory clears it.
    kIsPersistent = 0x40,
    // Bucket ranges render as "%#x" instead of "%d".
    kHexRangePrintingFlag = 0x8000,
  };

  // Bits returned by CheckConsistency.
  enum Inconsistency : int {
    NO_INCONSISTENCIES = 0,
    RANGE_CHECKSUM_ERROR = 0x1,
    BUCKET_ORDER_ERROR = 0x2,
    COUNT_HIGH_ERROR = 0x4,
    COUNT_LOW_ERROR = 0x8,
  };

  explicit HistogramBase(const std::string& name);
  virtual ~HistogramBase();
  HistogramBase(const HistogramBase&) = delete;
  HistogramBase& operator=(const HistogramBase&) = delete;

  const std::string& histogram_name() const { return histogram_name_; }

  int32_t flags() const { return flags_; }
  void SetFlags(int32_t flags) { flags_ |= flags; }
  void ClearFlags(int32_t flags) { flags_ &= ~flags; }

  // HashMetricName of the name, kept in the samples' metadata.
  virtual uint64_t Id() const = 0;
  virtual HistogramType Type() const = 0;

  // True when declared minimum, declared maximum and bucket count all equal
  // the arguments.
  virtual bool MatchesArguments(Sample expected_minimum,
                                Sample expected_maximum,
                                uint32_t expected_bucket_count) const = 0;

  // AddCount(value, 1).
  virtual void Add(Sample value);
  // Counts below 1 are ignored.
  virtual void AddCount(Sample value, int count) = 0;
  virtual void AddSamples(const HistogramSamples& samples) = 0;
  // Adds a serialised sample set; false on a malformed pickle.
  virtual bool AddSamplesFromPickle(PickleIterator* iter) = 0;

  // Inconsistency bits for |samples| (a snapshot of this histogram).
  virtual int CheckConsistency(const HistogramSamples& samples) const = 0;

  // A copy of all counts.
  virtual std::unique_ptr<HistogramSamples> Snapshot() const = 0;
  // The samples added since the previous call (all of them the first time).
  virtual std::unique_ptr<HistogramSamples> TakeDelta() = 0;

  // The ASCII graph: in "<PRE>" with "<br>" line ends, or with "\n".
  virtual void WriteHtml(std::string* output) const = 0;
  virtual void WriteText(std::string* output) const = 0;

  // Writes the construction parameters.
  virtual bool WriteParameters(Pickle* pickle) const = 0;
  // Sets "type", "min", "max" and "bucket_count".
  virtual void DescribeParameters(DictionaryValue* params) const = 0;
  // Total count, sample sum and one {"low", "high", "count"} dictionary per
  // non-empty bucket.
  virtual void DescribeBuckets(Count* count,
                               int64_t* sum,
                               ListValue* buckets) const = 0;

  // Adds |time| in whole milliseconds (saturated to the Sample range).
  void AddTime(TimeDelta time);

 protected:
  // Appends the bar of an ASCII graph: |size| relative to |peak| as up to
  // 72 dashes, then "O", then blanks to 72 columns.
  static void WriteAsciiBucketGraph(double size,
                                    double peak,
                                    std::string* output);

  // Header "Histogram: <name> recorded <count> samples" plus the flags
  // other than kHexRangePrintingFlag, when set; |average| is written when
  // non-null and the count is not 0. No line end.
  void WriteAsciiHeader(Count count,
                        const double* average,
                        std::string* output) const;

  // |value| as "%d", or "%#x" with kHexRangePrintingFlag.
  std::string FormatSample(Sample value) const;

 private:
  const std::string histogram_name_;
  int32_t flags_;
};

}  // namespace base

#endif  // BASE_METRICS_HISTOGRAM_BASE_H_
