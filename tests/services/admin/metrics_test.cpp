// The registry's text exposition, line by line as a scraper reads it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "services/admin/metrics.h"

namespace skyduel::admin {
namespace {

// Matches whole lines only, so "things_total 3" is not found inside "things_total 30". The second
// half covers the very first line, which has no newline before it.
bool Has(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

TEST(Metrics, EachKindIsWrittenWithItsHelpTypeAndSamples) {
  Registry r;
  r.AddCounter("things_total", "Things seen.").Add(3);
  r.AddGauge("open_doors", "Doors open now.").Set(-2);
  auto& requests = r.AddCounters("requests_total", "Requests by kind and outcome.",
                                 {{"kind", {"get", "set"}}, {"outcome", {"ok", "error"}}});
  // With() picks a series by label values and At() by positions in the declared lists, so {0, 0}
  // is get and ok. The two series never touched must still be written, with 0.
  requests.With({"set", "error"}).Add(5);
  requests.At({0, 0}).Add();
  auto& h = r.AddHistogram("wait_seconds", "How long it took.", {0.01, 0.1});
  // Buckets are cumulative and include their bound: 0.005 and 0.01 give 2 under 0.01, 0.05 makes 3
  // under 0.1, and 2.0 appears only under +Inf, making 4. The sum is 2.065.
  for (double v : {0.005, 0.01, 0.05, 2.0}) h.Observe(v);
  double depth = 7.5;
  // The callback holds a reference to `depth`, which therefore has to outlive the exposition that
  // samples it.
  r.AddSampled("queue_depth", "Sampled.", Registry::Type::Gauge, [&] { return depth; });

  const std::string text = r.Exposition();
  const std::vector<std::string> lines = {
      "# HELP things_total Things seen.",
      "# TYPE things_total counter",
      "things_total 3",
      "# TYPE open_doors gauge",
      "open_doors -2",
      "# TYPE requests_total counter",
      R"(requests_total{kind="get",outcome="ok"} 1)",
      R"(requests_total{kind="get",outcome="error"} 0)",
      R"(requests_total{kind="set",outcome="ok"} 0)",
      R"(requests_total{kind="set",outcome="error"} 5)",
      "# TYPE wait_seconds histogram",
      R"(wait_seconds_bucket{le="0.01"} 2)",
      R"(wait_seconds_bucket{le="0.1"} 3)",
      R"(wait_seconds_bucket{le="+Inf"} 4)",
      "wait_seconds_sum 2.065",
      "wait_seconds_count 4",
      "# TYPE queue_depth gauge",
      "queue_depth 7.5",
  };
  for (const auto& line : lines)
    EXPECT_TRUE(Has(text, line)) << "missing: " << line << "\n" << text;
}

TEST(Metrics, UndeclaredLabelValuesCountUnderTheLastOneAndAddNoSeries) {
  Registry r;
  auto& f = r.AddCounters("ops_total", "By op.", {{"op", {"get", "other"}}});
  auto& hist = r.AddHistograms("op_seconds", "By op.", {1}, {{"op", {"get", "other"}}});
  // Three of the four values are undeclared, one with characters that would break the text format
  // and one empty. All three land on "other"; with At({99}) below that makes 4 for the counter and
  // 3 for the histogram.
  for (const char* sent : {"get", "x\"}\n", "", "drop table"}) {
    f.With({sent}).Add();
    hist.With({sent}).Observe(0.5);
  }
  f.At({99}).Add();  // a position past the list is the last value too
  const std::string text = r.Exposition();
  EXPECT_TRUE(Has(text, R"(ops_total{op="get"} 1)")) << text;
  EXPECT_TRUE(Has(text, R"(ops_total{op="other"} 4)")) << text;
  EXPECT_TRUE(Has(text, R"(op_seconds_count{op="other"} 3)")) << text;
  EXPECT_EQ(text.find("drop"), std::string::npos);
  // The series are fixed when the family is added, so input from outside cannot make it grow past
  // its two.
  EXPECT_EQ(f.Size(), 2u);
}

TEST(Metrics, UpdatesFromManyThreadsAreAllCounted) {
  Registry r;
  auto& c = r.AddCounter("hits_total", "Hits.");
  auto& h = r.AddHistogram("lat_seconds", "Latency.", LatencyBuckets());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        c.Add();
        h.Observe(0.002);
      }
    });
  // Reading while they write must be safe too.
  for (int i = 0; i < 20; ++i) (void)r.Exposition();
  for (auto& t : threads) t.join();
  // 4 threads with 10000 rounds each make 40000, and 40000 times 0.002 is 80. The sum is compared
  // with a tolerance because adding 0.002 repeatedly is not exact in floating point.
  EXPECT_EQ(c.Value(), 40000u);
  EXPECT_EQ(h.Read().cumulative.back(), 40000u);
  EXPECT_NEAR(h.Read().sum, 80.0, 1e-6);
}

TEST(MetricsDeathTest, ABadOrRepeatedNameIsAProgrammingError) {
  // EXPECT_DEATH runs the block in a child process and matches its error output, so the abort does
  // not end the test program.
  EXPECT_DEATH(
      {
        Registry r;
        r.AddCounter("bad name", "");
      },
      "not a metric name");
  EXPECT_DEATH(
      {
        Registry r;
        r.AddCounter("twice", "");
        r.AddGauge("twice", "");
      },
      "added twice");
  EXPECT_DEATH(
      {
        Registry r;
        r.AddCounters("empty_label", "", {{"kind", {}}});
      },
      "at least one value");
}

TEST(Metrics, SizeBucketsArePowersOfTwo) {
  // The argument is the largest bound and is itself included.
  EXPECT_EQ(SizeBuckets(16), (std::vector<double>{1, 2, 4, 8, 16}));
}

}  // namespace
}  // namespace skyduel::admin
