/*
 * Shared parts behind every histogram: type names, the 64-bit id hashed from a metric name, the
 * flag set, and the helpers that concrete histograms use to take time samples and render ASCII
 * output. Add and AddTime both end in the subclass's AddCount, so clamping and counting stay in
 * one place.
 */
#include "base/metrics/histogram_base.h"

#include "base/hash/md5.h"
#include "base/strings/stringprintf.h"

namespace base {

std::string HistogramTypeToString(int type) {
  switch (type) {
    case HISTOGRAM:
      return "HISTOGRAM";
    case LINEAR_HISTOGRAM:
      return "LINEAR_HISTOGRAM";
    case BOOLEAN_HISTOGRAM:
      return "BOOLEAN_HISTOGRAM";
    case CUSTOM_HISTOGRAM:
      return "CUSTOM_HISTOGRAM";
    case SPARSE_HISTOGRAM:
      return "SPARSE_HISTOGRAM";
  }
  // Codes outside the enum, such as 5 or -1, fall through to here.
  return "UNKNOWN";
}

uint64_t HashMetricName(StringPiece name) {
  MD5Digest digest;
  MD5Sum(name.data(), name.size(), &digest);
  uint64_t hash = 0;
  // Packs the first eight digest bytes most significant first, so bytes 01 02 ... 08 give
  // 0x0102030405060708.
  for (int i = 0; i < 8; ++i)
    hash = (hash << 8) | digest.a[i];
  return hash;
}

HistogramBase::HistogramBase(const std::string& name)
    : histogram_name_(name), flags_(kNoFlags) {}

HistogramBase::~HistogramBase() {}

void HistogramBase::Add(Sample value) {
  AddCount(value, 1);
}

void HistogramBase::AddTime(TimeDelta time) {
  const int64_t ms = time.InMilliseconds();
  Sample value;
  // Saturates instead of truncating. An hour gives 3600000, while TimeDelta::Max() gives
  // INT32_MAX.
  if (ms > kSampleTypeMax)
    value = kSampleTypeMax;
  else if (ms < std::numeric_limits<Sample>::min())
    value = std::numeric_limits<Sample>::min();
  else
    value = static_cast<Sample>(ms);
  Add(value);
}

// static
void HistogramBase::WriteAsciiBucketGraph(double size,
                                          double peak,
                                          std::string* output) {
  const int kLineLength = 72;
  int x_count = 0;
  // Rounds to the nearest column. Size 1 with peak 5 gives int(14.4 + 0.5) = 14 dashes, then "O"
  // and 58 blanks. A zero peak leaves no dashes and 72 blanks after the "O".
  if (peak > 0)
    x_count = static_cast<int>(kLineLength * size / peak + 0.5);
  if (x_count < 0)
    x_count = 0;
  if (x_count > kLineLength)
    x_count = kLineLength;
  output->append(x_count, '-');
  output->append(1, 'O');
  output->append(kLineLength - x_count, ' ');
}

void HistogramBase::WriteAsciiHeader(Count count,
                                     const double* average,
                                     std::string* output) const {
  StringAppendF(output, "Histogram: %s recorded %d samples",
                histogram_name_.c_str(), count);
  if (average && count != 0)
    StringAppendF(output, ", average = %.1f", *average);
  // The hex flag only changes how labels print, so it is kept out of the header.
  const int32_t shown_flags = flags_ & ~kHexRangePrintingFlag;
  if (shown_flags != 0)
    StringAppendF(output, " (flags = 0x%x)", shown_flags);
}

std::string HistogramBase::FormatSample(Sample value) const {
  // With the flag, 3 prints as "0x3".
  if (flags_ & kHexRangePrintingFlag)
    return StringPrintf("%#x", value);
  return StringPrintf("%d", value);
}

}  // namespace base
