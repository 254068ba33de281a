/*
 * Keeps typed settings in an in-memory map and mirrors it to a file. Getters go through find() and
 * setters through store(); both first call ensureLoaded(), which compares loadedPath_ with the
 * current path and reloads when the writable directory has moved. dirty_ marks changes that have
 * not reached the disk: write() clears it on success, and while it is set the next store() or
 * flush() writes again.
 */
#include "engine/UserDefault.h"

#include <charconv>
#include <filesystem>

#include "engine/FileUtil.h"

namespace engine {

namespace {

// Widening 0.1f gives 0.100000001490116…; going through the float's own
// shortest text keeps the file readable and still reads back exactly.
double floatAsStoredDouble(float value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // Starting from the widened value leaves a usable result should the parse fail.
    double result = value;
    std::from_chars(buffer, end, result);
    return result;
}

}  // namespace

UserDefault& UserDefault::instance() {
    static UserDefault store;
    return store;
}

std::string UserDefault::filePath() const {
    return FileUtil::instance().writableDir() + kFileName;
}

// loadedPath_ starts empty and filePath() never is, so the first access loads the file.
void UserDefault::ensureLoaded() {
    if (loadedPath_ == filePath()) return;
    // Values that could not be written where they were set get one last try
    // there before the store moves.
    if (dirty_ && !loadedPath_.empty()) write();
    reloadFromDisk();
}

// Clearing dirty_ here gives up any change that was not yet written.
void UserDefault::reloadFromDisk() {
    FileUtil& files = FileUtil::instance();
    loadedPath_ = filePath();
    dirty_ = false;
    auto read = files.tryReadValueMap(loadedPath_);
    if (read) {
        values_ = std::move(*read);
        return;
    }
    values_.clear();
    if (files.isFileExist(loadedPath_)) {
        // The error_code overload is used because the plain one would throw when the rename fails.
        std::error_code ignored;
        std::filesystem::rename(loadedPath_, loadedPath_ + ".corrupt", ignored);
    }
}

// The pointer leads into values_, so use it before the next set, remove or reload; the getters
// convert it at once.
const Value* UserDefault::find(const std::string& key) {
    ensureLoaded();
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool UserDefault::getBool(const std::string& key, bool defaultValue) {
    const Value* value = find(key);
    return value ? value->asBool() : defaultValue;
}

int UserDefault::getInt(const std::string& key, int defaultValue) {
    const Value* value = find(key);
    return value ? value->asInt() : defaultValue;
}

float UserDefault::getFloat(const std::string& key, float defaultValue) {
    const Value* value = find(key);
    return value ? value->asFloat() : defaultValue;
}

double UserDefault::getDouble(const std::string& key, double defaultValue) {
    const Value* value = find(key);
    return value ? value->asDouble() : defaultValue;
}

std::string UserDefault::getString(const std::string& key, const std::string& defaultValue) {
    const Value* value = find(key);
    return value ? value->asString() : defaultValue;
}

void UserDefault::setBool(const std::string& key, bool value) {
    store(key, value);
}
void UserDefault::setInt(const std::string& key, int value) {
    store(key, value);
}
void UserDefault::setFloat(const std::string& key, float value) {
    store(key, floatAsStoredDouble(value));
}
void UserDefault::setDouble(const std::string& key, double value) {
    store(key, value);
}
void UserDefault::setString(const std::string& key, const std::string& value) {
    store(key, value);
}

bool UserDefault::has(const std::string& key) {
    return find(key) != nullptr;
}

void UserDefault::remove(const std::string& key) {
    ensureLoaded();
    if (values_.erase(key) == 0) return;
    dirty_ = true;
    write();
}

void UserDefault::store(const std::string& key, Value value) {
    ensureLoaded();
    auto it = values_.find(key);
    // An equal value costs no disk write, unless an earlier write is still pending. Equality
    // includes the type, so storing 1 over 1.0 does rewrite the file.
    if (it != values_.end() && it->second == value && !dirty_) return;
    values_.insert_or_assign(key, std::move(value));
    dirty_ = true;
    write();
}

bool UserDefault::flush() {
    ensureLoaded();
    return !dirty_ || write();
}

// Writes to loadedPath_, not filePath(): ensureLoaded() relies on this to save pending values at
// the old location before it switches.
bool UserDefault::write() {
    // FileUtil logs the reason of a failure; memory keeps the values and the
    // next set or flush tries again.
    if (FileUtil::instance().writeValueMap(values_, loadedPath_)) dirty_ = false;
    return !dirty_;
}

}  // namespace engine
