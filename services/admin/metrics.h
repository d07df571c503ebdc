#pragma once
// What a server counts for its operator, in the Prometheus text format.
// Metrics are made once, when the server starts, and live as long as their
// registry; updating one is a relaxed atomic operation on any thread.
// Labels are fixed sets declared with the family: a value that was not
// declared lands on the family's last value (declare a catch-all such as
// "other" there), so nothing a client sends can make the registry grow.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace skyduel::admin {

namespace detail {

// Counts that many threads add to are kept in a few slots, one cache line
// each, and summed when read: a request counter is hit by every network
// thread at once.
inline constexpr std::size_t kShards = 8;
// The slot of the calling thread, fixed for its life.
std::size_t ThisThreadsShard();

struct alignas(64) Slot {
  std::atomic<std::uint64_t> count{0};
  std::atomic<double> sum{0};
};

}  // namespace detail

class Counter {
 public:
  void Add(std::uint64_t n = 1) {
    slots_[detail::ThisThreadsShard()].count.fetch_add(n, std::memory_order_relaxed);
  }
  std::uint64_t Value() const;

 private:
  detail::Slot slots_[detail::kShards];
};

class Gauge {
 public:
  void Set(std::int64_t v) { value_.store(v, std::memory_order_relaxed); }
  void Add(std::int64_t d) { value_.fetch_add(d, std::memory_order_relaxed); }
  std::int64_t Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

// Counts observations into buckets with the given upper bounds (ascending;
// one more bucket takes everything above the last).
class Histogram {
 public:
  explicit Histogram(std::vector<double> bounds);
  void Observe(double value);

  struct Counts {
    std::vector<std::uint64_t> cumulative;  // one per bound, then the total
    double sum = 0;
  };
  Counts Read() const;
  const std::vector<double>& Bounds() const { return bounds_; }

 private:
  std::vector<double> bounds_;
  std::size_t stride_;  // buckets of one slot, rounded up to whole cache lines
  std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // slot * stride_ + bucket
  detail::Slot sums_[detail::kShards];
};

// Seconds from half a millisecond to ten seconds.
std::vector<double> LatencyBuckets();
// Powers of two from 1 to `largest`.
std::vector<double> SizeBuckets(double largest);

struct Label {
  std::string name;
  std::vector<std::string> values;
};

// One metric per combination of label values, all made at once.
template <class Metric>
class Family {
 public:
  template <class... Args>
  Family(std::vector<Label> labels, const Args&... args) : labels_(std::move(labels)) {
    std::size_t n = 1;
    for (const auto& l : labels_) n *= l.values.size();
    for (std::size_t i = 0; i < n; ++i) children_.emplace_back(args...);
  }

  // By the position of each value in its label's list.
  Metric& At(std::initializer_list<std::size_t> positions) {
    return children_[Index(positions.begin(), positions.size())];
  }
  // By the values themselves; one not declared is the label's last.
  Metric& With(std::initializer_list<std::string_view> values);

  const std::vector<Label>& Labels() const { return labels_; }
  std::size_t Size() const { return children_.size(); }
  const Metric& Child(std::size_t i) const { return children_[i]; }

 private:
  std::size_t Index(const std::size_t* positions, std::size_t count) const;

  std::vector<Label> labels_;
  std::deque<Metric> children_;  // a deque keeps atomics in place
};

class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Names are Prometheus names ([a-zA-Z_:][a-zA-Z0-9_:]*), each used once;
  // a wrong or repeated one is a programming error and aborts.
  Counter& AddCounter(std::string name, std::string help);
  Family<Counter>& AddCounters(std::string name, std::string help, std::vector<Label> labels);
  Gauge& AddGauge(std::string name, std::string help);
  Family<Gauge>& AddGauges(std::string name, std::string help, std::vector<Label> labels);
  Histogram& AddHistogram(std::string name, std::string help, std::vector<double> bounds);
  Family<Histogram>& AddHistograms(std::string name, std::string help, std::vector<double> bounds,
                                   std::vector<Label> labels);

  // A value read when the metrics are asked for, on the listener's thread:
  // `read` must be thread-safe and quick, and stay valid while the
  // registry is read.
  enum class Type { Counter, Gauge };
  void AddSampled(std::string name, std::string help, Type type, std::function<double()> read);

  // Every metric in the text exposition format, in the order they were added.
  std::string Exposition() const;

 private:
  struct Entry;
  void Add(std::string name, std::string help, const char* type, std::shared_ptr<void> owned,
           std::function<void(std::string&)> write);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace skyduel::admin
