#include "netsdk/detail/Sdk.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "netsdk/detail/Log.h"
#include "netsdk/tavi.h"

namespace tavi {

namespace {

std::mutex sdkMutex;
std::shared_ptr<Sdk> sdkInstance;

}  // namespace

void logLine(const std::string& line) {
    std::fprintf(stderr, "[tavi] %s\n", line.c_str());
}

std::shared_ptr<Sdk> Sdk::current() {
    std::lock_guard lock(sdkMutex);
    return sdkInstance;
}

int Sdk::start(const std::string& package, const std::string& key, const std::string& filesDir) {
    (void)package;
    (void)key;
    std::lock_guard lock(sdkMutex);
    if (sdkInstance) return TAVI_E_STATE;
    startTransport();
    std::shared_ptr<Sdk> sdk(new Sdk());
    if (const char* ca = std::getenv("TAVI_CA_FILE")) sdk->caFile_ = ca;
    if (filesDir.empty()) {
        logLine("no files directory: the operation cache is off");
    } else {
        std::error_code ec;
        std::filesystem::create_directories(filesDir, ec);
        std::string error;
        sdk->storePath_ = (std::filesystem::path(filesDir) / "tavi_cache.db").string();
        sdk->storeOk_ = sdk->store_.open(sdk->storePath_, error);
        if (!sdk->storeOk_)
            logLine("the operation cache cannot be opened at " + sdk->storePath_ + ": " + error);
        sdk->nextStoreTry_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    if (sdk->storeOk_) sdk->takeOpenedStore();
    sdkInstance = std::move(sdk);
    return TAVI_OK;
}

void Sdk::stop() {
    std::shared_ptr<Sdk> sdk;
    {
        std::lock_guard lock(sdkMutex);
        sdk = std::move(sdkInstance);
    }
    if (!sdk) return;
    std::map<std::string, std::shared_ptr<Loop>> loops;
    {
        std::lock_guard lock(sdk->loopsMutex_);
        loops.swap(sdk->loops_);
    }
    for (auto& [name, loop] : loops) loop->quit();
    loops.clear();
    sdk->store_.close();
    sdk->stats_.clear();
    stopTransport();
}

Sdk::~Sdk() {
    for (auto& [name, loop] : loops_) loop->quit();
}

std::shared_ptr<Loop> Sdk::loop(const char* name) {
    if (!name) return nullptr;
    std::lock_guard lock(loopsMutex_);
    auto found = loops_.find(name);
    return found == loops_.end() ? nullptr : found->second;
}

std::shared_ptr<Loop> Sdk::loop(const char* name, LoopType type) {
    std::shared_ptr<Loop> found = loop(name);
    return found && found->type() == type ? found : nullptr;
}

int Sdk::createLoop(const std::string& typeName, const std::string& name) {
    // Task ids carry the loop name and must fit the caller's 256 bytes.
    if (name.empty() || name.size() > 200) return TAVI_E_ARGUMENT;
    std::lock_guard lock(loopsMutex_);
    if (loops_.count(name)) return TAVI_E_STATE;
    std::shared_ptr<Loop> created;
    if (typeName == "OT_HttpTaskLoop") {
        created = makeHttpLoop(*this, name);
    } else if (typeName == "OT_CacheTaskLoop") {
        // One cache loop at most, since cache_ and store_ exist once per Sdk.
        for (const auto& [other, loop] : loops_)
            if (loop->type() == LoopType::Cache) return TAVI_E_STATE;
        created = makeCacheLoop(*this, name);
    } else if (typeName == "OT_BridgeWsTaskLoop") {
        created = makeSocketLoop(*this, name);
    } else {
        return TAVI_E_ARGUMENT;
    }
    // Done under loopsMutex_, as pause() sets paused_ under it: a new loop either sees the flag
    // here or is in the map when pause() walks it.
    if (paused_) created->appPaused(true);
    loops_.emplace(name, std::move(created));
    return TAVI_OK;
}

int Sdk::destroyLoop(const char* name) {
    if (!name) return TAVI_E_ARGUMENT;
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard lock(loopsMutex_);
        auto found = loops_.find(name);
        if (found == loops_.end()) return TAVI_E_NO_LOOP;
        loop = std::move(found->second);
        // Erased before quit(), so no new call can find the loop while it shuts down.
        loops_.erase(found);
    }
    loop->quit();
    return TAVI_OK;
}

void Sdk::pause(bool paused) {
    std::vector<std::shared_ptr<Loop>> loops;
    {
        std::lock_guard lock(loopsMutex_);
        paused_ = paused;
        for (auto& [name, loop] : loops_) loops.push_back(loop);
    }
    for (auto& loop : loops) loop->appPaused(paused);
    {
        std::lock_guard lock(cache_.mutex);
        cache_.appPaused = paused;
        ++cache_.kicks;
        // Back in the foreground the network may well be back too.
        if (!paused) ++cache_.retryNow;
    }
    notifyCache();
}

bool Sdk::storeReady() {
    if (storeOk_) return true;
    if (storePath_.empty()) return false;
    std::lock_guard lock(storeOpenMutex_);
    if (storeOk_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextStoreTry_) return false;
    nextStoreTry_ = now + std::chrono::seconds(1);
    std::string error;
    if (!store_.open(storePath_, error)) return false;
    logLine("the operation cache at " + storePath_ + " is open again");
    takeOpenedStore();
    storeOk_ = true;
    kickCache();
    return true;
}

// The account the cache names, unless the caller has named one meanwhile,
// and how many of its operations wait.
void Sdk::takeOpenedStore() {
    std::lock_guard lock(cache_.mutex);
    if (cache_.account.empty())
        cache_.account = store_.currentAccount();
    else
        store_.setCurrentAccount(cache_.account);
    cache_.pending = store_.count(cache_.account);
}

int Sdk::postCached(int type, const std::string& path, const std::string& body, const std::string* record,
                    std::size_t idCapacity, std::string& taskId) {
    if (!storeReady()) return TAVI_E_STORE;
    std::int64_t seq = -1;
    std::string account;
    {
        std::lock_guard lock(cache_.mutex);
        account = cache_.account;
        if (account.empty()) return TAVI_E_STATE;
        // Stored only when its id reaches the caller: "cache:", the account,
        // ":", up to 19 digits and the terminator.
        if (account.size() + 27 > idCapacity) return TAVI_E_BUFFER;
        seq = store_.append(account, type, path, body, record);
        if (seq < 0) return TAVI_E_STORE;
        ++cache_.pending;
        ++cache_.kicks;
    }
    notifyCache();
    taskId = "cache:" + account + ":" + std::to_string(seq);
    return TAVI_OK;
}

void Sdk::switchAccount(const std::string& account) {
    {
        std::lock_guard lock(cache_.mutex);
        if (account == cache_.account) return;
        cache_.account = account;
        if (storeOk_) {
            store_.setCurrentAccount(account);
            cache_.pending = store_.count(account);
        }
        ++cache_.kicks;
        ++cache_.retryNow;
    }
    notifyCache();
}

bool Sdk::needFix(const std::string& account) {
    return storeReady() && store_.needFix(account);
}

int Sdk::clearNeedFix(const std::string& account) {
    if (!storeReady()) return TAVI_E_STORE;
    if (!store_.needFix(account)) return TAVI_OK;
    return store_.setNeedFix(account, false) ? TAVI_OK : TAVI_E_STORE;
}

bool Sdk::accountRecord(const std::string& account, std::string& record) {
    if (!storeReady()) return false;
    record = store_.record(account);
    return true;
}

int Sdk::setAccountRecord(const std::string& account, const std::string& record) {
    if (!storeReady()) return TAVI_E_STORE;
    return store_.setRecord(account, record) ? TAVI_OK : TAVI_E_STORE;
}

void Sdk::clearCurrentAccountOps() {
    std::lock_guard lock(cache_.mutex);
    if (!storeOk_ || cache_.account.empty()) return;
    store_.dropAll(cache_.account);
    // Counted again rather than set to zero, so pending follows what the store really holds.
    cache_.pending = store_.count(cache_.account);
}

void Sdk::kickCache() {
    {
        std::lock_guard lock(cache_.mutex);
        ++cache_.kicks;
        ++cache_.retryNow;
    }
    notifyCache();
}

void Sdk::notifyCache() {
    cache_.wake.notify_all();
    std::vector<std::shared_ptr<Loop>> loops;
    {
        std::lock_guard lock(loopsMutex_);
        for (auto& [name, loop] : loops_)
            if (loop->type() == LoopType::Cache) loops.push_back(loop);
    }
    for (auto& loop : loops) loop->cacheChanged();
}

// Records made while reporting is off are dropped, not kept for later.
void Sdk::addStat(const std::string& table, const std::string& content) {
    if (!report.load()) return;
    RecvItem item;
    item.id = newTaskId("stat");
    item.success = true;
    item.kind = table;
    item.content = content;
    stats_.push(std::move(item));
}

std::string Sdk::caFile() {
    std::lock_guard lock(settingsMutex_);
    return caFile_;
}

void Sdk::setCaFile(const std::string& path) {
    std::lock_guard lock(settingsMutex_);
    caFile_ = path;
}

// One counter serves all prefixes, so ids do not repeat across loops: "web#7" may be followed by
// "stat#8".
std::string Sdk::newTaskId(const std::string& prefix) {
    return prefix + "#" + std::to_string(++ids_);
}

}  // namespace tavi
