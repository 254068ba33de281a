// What the server counts for its operator, served by GET /metrics in the
// Prometheus text format. A part of the server names its series once
// (counter, histogram, gauge) and updates them from any thread; a part whose
// figures live elsewhere (a queue, a pool) adds a collector that writes its
// gauges at each scrape.
//
//   auto& verified = metrics.counter("vortalin_daily_verified_total", "Daily replays verified");
//   verified.add({{"result", "taken"}});
//   metrics.collect([&](metrics::Writer& w) { w.gauge("vortalin_daily_queue", "Replays waiting", n); });
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace server::metrics {

using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
  public:
    void add(const Labels& labels = {}, double amount = 1);

  private:
    friend class Registry;
    std::mutex mutex_;
    std::map<std::string, double> values_;  // by rendered label set
};

class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)) {}
    void observe(const Labels& labels, double value);

  private:
    friend class Registry;
    struct Series {
        std::vector<long long> buckets;  // per bound, not cumulative
        long long count = 0;
        double sum = 0;
    };
    const std::vector<double> bounds_;
    std::mutex mutex_;
    std::map<std::string, Series> series_;
};

// Writes gauges (or counters) read at the time of a scrape.
class Writer {
  public:
    void gauge(const std::string& name, const std::string& help, double value, const Labels& labels = {});
    void counter(const std::string& name, const std::string& help, double value, const Labels& labels = {});
    std::string text;

  private:
    void sample(const std::string& name, const std::string& help, const char* type, double value,
                const Labels& labels);
    std::map<std::string, bool> described_;
};

class Registry {
  public:
    // The series of that name, made on first use; names are fixed strings of
    // the code, label values may come from outside (they are escaped).
    Counter& counter(const std::string& name, const std::string& help);
    Histogram& histogram(const std::string& name, const std::string& help, std::vector<double> bounds);
    void collect(std::function<void(Writer&)> collector);

    // Everything in the text exposition format.
    std::string text();

  private:
    struct Family {
        std::string help;
        std::unique_ptr<Counter> counter;
        std::unique_ptr<Histogram> histogram;
    };
    std::mutex mutex_;
    std::map<std::string, Family> families_;
    std::vector<std::function<void(Writer&)>> collectors_;
};

// Bucket bounds for request latencies in seconds, from 1 ms to 10 s.
std::vector<double> latencyBounds();

}  // namespace server::metrics
