#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/sample_queue.h"

// Pairs the ADC values and DIN words of decoded blocks oldest with oldest: each DIN word goes
// with the next values_per_word ADC values (one sample in the packet tool, one two-channel frame
// in the gate tool), and what a block leaves unpaired waits here for the blocks that follow.
//
// Values left over from earlier blocks are older than the block's and pair first: queue with
// queue (a group just completed from the block may meet queued words), then each queue with the
// block's other side. Pairing goes on until one side runs dry, so at most one kind is left over
// (both only once the consumer is done); in a steady stream that queue soon empties, and the
// block then pairs with itself straight from the decode buffers. Only what is left after that is
// copied into the queues.
template <std::size_t values_per_word>
class PairingQueue {
  // Groups start on multiples of values_per_word in rings whose sizes are powers of two, so
  // with values_per_word a power of two no group runs over a ring's end: each is handed over
  // in one piece.
  static_assert(std::has_single_bit(values_per_word));

 public:
  // Room for initial_words DIN words and their ADC values before the queues first grow.
  explicit PairingQueue(std::size_t initial_words)
      : adc_(initial_words * values_per_word), din_(initial_words) {}

  bool empty() const { return adc_.empty() && din_.empty(); }
  std::size_t queuedAdc() const { return adc_.size(); }
  std::size_t queuedDin() const { return din_.size(); }

  // The groups of values_per_word ADC values that adc_count more values complete.
  std::size_t groupsCompletedBy(std::size_t adc_count) const {
    return (adc_.size() % values_per_word + adc_count) / values_per_word;
  }
  // Whether either side, once a block of adc_count values and din_count words is in the queues,
  // holds more than limit DIN words' worth.
  bool wouldExceed(std::size_t limit, std::size_t adc_count, std::size_t din_count) const {
    return (adc_.size() + adc_count) / values_per_word > limit || din_.size() + din_count > limit;
  }

  // Hands take(values, words, count) runs of count groups with their count words, in order,
  // while both sides hold one. take returns how many it took; fewer than count means it takes
  // no more, and the pairing ends there. What is not taken waits for the next block.
  template <typename Take>
  void pair(std::span<const double> adc, std::span<const std::uint32_t> din, Take&& take) {
    if constexpr (values_per_word > 1) {
      // A group the last block left incomplete takes its missing values from this one (a copy of
      // fewer than a group), so that the block's own groups start where its values do.
      const std::size_t missing = (values_per_word - adc_.size() % values_per_word) % values_per_word;
      const std::size_t moved = std::min(missing, adc.size());
      adc_.append(adc.first(moved));
      adc = adc.subspan(moved);
    }
    if (pairRuns(adc_, din_, take) && pairRuns(adc_, din, take) && pairRuns(adc, din_, take))
      pairRuns(adc, din, take);
    adc_.append(adc);
    din_.append(din);
  }

 private:
  template <typename T>
  static std::span<const T> frontOf(const SampleQueue<T>& queue) {
    return queue.frontRun();
  }
  template <typename T>
  static std::span<const T> frontOf(std::span<const T> block) {
    return block;
  }
  template <typename T>
  static void dropFront(SampleQueue<T>& queue, std::size_t count) {
    queue.popFront(count);
  }
  template <typename T>
  static void dropFront(std::span<const T>& block, std::size_t count) {
    block = block.subspan(count);
  }

  // Pairs the fronts of two sides, each a queue or a block, until one of them holds no whole
  // group or word (true) or take stops short (false).
  template <typename Values, typename Words, typename Take>
  static bool pairRuns(Values& values, Words& words, Take& take) {
    while (true) {
      const std::span<const double> group_values = frontOf(values);
      const std::span<const std::uint32_t> group_words = frontOf(words);
      const std::size_t count = std::min(group_values.size() / values_per_word, group_words.size());
      if (count == 0) return true;
      const std::size_t taken = take(group_values.data(), group_words.data(), count);
      dropFront(values, taken * values_per_word);
      dropFront(words, taken);
      if (taken < count) return false;
    }
  }

  SampleQueue<double> adc_;
  SampleQueue<std::uint32_t> din_;
};
