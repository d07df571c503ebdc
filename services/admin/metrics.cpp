/*
 * Keeps a server's metrics and writes them in the Prometheus text format. The registry holds an
 * entry for each name, with the metric it owns and a closure that writes its samples; Exposition
 * runs the closures in the order of adding, under the lock that Add takes too. Histogram
 * observations go to a shard picked by thread, without that lock, and reading adds the shards up.
 * A family numbers its children by their label values, and the writer turns that number back into
 * labels. Wrong names or labels abort the process.
 */
#include "services/admin/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace skyduel::admin {
namespace {

// Used for metric and label names alike. A digit may not come first: "a9" passes, "9a" does not.
bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// For mistakes in the program's own registrations, which no caller could handle at run time. The
// length is passed to printf because a string_view need not end in a null.
[[noreturn]] void Misuse(const char* what, std::string_view name) {
  std::fprintf(stderr, "metrics: %s: %.*s\n", what, static_cast<int>(name.size()), name.data());
  std::abort();
}

std::string Number(double v) {
  // Infinity and NaN are spelled as the format wants them; snprintf would write "inf" and "nan".
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (std::isnan(v)) return "NaN";
  // Whole numbers are written in full: 1234567890 would come out of %.9g as 1.23456789e+09. The
  // bound keeps the cast well inside long long.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Label values and help texts are ours, but escaped all the same.
std::string Escaped(std::string_view text, bool quotes) {
  std::string out;
  for (char c : text) {
    // One pass over the characters, so the backslashes added here are not escaped again. Quotes
    // matter only in label values, which stand between quotes; help texts do not.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"' && quotes)
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

// {a="x",b="y"} of child `index`, with `extra` (le="...") last.
std::string LabelText(const std::vector<Label>& labels, std::size_t index,
                      const std::string& extra = {}) {
  if (labels.empty() && extra.empty()) return "";
  // Undoes Family::Index: the last label varies fastest, so it is taken off first. With labels of
  // 2 and 3 values, index 5 gives 5 % 3 = 2 for the second, then 5 / 3 = 1 for the first.
  std::vector<std::size_t> positions(labels.size());
  for (std::size_t i = labels.size(); i-- > 0;) {
    positions[i] = index % labels[i].values.size();
    index /= labels[i].values.size();
  }
  std::string out = "{";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ',';
    out += labels[i].name + "=\"" + Escaped(labels[i].values[positions[i]], true) + "\"";
  }
  if (!extra.empty()) out += (labels.empty() ? "" : ",") + extra;
  return out + "}";
}

void WriteHistogram(std::string& out, const std::string& name, const Histogram& h,
                    const std::vector<Label>& labels, std::size_t index) {
  // Read once, so that the bucket lines and the count agree even while other threads observe.
  const auto counts = h.Read();
  const auto& bounds = h.Bounds();
  // One round more than there are bounds: the last is the +Inf bucket, whose cumulative value is
  // also the count.
  for (std::size_t b = 0; b <= bounds.size(); ++b) {
    const std::string le =
        "le=\"" + (b < bounds.size() ? Number(bounds[b]) : std::string("+Inf")) + "\"";
    out += name + "_bucket" + LabelText(labels, index, le) + " " +
           std::to_string(counts.cumulative[b]) + "\n";
  }
  out += name + "_sum" + LabelText(labels, index) + " " + Number(counts.sum) + "\n";
  out += name + "_count" + LabelText(labels, index) + " " +
         std::to_string(counts.cumulative.back()) + "\n";
}

}  // namespace

std::size_t detail::ThisThreadsShard() {
  static std::atomic<std::size_t> next{0};
  // Threads are numbered as they first come here and keep their shard for life. Beyond kShards
  // threads, shards are shared, so the slots still have to be atomic.
  thread_local const std::size_t shard = next.fetch_add(1) % kShards;
  return shard;
}

// Adds the slots without stopping the writers, so an increment made meanwhile may or may not be
// included.
std::uint64_t Counter::Value() const {
  std::uint64_t total = 0;
  for (const auto& s : slots_) total += s.count.load(std::memory_order_relaxed);
  return total;
}

Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)) {
  // Observe's binary search needs the bounds in order, whatever order the caller gave.
  std::sort(bounds_.begin(), bounds_.end());
  constexpr std::size_t kPerLine = 64 / sizeof(std::uint64_t);
  // One slot per bound and one for +Inf, rounded up to a multiple of 64 bytes so that shards
  // mostly keep off each other's cache lines. With 14 bounds: 15 slots, (15 + 7) / 8 * 8 = 16.
  stride_ = (bounds_.size() + 1 + kPerLine - 1) / kPerLine * kPerLine;
  buckets_ = std::make_unique<std::atomic<std::uint64_t>[]>(stride_ * detail::kShards);
  for (std::size_t i = 0; i < stride_ * detail::kShards; ++i) buckets_[i] = 0;
}

