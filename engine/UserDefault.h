// The key-value store: a few typed settings and timestamps that outlive the
// process ("exit_time", a seen-the-hint flag). One process-wide instance,
// main thread only. It lives in the writable directory as one property-list
// dictionary, kFileName, and follows FileUtil::writableDir(): when that
// changes, the next access reads the store found there.
//
// Writes are write-through: every set that changes a value rewrites the file
// atomically before returning, so a value once set survives the process
// being killed at any later moment. Values that are set rarely (a handful
// per launch) make this cheaper than any loss would be. flush() is there for
// callers that ask for it; it only retries a write that failed.
//
// Reads convert leniently (Value's as…() rules): a value stored as text
// "12" reads as 12 through getInt. A missing key gives the default.
#pragma once

#include <string>

#include "engine/Value.h"

namespace engine {

class UserDefault {
  public:
    static constexpr const char* kFileName = "UserDefault.xml";

    static UserDefault& instance();

    bool getBool(const std::string& key, bool defaultValue = false);
    int getInt(const std::string& key, int defaultValue = 0);
    float getFloat(const std::string& key, float defaultValue = 0.0f);
    double getDouble(const std::string& key, double defaultValue = 0.0);
    std::string getString(const std::string& key, const std::string& defaultValue = "");

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    // Kept as the shortest decimal that reads back as the same float.
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);

    bool has(const std::string& key);
    void remove(const std::string& key);

    // True when everything set is on disk; retries a failed write first.
    bool flush();

    // Where the store lives now: writableDir() + kFileName.
    std::string filePath() const;

    // Forgets the values in memory and reads the file again, as a new
    // process would. A file that cannot be read as a dictionary loads as an
    // empty store with one logged error line; it is moved aside to
    // kFileName + ".corrupt" so the next write does not destroy it.
    void reloadFromDisk();

  private:
    UserDefault() = default;

    const Value* find(const std::string& key);
    void store(const std::string& key, Value value);
    void ensureLoaded();
    bool write();

    ValueMap values_;
    std::string loadedPath_;
    bool dirty_ = false;
};

}  // namespace engine
