// AnalyticsKit: the calls the game-analytics kit takes. ReportUtil reaches the
// installed kit through them; the default of each is to drop the event, so a
// program without a kit reports only to the log.
//
// JsonLinesKit is the kit on this machine: each call is one JSON object on
// one line of "analytics.jsonl" in a folder (the writable directory), with
// the time in milliseconds and the call's kind. Past a size limit the file
// is renamed "analytics.1.jsonl" (replacing the older one) and a new file is
// begun, so the kit never holds more than twice the limit. A file that
// cannot be written loses the event and logs the failure once. Main thread
// only; owned by the program, which installs it in ReportUtil::Channels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class AnalyticsKit {
  public:
    virtual ~AnalyticsKit() = default;
    virtual void setLogEnabled(bool enabled) { (void)enabled; }
    // A counter event; `label` is null for none.
    virtual void counter(const std::string& eventId, const std::string* label) { (void)eventId, (void)label; }
    virtual void event(const std::string& eventId, const std::map<std::string, std::string>& attributes) {
        (void)eventId, (void)attributes;
    }
    virtual void startLevel(const std::string& level) { (void)level; }
    virtual void finishLevel(const std::string& level) { (void)level; }
    virtual void failLevel(const std::string& level) { (void)level; }
    virtual void beginPage(const std::string& page) { (void)page; }
    virtual void endPage(const std::string& page) { (void)page; }
    virtual void use(const std::string& item, int amount, double price) {
        (void)item, (void)amount, (void)price;
    }
    virtual void buy(const std::string& item, int amount, double price) {
        (void)item, (void)amount, (void)price;
    }
    virtual void bonus(double count, int source) { (void)count, (void)source; }
};

class JsonLinesKit : public AnalyticsKit {
  public:
    static constexpr std::uintmax_t kDefaultLimit = 1024 * 1024;
    // `folder` ends in "/"; `clockMillis` empty reads the system clock.
    explicit JsonLinesKit(std::string folder, std::uintmax_t limitBytes = kDefaultLimit,
                          std::function<std::int64_t()> clockMillis = {});

    void setLogEnabled(bool enabled) override;
    void counter(const std::string& eventId, const std::string* label) override;
    void event(const std::string& eventId, const std::map<std::string, std::string>& attributes) override;
    void startLevel(const std::string& level) override;
    void finishLevel(const std::string& level) override;
    void failLevel(const std::string& level) override;
    void beginPage(const std::string& page) override;
    void endPage(const std::string& page) override;
    void use(const std::string& item, int amount, double price) override;
    void buy(const std::string& item, int amount, double price) override;
    void bonus(double count, int source) override;

    std::string path() const { return folder_ + "analytics.jsonl"; }
    std::string rotatedPath() const { return folder_ + "analytics.1.jsonl"; }

  private:
    // Writes one line of the object with "t", "kind" and `fields`, given as
    // key, text-or-number pairs already in JSON.
    void write(const std::string& kind, const std::string& fieldsJson);

    std::string folder_;
    std::uintmax_t limit_;
    std::function<std::int64_t()> clock_;
    bool logEnabled_ = false;
    bool failed_ = false;
};