void Histogram::Observe(double value) {
  // Finds the first bound not below the value, as `le` includes the bound itself. With bounds 1,
  // 2, 4 a value of 2 goes to slot 1, 3 to slot 2, and 5 to slot 3, the +Inf one.
  const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
  const std::size_t shard = detail::ThisThreadsShard();
  buckets_[shard * stride_ + static_cast<std::size_t>(at)].fetch_add(1, std::memory_order_relaxed);
  sums_[shard].sum.fetch_add(value, std::memory_order_relaxed);
}

Histogram::Counts Histogram::Read() const {
  Counts c;
  // Never reset between buckets, which makes the result cumulative: slots holding 2, 0, 3 read as
  // 2, 2, 5. The sum is loaded afterwards and may include an observation the buckets missed.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i <= bounds_.size(); ++i) {
    for (std::size_t shard = 0; shard < detail::kShards; ++shard)
      total += buckets_[shard * stride_ + i].load(std::memory_order_relaxed);
    c.cumulative.push_back(total);
  }
  for (const auto& s : sums_) c.sum += s.sum.load(std::memory_order_relaxed);
  return c;
}

std::vector<double> LatencyBuckets() {
  return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
}

// Powers of two up to `largest`: 100 gives 1 to 64, and anything above 64 falls into +Inf. Below 1
// the list is empty and only +Inf remains.
std::vector<double> SizeBuckets(double largest) {
  std::vector<double> out;
  for (double b = 1; b <= largest; b *= 2) out.push_back(b);
  return out;
}

// Reads the positions as digits of a number whose bases are the labels' value counts: with 2 and 3
// values, positions 1 and 2 give 1 * 3 + 2 = 5. A missing or too large position counts as the
// label's last value, so the index stays in range.
template <class Metric>
std::size_t Family<Metric>::Index(const std::size_t* positions, std::size_t count) const {
  std::size_t index = 0;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const std::size_t n = labels_[i].values.size();
    index = index * n + std::min(i < count ? positions[i] : n - 1, n - 1);
  }
  return index;
}

// A value that is not listed, or not given, takes the label's last value, which therefore serves
// as the catch-all. Surplus values are ignored.
template <class Metric>
Metric& Family<Metric>::With(std::initializer_list<std::string_view> values) {
  std::vector<std::size_t> positions;
  auto value = values.begin();
  for (const auto& label : labels_) {
    std::size_t p = label.values.size() - 1;
    if (value != values.end()) {
      auto it = std::find(label.values.begin(), label.values.end(), *value++);
      if (it != label.values.end()) p = static_cast<std::size_t>(it - label.values.begin());
    }
    positions.push_back(p);
  }
  return children_[Index(positions.data(), positions.size())];
}

// The member templates are defined in this source file, so a family of another metric type needs
// its own line here to link.
template class Family<Counter>;
template class Family<Gauge>;
template class Family<Histogram>;

struct Registry::Entry {
  std::string name;
  std::string help;
  // Only the pointer is kept, so it must be a string literal or live as long.
  const char* type;
  // Shared as void, yet still deletes the metric as its real type. It keeps alive what `write`
  // points to, and is null for sampled metrics.
  std::shared_ptr<void> owned;
  std::function<void(std::string& out)> write;
};

Registry::Registry() = default;
Registry::~Registry() = default;

void Registry::Add(std::string name, std::string help, const char* type,
                   std::shared_ptr<void> owned, std::function<void(std::string&)> write) {
  if (!ValidName(name)) Misuse("not a metric name", name);
  // Held over both the search and the insertion, so two threads cannot add the same name.
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.name == name) Misuse("added twice", name);
  entries_.push_back(
      Entry{std::move(name), std::move(help), type, std::move(owned), std::move(write)});
}

