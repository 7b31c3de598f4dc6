/*
 * Implements a histogram that keeps an exact count for each distinct sample value in a SampleMap,
 * with one lock around every change to the samples and every copy of them. FactoryGet first asks
 * the statistics recorder for an existing histogram and otherwise registers a new one. TakeDelta
 * keeps a second map of what it has already handed out, so each call returns only what arrived
 * since the previous call. Text and HTML output share one ASCII writer that works from a locked
 * snapshot.
 */
#include "base/metrics/sparse_histogram.h"

#include <algorithm>
#include <utility>

#include "base/metrics/sample_map.h"
#include "base/metrics/statistics_recorder.h"
#include "base/pickle.h"
#include "base/strings/stringprintf.h"

namespace base {

// static
HistogramBase* SparseHistogram::FactoryGet(const std::string& name,
                                           int32_t flags) {
  // With the recorder inactive this finds nothing, so every call builds a new histogram.
  HistogramBase* found = StatisticsRecorder::FindHistogram(name);
  if (found)
    return found;
  SparseHistogram* histogram = new SparseHistogram(name);
  // The persistent flag is masked out, so it never ends up on this histogram whatever the caller
  // passes.
  histogram->SetFlags(flags & ~kIsPersistent);
  // Returns the histogram to use, which may be one registered earlier if this one is deleted as a
  // duplicate.
  return StatisticsRecorder::RegisterOrDeleteDuplicate(histogram);
}

// Both maps carry the hashed name as their id, so deltas and snapshots report the same id as the
// histogram.
SparseHistogram::SparseHistogram(const std::string& name)
    : HistogramBase(name),
      samples_(new SampleMap(HashMetricName(name))),
      logged_samples_(new SampleMap(samples_->id())) {}

SparseHistogram::~SparseHistogram() {}

uint64_t SparseHistogram::Id() const {
  return samples_->id();
}

HistogramType SparseHistogram::Type() const {
  return SPARSE_HISTOGRAM;
}

bool SparseHistogram::MatchesArguments(Sample expected_minimum,
                                       Sample expected_maximum,
                                       uint32_t expected_bucket_count) const {
  return false;
}

void SparseHistogram::AddCount(Sample value, int count) {
  // Zero and negative counts are ignored, so AddCount never lowers a value's count.
  if (count < 1)
    return;
  AutoLock auto_lock(lock_);
  samples_->Accumulate(value, count);
}

void SparseHistogram::AddSamples(const HistogramSamples& samples) {
  AutoLock auto_lock(lock_);
  samples_->Add(samples);
}

bool SparseHistogram::AddSamplesFromPickle(PickleIterator* iter) {
  AutoLock auto_lock(lock_);
  return samples_->AddFromPickle(iter);
}

int SparseHistogram::CheckConsistency(const HistogramSamples& samples) const {
  return NO_INCONSISTENCIES;
}

std::unique_ptr<SampleMap> SparseHistogram::SnapshotSampleMap() const {
  // The map is allocated before the lock is taken, so only the copy happens inside the locked
  // section.
  std::unique_ptr<SampleMap> snapshot(new SampleMap(samples_->id()));
  AutoLock auto_lock(lock_);
  snapshot->Add(*samples_);
  return snapshot;
}

std::unique_ptr<HistogramSamples> SparseHistogram::Snapshot() const {
  return SnapshotSampleMap();
}

std::unique_ptr<HistogramSamples> SparseHistogram::TakeDelta() {
  std::unique_ptr<SampleMap> delta(new SampleMap(samples_->id()));
  AutoLock auto_lock(lock_);
  // Current samples minus what was logged gives the delta; adding the delta to logged_samples_
  // brings it level with the current samples. After AddCount(3, 2), one TakeDelta and Add(4), the
  // next delta is only {4: 1}. All three steps run under one lock, so no add can slip between
  // them.
  delta->Add(*samples_);
  delta->Subtract(*logged_samples_);
  logged_samples_->Add(*delta);
  return std::move(delta);
}

void SparseHistogram::WriteHtml(std::string* output) const {
  output->append("<PRE>");
  WriteAscii("<br>", output);
  output->append("</PRE>");
}

void SparseHistogram::WriteText(std::string* output) const {
  WriteAscii("\n", output);
}

void SparseHistogram::WriteAscii(const char* newline,
                                 std::string* output) const {
  std::unique_ptr<SampleMap> snapshot = SnapshotSampleMap();
  const Count total = snapshot->TotalCount();
  WriteAsciiHeader(total, nullptr, output);
  output->append(newline);

  // First pass over the snapshot: the peak count scales the bars, and the last value in ascending
  // order sets the column width.
  Count peak = 0;
  Sample largest_value = 0;
  bool any = false;
  Sample value;
  Count count;
  for (auto it = snapshot->Iterator(); !it->Done(); it->Next()) {
    it->Get(&value, nullptr, &count);
    peak = std::max(peak, count);
    largest_value = value;  // Ascending order: the last one is the largest.
    any = true;
  }
  // With no samples, only the header line is written.
  if (!any)
    return;
  // With values 5 and 100 the width is 3 + 2 = 5, so "5" is followed by four spaces.
  const size_t print_width = FormatSample(largest_value).size() + 2;

  for (auto it = snapshot->Iterator(); !it->Done(); it->Next()) {
    it->Get(&value, nullptr, &count);
    const std::string text = FormatSample(value);
    output->append(text);
    if (text.size() < print_width)
      output->append(print_width - text.size(), ' ');
    WriteAsciiBucketGraph(count, peak, output);
    // A zero total prints 0.0% instead of dividing by zero.
    StringAppendF(output, " (%d = %3.1f%%)", count,
                  total ? 100.0 * count / total : 0.0);
    output->append(newline);
  }
}

bool SparseHistogram::WriteParameters(Pickle* pickle) const {
  // Only the name and flags are written; no bucket layout follows.
  return pickle->WriteString(histogram_name()) && pickle->WriteInt(flags());
}

void SparseHistogram::DescribeParameters(DictionaryValue* params) const {}

void SparseHistogram::DescribeBuckets(Count* count,
                                      int64_t* sum,
                                      ListValue* buckets) const {}

}  // namespace base
