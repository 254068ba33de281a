/*
 * Keeps counters and histograms in memory and renders them, with figures read at scrape time, as
 * Prometheus text. An update turns its labels into the string that keys the series, then adds to
 * it under the lock of that one counter or histogram. The registry has its own lock for families
 * and collectors. A scrape takes the registry lock first and a series lock inside it, then runs
 * the collectors with neither held and appends what they wrote.
 */
#include "server/Metrics.h"

#include <cmath>
#include <cstdio>

namespace server::metrics {
namespace {

// The result is both the key of a series and the text printed after its name, so the same labels
// in another order make another series. No labels give an empty string, not empty braces.
std::string render(const Labels& labels, const std::string& extraName = {},
                   const std::string& extraValue = {}) {
    if (labels.empty() && extraName.empty()) return {};
    std::string out = "{";
    auto one = [&](const std::string& name, const std::string& value) {
        if (out.size() > 1) out += ',';
        out += name;
        out += "=\"";
        for (char c : value) {
            if (c == '\\' || c == '"')
                out += '\\', out += c;
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        out += '"';
    };
    for (const auto& [name, value] : labels) one(name, value);
    if (!extraName.empty()) one(extraName, extraValue);
    return out + "}";
}

// A label set rendered without braces, so that "le" can be added to it.
std::string withLe(const std::string& rendered, const std::string& le) {
    // The closing brace is cut off and put back after the new label: {a="b"} with 0.5 becomes
    // {a="b",le="0.5"}.
    if (rendered.empty()) return "{le=\"" + le + "\"}";
    return rendered.substr(0, rendered.size() - 1) + ",le=\"" + le + "\"}";
}

std::string number(double value) {
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

void header(std::string& out, const std::string& name, const std::string& help, const char* type) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

void Counter::add(const Labels& labels, double amount) {
    const std::string key = render(labels);
    std::lock_guard lock(mutex_);
    values_[key] += amount;
}

void Histogram::observe(const Labels& labels, double value) {
    const std::string key = render(labels);
    std::lock_guard lock(mutex_);
    Series& s = series_[key];
    if (s.buckets.empty()) s.buckets.assign(bounds_.size(), 0);
    // Bounds must ascend, since the first one not below the value takes it. With bounds 0.1 and
    // 0.5, a value of 0.3 lands in the second bucket and 0.7 in none: it shows only in the count,
    // which is printed as the +Inf bucket.
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
        if (value <= bounds_[i]) {
            ++s.buckets[i];
            break;
        }
    }
    ++s.count;
    s.sum += value;
}

void Writer::sample(const std::string& name, const std::string& help, const char* type, double value,
                    const Labels& labels) {
    // The lookup inserts false for a new name, so the header is written before its first sample
    // only.
    if (!described_[name]) {
        header(text, name, help, type);
        described_[name] = true;
    }
    text += name + render(labels) + " " + number(value) + "\n";
}

void Writer::gauge(const std::string& name, const std::string& help, double value, const Labels& labels) {
    sample(name, help, "gauge", value, labels);
}

void Writer::counter(const std::string& name, const std::string& help, double value, const Labels& labels) {
    sample(name, help, "counter", value, labels);
}

Counter& Registry::counter(const std::string& name, const std::string& help) {
    std::lock_guard lock(mutex_);
    Family& f = families_[name];
    // Later calls with the same name get the same object, and their help text is ignored. The
    // reference lives as long as the registry: families are not removed, and the object sits
    // behind a pointer.
    if (!f.counter) {
        f.help = help;
        f.counter = std::make_unique<Counter>();
    }
    return *f.counter;
}

Histogram& Registry::histogram(const std::string& name, const std::string& help, std::vector<double> bounds) {
    std::lock_guard lock(mutex_);
    Family& f = families_[name];
    if (!f.histogram) {
        f.help = help;
        f.histogram = std::make_unique<Histogram>(std::move(bounds));
    }
    return *f.histogram;
}

void Registry::collect(std::function<void(Writer&)> collector) {
    std::lock_guard lock(mutex_);
    collectors_.push_back(std::move(collector));
}

std::string Registry::text() {
    std::string out;
    std::vector<std::function<void(Writer&)>> collectors;
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, family] : families_) {
            if (family.counter) {
                header(out, name, family.help, "counter");
                std::lock_guard series(family.counter->mutex_);
                for (const auto& [labels, value] : family.counter->values_)
                    out += name + labels + " " + number(value) + "\n";
            } else if (family.histogram) {
                header(out, name, family.help, "histogram");
                Histogram& h = *family.histogram;
                std::lock_guard series(h.mutex_);
                for (const auto& [labels, s] : h.series_) {
                    // The format wants running totals: buckets holding 2, 0 and 3 print as 2, 2
                    // and 5.
                    long long cumulative = 0;
                    for (std::size_t i = 0; i < h.bounds_.size(); ++i) {
                        cumulative += s.buckets[i];
                        out += name + "_bucket" + withLe(labels, number(h.bounds_[i])) + " " +
                               std::to_string(cumulative) + "\n";
                    }
                    out += name + "_bucket" + withLe(labels, "+Inf") + " " + std::to_string(s.count) + "\n";
                    out += name + "_sum" + labels + " " + number(s.sum) + "\n";
                    out += name + "_count" + labels + " " + std::to_string(s.count) + "\n";
                }
            }
        }
        // Copied so that the collectors run after the lock is released: one that asks the registry
        // for a counter would otherwise block on a mutex its own thread holds.
        collectors = collectors_;
    }
    Writer writer;
    for (const auto& collector : collectors) collector(writer);
    return out + writer.text;
}

std::vector<double> latencyBounds() {
    return {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
}

}  // namespace server::metrics