namespace {

// "le" is kept for histogram buckets, and Prometheus reserves names that begin with two
// underscores. A label without values would make LabelText divide by zero.
void CheckLabels(const std::vector<Label>& labels, std::string_view metric) {
  for (const auto& l : labels)
    if (!ValidName(l.name) || l.name.rfind("__", 0) == 0 || l.name == "le" || l.values.empty())
      Misuse("a label needs a name and at least one value", metric);
}

// A family's children, one sample line each.
template <class Metric>
void WriteFamily(std::string& out, const std::string& name, const Family<Metric>& f) {
  // Writes children that were never touched too, so a series is there from the first scrape.
  for (std::size_t i = 0; i < f.Size(); ++i)
    out += name + LabelText(f.Labels(), i) + " " + std::to_string(f.Child(i).Value()) + "\n";
}

template <class Metric>
std::function<void(std::string&)> WriteOne(std::string name, const Metric* m) {
  return [name = std::move(name), m](std::string& out) {
    out += name + " " + std::to_string(m->Value()) + "\n";
  };
}

}  // namespace

Counter& Registry::AddCounter(std::string name, std::string help) {
  auto metric = std::make_shared<Counter>();
  // Made before Add, because the name is moved away there.
  auto write = WriteOne(name, metric.get());
  Add(std::move(name), std::move(help), "counter", metric, std::move(write));
  return *metric;
}

Family<Counter>& Registry::AddCounters(std::string name, std::string help,
                                       std::vector<Label> labels) {
  CheckLabels(labels, name);
  auto family = std::make_shared<Family<Counter>>(std::move(labels));
  auto write = [n = name, f = family.get()](std::string& out) { WriteFamily(out, n, *f); };
  Add(std::move(name), std::move(help), "counter", family, std::move(write));
  return *family;
}

Gauge& Registry::AddGauge(std::string name, std::string help) {
  auto metric = std::make_shared<Gauge>();
  auto write = WriteOne(name, metric.get());
  Add(std::move(name), std::move(help), "gauge", metric, std::move(write));
  return *metric;
}

Family<Gauge>& Registry::AddGauges(std::string name, std::string help, std::vector<Label> labels) {
  CheckLabels(labels, name);
  auto family = std::make_shared<Family<Gauge>>(std::move(labels));
  auto write = [n = name, f = family.get()](std::string& out) { WriteFamily(out, n, *f); };
  Add(std::move(name), std::move(help), "gauge", family, std::move(write));
  return *family;
}

Histogram& Registry::AddHistogram(std::string name, std::string help, std::vector<double> bounds) {
  auto metric = std::make_shared<Histogram>(std::move(bounds));
  // No labels and index 0: only `le` appears in the braces, and the sum and count lines have none.
  auto write = [n = name, m = metric.get()](std::string& out) {
    WriteHistogram(out, n, *m, {}, 0);
  };
  Add(std::move(name), std::move(help), "histogram", metric, std::move(write));
  return *metric;
}

Family<Histogram>& Registry::AddHistograms(std::string name, std::string help,
                                           std::vector<double> bounds, std::vector<Label> labels) {
  CheckLabels(labels, name);
  auto family = std::make_shared<Family<Histogram>>(std::move(labels), bounds);
  auto write = [n = name, f = family.get()](std::string& out) {
    for (std::size_t i = 0; i < f->Size(); ++i) WriteHistogram(out, n, f->Child(i), f->Labels(), i);
  };
  Add(std::move(name), std::move(help), "histogram", family, std::move(write));
  return *family;
}

// `read` is called during Exposition with the registry's lock held, so it must not add metrics or
// call Exposition itself. The registry owns nothing here: what `read` refers to must outlive it.
void Registry::AddSampled(std::string name, std::string help, Type type,
                          std::function<double()> read) {
  auto write = [n = name, read = std::move(read)](std::string& out) {
    out += n + " " + Number(read()) + "\n";
  };
  Add(std::move(name), std::move(help), type == Type::Counter ? "counter" : "gauge", nullptr,
      std::move(write));
}

// The HELP and TYPE lines come once for each entry, ahead of all its samples, however many
// children a family has.
std::string Registry::Exposition() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& e : entries_) {
    out += "# HELP " + e.name + " " + Escaped(e.help, false) + "\n";
    out += "# TYPE " + e.name + " " + e.type + "\n";
    e.write(out);
  }
  return out;
}

}  // namespace skyduel::admin
