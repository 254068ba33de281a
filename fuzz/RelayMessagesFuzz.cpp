// The versus relay's message checks, without sockets: three players, two of
// them signed in, say what the input holds, one message a line, the first
// byte of a line naming who says it (its value modulo three). Whatever they
// say, a match message reaches only the speaker's opponent, in the speaker's
// own name and of a kind a match uses; a player who has not signed in hears
// nothing but refusals.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/JsonReader.h"
#include "server/Database.h"
#include "server/Http.h"
#include "server/Matchmaking.h"
#include "server/Relay.h"
#include "server/Service.h"
#include "server/Store.h"

namespace {

constexpr std::size_t kPlayers = 3;

struct Accounts {
    std::string dir;
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::Service> service;
    std::unique_ptr<server::Matchmaking> matchmaking;
    std::int64_t ids[kPlayers] = {};
    std::string hellos[kPlayers];

    Accounts() {
        std::string pattern =
            std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vortalin-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        database = server::Database::open("sqlite:" + dir + "/server.db");
        database->migrate();
        store = server::openStore(*database);
        service = std::make_unique<server::Service>(*store, server::Settings{});
        matchmaking = std::make_unique<server::Matchmaking>(server::openMatchDb(*database, {}));
        for (std::size_t i = 0; i < kPlayers; ++i) {
            server::Request request;
            request.headers.emplace("gameid", "1264");
            server::Call call(request, {});
            rapidjson::Document json;
            if (base::json::read(service->login(call).body, json) != base::json::Error::None ||
                !json.IsObject())
                std::abort();
            ids[i] = json["id"].GetInt64();
            hellos[i] = std::string(R"({"op":"hello","userId":")") + std::to_string(ids[i]) +
                        R"(","token":")" + json["token"].GetString() + "\"}";
        }
    }
    ~Accounts() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

bool isMatchKind(std::string_view kind) {
    for (const char* known : {"info", "stage", "score", "ready", "finished", "rematch"})
        if (kind == known) return true;
    return false;
}

// Checks what the relay sent each player after `speaker` spoke.
void check(server::RelayRehearsal& relay, const Accounts& accounts, std::size_t speaker,
           std::set<std::size_t>& welcomed) {
    for (std::size_t i = 0; i < kPlayers; ++i) {
        for (const std::string& text : relay.heard(i)) {
            rapidjson::Document message;
            if (base::json::read(text, message) != base::json::Error::None || !message.IsObject() ||
                !message.HasMember("op") || !message["op"].IsString())
                std::abort();  // the relay writes only its own objects
            const std::string_view op = message["op"].GetString();
            if (op == "welcome") welcomed.insert(i);
            if (!welcomed.count(i) && op != "refused") std::abort();
            if (op != "relay") continue;
            const auto from = message.FindMember("from"), kind = message.FindMember("msg");
            if (i == speaker || from == message.MemberEnd() || !from->value.IsInt64() ||
                from->value.GetInt64() != accounts.ids[speaker] || kind == message.MemberEnd() ||
                !kind->value.IsString() || !isMatchKind(kind->value.GetString()))
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Accounts accounts;
    // A relay of its own per input, so that each input starts with no match.
    server::RelayRehearsal relay(*accounts.store, *accounts.matchmaking, kPlayers);
    std::set<std::size_t> welcomed;
    for (std::size_t i = 0; i + 1 < kPlayers; ++i) {
        relay.say(i, accounts.hellos[i]);
        check(relay, accounts, i, welcomed);
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty()) continue;
        const std::size_t speaker = static_cast<unsigned char>(line.front()) % kPlayers;
        relay.say(speaker, std::string(line.substr(1)));
        check(relay, accounts, speaker, welcomed);
    }
    return 0;
}
