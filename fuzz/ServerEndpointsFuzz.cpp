// The game server's endpoints behind HTTP, each given the input as its body:
// every requestKey of POST /kyx/operation, /event, /crash and /daily/submit
// (as a signed-in account, so that the body is read), on a SQLite database of
// the harness's own; and the relay's message reader with the relay's limits.
//
// The first byte chooses the body: even, the rest as it is; odd, the rest
// repeated up to the body cap, so that a short seed (one "[") reaches the
// readers at the size the HTTP layer lets through.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/JsonReader.h"
#include "server/Daily.h"
#include "server/Database.h"
#include "server/Events.h"
#include "server/Http.h"
#include "server/Relay.h"
#include "server/Service.h"
#include "server/Store.h"

namespace {

struct Server {
    std::string dir;
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::EventStore> eventStore;
    std::unique_ptr<server::DailyStore> dailyStore;
    std::unique_ptr<server::Service> service;
    std::unique_ptr<server::EventService> events;
    std::unique_ptr<server::DailyService> daily;
    std::string user, token;

    Server() {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/vortalin-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        const std::string url = "sqlite:" + dir + "/server.db";
        database = server::Database::open(url);
        database->migrate();
        store = server::openStore(*database);
        eventStore = server::openEventStore(*database);
        dailyStore = server::openDailyStore(*database);
        service = std::make_unique<server::Service>(*store, server::Settings{});
        events = std::make_unique<server::EventService>(*store, *eventStore);
        server::DailySettings dailySettings;
        // A replay that passes every check of the body is not played.
        dailySettings.gameProgram = dir + "/no-such-program";
        dailySettings.verifySeconds = 1;
        daily = std::make_unique<server::DailyService>(*store, *dailyStore, dailySettings);

        server::Request request;
        request.headers.emplace("gameid", "1264");
        server::Call call(request, {});
        server::Answer login = service->login(call);
        rapidjson::Document json;
        if (base::json::read(login.body, json) != base::json::Error::None || !json.IsObject()) std::abort();
        user = std::to_string(json["id"].GetInt64());
        token = json["token"].GetString();
    }
    ~Server() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    server::Request signedIn(const char* key = nullptr) const {
        server::Request request;
        request.method = "POST";
        request.headers.emplace("gameid", "1264");
        request.headers.emplace("userId", user);
        request.headers.emplace("token", token);
        if (key) request.headers.emplace("requestKey", key);
        return request;
    }
};

Server& instance() {
    static Server server;
    return server;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) && !body.empty()) {
        std::string pattern = body;
        body.clear();
        while (body.size() + pattern.size() <= server::kMaxBody) body += pattern;
    }
    Server& s = instance();

    for (const char* key : {"1001", "1002", "1003", "1007", "1008"}) {
        const server::Request request = s.signedIn(key);
        server::Call call(request, body);
        s.service->operation(call);
    }
    {
        const server::Request request = s.signedIn();
        server::Call call(request, body);
        s.events->event(call);
    }
    {
        const server::Request request = s.signedIn();
        server::Call call(request, body);
        s.events->crash(call);
    }
    {
        const server::Request request = s.signedIn();
        server::Call call(request, body);
        s.daily->submit(call);
    }
    rapidjson::Document message;
    base::json::read(body, message, {server::RelaySettings{}.maxMessageBytes});
    return 0;
}
