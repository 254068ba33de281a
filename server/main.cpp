// vortalin-server: the game server, and its operator commands.
//
//   vortalin-server [--listen HOST:PORT] [--db URL] [--tls-cert FILE --tls-key FILE]
//   vortalin-server admin --db URL record USERID | revoke USERID | set USERID MEMBER VALUE | stats | daily
//   [DATE]
//   vortalin-server admin store-key PRIVATE PUBLIC
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/Admin.h"
#include "server/Daily.h"
#include "server/Database.h"
#include "server/Events.h"
#include "server/Http.h"
#include "server/HttpServer.h"
#include "server/Matchmaking.h"
#include "server/Metrics.h"
#include "server/Options.h"
#include "server/Postgres.h"
#include "server/Relay.h"
#include "server/Service.h"
#include "server/Store.h"
#include "server/StoreReceipt.h"
#include "server/WebPage.h"
#include "server/WorkerPool.h"

namespace {

// Covers the operator commands. The server's own options are not listed here: main prints
// options.help() after this text, so a new option needs no change to it.
const char* const kUsage =
    "usage: vortalin-server [options]\n"
    "       vortalin-server admin --db URL record USERID | revoke USERID | set USERID MEMBER VALUE | stats\n"
    "       vortalin-server admin --db URL daily [YYYY-MM-DD]   the day's top 10 (default today, UTC)\n"
    "       vortalin-server admin --db URL events [--table NAME] [--user ID]\n"
    "                             the game's event records, oldest first, one JSON object a line\n"
    "                             (user 0: sent before the player had an account)\n"
    "       vortalin-server admin --db URL crashes   the crash reports, oldest first\n"
    "       vortalin-server admin --db URL migrate   brings the database's schema up to this server's\n"
    "       vortalin-server admin --db URL token [--rotate]\n"
    "                             the operator's token of the dashboard (/admin/): made and printed\n"
    "                             when there is none; --rotate replaces it (the old one stops working)\n"
    "       vortalin-server admin store-key PRIVATE PUBLIC\n"
    "                             a new key pair of a store: PRIVATE (made for the owner only) signs\n"
    "                             its receipts, PUBLIC is the server's --store-key\n";

bool toInt(const std::string& text, std::int64_t& out, std::int64_t min, std::int64_t max) {
    return server::parseInteger(text, out, min, max);
}

// Every idle connection holds a descriptor: take the hard limit.
std::string raiseOpenFileLimit() {
    // A failure here comes back as text for the log and does not stop the start. With a soft limit
    // of 1024 and a hard one of 4096 the result is "open-file limit 4096".
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot read the open-file limit";
    if (limit.rlim_cur < limit.rlim_max) {
        // Kept because the struct is overwritten before the call: if setrlimit fails, the old
        // value is the one still in force and the one to report.
        const rlim_t was = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return "cannot raise the open-file limit from " + std::to_string(was) +
                   " (connections beyond it are refused)";
    }
    return "open-file limit " + std::to_string(limit.rlim_cur);
}

// Runs one operator command and returns the process's exit status: 0 when done, 2 when the words
// given are not usable, 1 when the work itself failed. The order of the branches matters: commands
// that need less come first, from no database at all, through a database of an older schema, to
// the stores and services.
int admin(const std::vector<std::string>& args) {
    // Handled before --db is looked for, since making a key pair touches no database.
    if (!args.empty() && args[0] == "store-key") {
        if (args.size() != 3) {
            std::cerr << kUsage;
            return 2;
        }
        if (auto why = server::writeStoreKeyPair(args[1], args[2])) {
            std::cerr << "vortalin-server admin: " << *why << "\n";
            return 1;
        }
        return 0;
    }
    std::string db;
    std::vector<std::string> rest;
    // --db and its value are picked out wherever they stand, and the other words keep their order:
    // "record --db sqlite:a.db 7" leaves record and 7 in `rest`. If --db is given twice, the last
    // one counts. A --db with nothing after it stays in `rest` as an ordinary word.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--db" && i + 1 < args.size())
            db = args[++i];
        else
            rest.push_back(args[i]);
    }
    if (db.empty() || rest.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        server::DatabaseOptions options;
        options.poolSize = 2;
        auto database = server::Database::open(db, options);
        // Must come before requireCurrentSchema, which would turn away the very database this
        // command is meant to bring up to date.
        if (rest[0] == "migrate" && rest.size() == 1) {
            const int from = database->migrate();
            const int to = server::Database::schemaTarget();
            if (from == to)
                std::printf("the schema is at version %d already\n", to);
            else
                std::printf("migrated the schema from version %d to %d\n", from, to);
            return 0;
        }
        // The commands below rely on tables of this version. A database of another version ends in
        // the catch at the bottom, with exit status 1.
        database->requireCurrentSchema();
        // The second word, if there is one, has been compared with --rotate here, so the size
        // alone can serve as the rotate flag in the call below.
        if (rest[0] == "token" && (rest.size() == 1 || (rest.size() == 2 && rest[1] == "--rotate"))) {
            const std::optional<std::string> token = server::issueAdminToken(*database, rest.size() == 2);
            // No token comes back when one exists already and no rotation was asked for. It cannot
            // be shown again because its hash is what the database keeps, so the operator has to
            // make a new one.
            if (!token) {
                std::cerr << "vortalin-server admin: the operator's token exists and only its hash is kept;"
                             " token --rotate makes a new one\n";
                return 1;
            }
            std::printf("%s\n", token->c_str());
            return 0;
        }
        auto store = server::openStore(*database);
        server::Service service(*store, {});
        const std::string& command = rest[0];
        std::int64_t user = 0;
        std::string error;
        if (command == "daily" && rest.size() <= 2) {
            const std::string day = rest.size() == 2 ? rest[1] : server::utcToday();
            // Checked before the daily store is opened, so that a mistyped date ends as wrong
            // usage with status 2 and not as an empty listing.
            if (!server::isDailyDate(day)) {
                std::cerr << "vortalin-server admin: not a date: " << day << "\n";
                return 2;
            }
            auto scores = server::openDailyStore(*database);
            server::DailyService daily(*store, *scores, {});
            std::fputs(daily.adminListing(day).c_str(), stdout);
            return 0;
        }
        if (command == "events" || command == "crashes") {
            std::string table;
            // -1 stands for "no --user given". 0 cannot have that role, as it is a user that may
            // be asked for: the records sent before the player had an account. The option's range
            // starts at 0, so -1 cannot come from the command line.
            std::int64_t eventUser = -1;
            // The test of the command is part of the loop's condition, so "crashes" skips the loop
            // and has its extra words refused after it. A recognised option moves `i` over its
            // value: with "--table NAME --user 5", the rounds start at words 1 and 3.
            for (std::size_t i = 1; command == "events" && i < rest.size(); ++i) {
                if (rest[i] == "--table" && i + 1 < rest.size() && server::isEventTable(rest[i + 1])) {
                    table = rest[++i];
                } else if (rest[i] == "--user" && i + 1 < rest.size() &&
                           toInt(rest[i + 1], eventUser, 0, INT64_MAX)) {
                    ++i;
                } else {
                    std::cerr << "vortalin-server admin: events takes --table NAME and --user ID, not "
                              << rest[i] << "\n";
                    return 2;
                }
            }
            if (command == "crashes" && rest.size() != 1) {
                std::cerr << kUsage;
                return 2;
            }
            // The listing is built in full before it is written, so an exception while reading
            // leaves standard output empty and a caller does not take half a listing for the
            // whole.
            auto events = server::openEventStore(*database);
            server::EventService eventService(*store, *events);
            const std::string listing = command == "events" ? eventService.adminEvents(table, eventUser)
                                                            : eventService.adminCrashes();
            std::fputs(listing.c_str(), stdout);
            return 0;
        }
        if (command == "stats" && rest.size() == 1) {
            server::Totals t = service.adminTotals();
            // The casts make the arguments match %lld whatever integer type the fields have.
            // Printing one by hand is enough for JSON here, as the values are plain numbers with
            // nothing to escape.
            std::printf(
                "{\"accounts\":%lld,\"revoked\":%lld,\"outOfSync\":%lld,\"applied\":%lld,\"refused\":%lld,"
                "\"noted\":%lld}\n",
                (long long)t.accounts, (long long)t.revoked, (long long)t.outOfSync, (long long)t.applied,
                (long long)t.refused, (long long)t.noted);
            return 0;
        }
        // From here on a command needs a user id as its second word, and that is checked before
        // the command's name. Ids start at 1, so "record 0" is refused here without asking the
        // database. The message reads rest[1] only in the branch where it exists.
        if (rest.size() < 2 || !toInt(rest[1], user, 1, INT64_MAX)) {
            std::cerr << "vortalin-server admin: "
                      << (rest.size() < 2 ? "no user id" : "not a user id: " + rest[1]) << "\n";
            return 2;
        }
        // The branches below leave their outcome in `ok` and the reason for a failure in `error`,
        // so that reporting and the exit status are settled in one place after them. The word
        // counts are exact: "set 7 MEMBER" without a value gets the usage text, not an empty
        // value.
        bool ok = false;
        if (command == "record" && rest.size() == 2) {
            std::string text;
            ok = service.adminRecord(user, text, error);
            if (ok) std::printf("%s\n", text.c_str());
        } else if (command == "revoke" && rest.size() == 2) {
            ok = service.adminRevoke(user, error);
        } else if (command == "set" && rest.size() == 4) {
            ok = service.adminSet(user, rest[2], rest[3], error);
        } else {
            std::cerr << kUsage;
            return 2;
        }
        if (!ok) std::cerr << "vortalin-server admin: " << error << "\n";
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "vortalin-server admin: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

// Starts the server in steps whose order matters: options, then the signal mask, then the database
// and the services on it, then the routes, then the listening ports, and the threads that serve
// them last. A failure before the end returns with nothing served yet. The objects live on this
// stack and refer to one another, so their order of declaration is also their lifetime: what is
// used is declared before its user.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "admin") return admin({args.begin() + 1, args.end()});

    std::string listen = "127.0.0.1:8787", db = "sqlite:vortalin-server.db", storeKeyPath;
    server::Settings settings;
    // A `queue` or `verifyQueue` of 0 means "not given": their options accept 1 and up, so the
    // defaults can be derived after parsing from the number of threads or verifiers. A `relayPort`
    // of 0 is a real value, though, and asks for a free port.
    std::int64_t threads = 32, queue = 0, relayPort = 0, drainSeconds = 10, drainGrace = 0;
    server::RelaySettings relaySettings;
    std::string publicRelayUrl, adminAssets, botServer;
    std::string webFolder;  // the page served at /play/ ("" none)
    server::FillInBot fillIn;
    server::HttpSettings http;
    bool quiet = false;
    bool noMigrate = false;
    server::DatabaseOptions dbOptions;
    server::MatchSettings matchSettings;
    server::DailySettings dailySettings;
    std::int64_t verifiers = static_cast<std::int64_t>(server::defaultVerifiers()), verifyQueue = 0;
    {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        // readlink does not terminate what it writes, so the string is made from the returned
        // length. If the link cannot be read, the bare program name is used; it has no slash, so
        // rfind gives npos, npos + 1 wraps to 0 and the folder part comes out empty, which leaves
        // the paths below relative.
        const std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "vortalin-server";
        // Taken from the program's own place and not from the working folder:
        // /opt/game/bin/vortalin-server looks for /opt/game/bin/vortalin. These are defaults, set
        // before parsing so that --game and --admin-assets can replace them.
        dailySettings.gameProgram = exe.substr(0, exe.rfind('/') + 1) + "vortalin";
        adminAssets = exe.substr(0, exe.rfind('/') + 1) + "admin";
        // build/bin/vortalin-server serves build/web when make web has made it.
        const std::string besideBin = exe.substr(0, exe.rfind('/') + 1) + "../web";
        struct stat info {};
        // The folder counts as built once it has an index.html. Otherwise webFolder stays empty,
        // and no page is registered further down.
        if (::stat((besideBin + "/index.html").c_str(), &info) == 0) webFolder = besideBin;
    }
    using server::numberOption;
    using server::textOption;
    // The returned function writes to the field given here, not to a copy, so that field must live
    // until parsing is over. The value is stored in milliseconds: 30 becomes 30000 ms.
    auto seconds = [](std::chrono::milliseconds& out) {
        return [&out](std::int64_t n) { out = std::chrono::seconds(n); };
    };
    // The entries write straight into the locals above, which hold the defaults, so an option left
    // out changes nothing. The bounds given to numberOption also keep the narrowing casts exact:
    // 3600 fits an int, and a lower bound of 0 or 1 keeps negative numbers out of std::size_t.
    // Whoever widens a range must look at the type it is cast to.
    const server::OptionTable options({
        {"--listen", "HOST:PORT", "address to serve (default 127.0.0.1:8787; port 0 picks a free one)",
         textOption(listen)},
        {"--db", "URL", "sqlite:PATH (default sqlite:vortalin-server.db) or postgresql://...",
         textOption(db)},
        {"--db-pool", "N", "PostgreSQL connections of this process (default 8)",
         numberOption(1, 1000, [&](std::int64_t n) { dbOptions.poolSize = static_cast<std::size_t>(n); })},
        {"--db-connect-timeout", "S",
         "seconds to wait for a PostgreSQL connection to open (default 5,\n"
         "unless the URL names a connect_timeout)",
         numberOption(1, 3600,
                      [&](std::int64_t n) { dbOptions.connectTimeoutSeconds = static_cast<int>(n); })},
        {"--db-pool-wait", "S",
         "seconds a request waits for a PostgreSQL connection when every one is in use,\n"
         "before it is answered 503 busy with Retry-After (default 10)",
         numberOption(1, 3600, [&](std::int64_t n) { dbOptions.poolWaitSeconds = static_cast<int>(n); })},
        {"--no-migrate", "",
         "start only on a database whose schema is this server's version\n"
         "(otherwise a fresh or older one is migrated at start)",
         server::switchOption(noMigrate)},
        {"--tls-cert", "FILE", "serve HTTPS with this certificate (PEM), with --tls-key",
         textOption(http.tlsCert)},
        {"--tls-key", "FILE", "the certificate's private key (PEM)", textOption(http.tlsKey)},
        {"--max-stage", "N", "stage maps of the game's package (default 3000)",
         numberOption(1, 100000,
                      [&](std::int64_t n) { settings.limits.maxStages = static_cast<std::size_t>(n); })},
        {"--sign-videos", "N", "check-in reward videos per day (default 1)",
         numberOption(0, 1000, [&](std::int64_t n) { settings.signVideosPerDay = static_cast<int>(n); })},
        {"--play-videos", "N", "shop reward videos per day (default 5)",
         numberOption(0, 1000, [&](std::int64_t n) { settings.playVideosPerDay = static_cast<int>(n); })},
        {"--store-key", "FILE",
         "the store's public key (PEM), which verifies the receipts of\n"
         "purchases; without it every store purchase is refused",
         textOption(storeKeyPath)},
        {"--threads", "N", "worker threads for the requests' database work (default 32)",
         numberOption(1, 1024, [&](std::int64_t n) { threads = n; })},
        {"--queue", "N",
         "requests that may wait for a worker before the server answers 503 busy\n"
         "(default 8 per worker thread)",
         numberOption(1, 1000000, [&](std::int64_t n) { queue = n; })},
        {"--io-threads", "N", "threads that serve the connections (default 2)",
         numberOption(1, 64, [&](std::int64_t n) { http.ioThreads = static_cast<std::size_t>(n); })},
        {"--max-per-address", "N", "connections open at once from one client address (default 256)",
         numberOption(1, 1000000, [&](std::int64_t n) { http.maxPerAddress = static_cast<std::size_t>(n); })},
        {"--trusted-proxy", "ADDR",
         "connections from ADDR are a proxy's: the log and the per-address cap\n"
         "take the client from its X-Forwarded-For",
         textOption(http.trustedProxy)},
        {"--header-seconds", "S", "time for a request's headers from its first byte (default 10)",
         numberOption(1, 3600, seconds(http.headerTimeout))},
        {"--idle-seconds", "S", "a kept-alive connection idle this long is closed (default 30)",
         numberOption(1, 3600, seconds(http.idleTimeout))},
        {"--drain-seconds", "S", "on SIGTERM, time to answer what has arrived before stopping (default 10)",
         numberOption(0, 3600, [&](std::int64_t n) { drainSeconds = n; })},
        {"--drain-grace", "S",
         "on SIGTERM, first serve this long with /health answering \"draining\"\n"
         "(default 0; set it to the load balancer's health-check interval)",
         numberOption(0, 3600, [&](std::int64_t n) { drainGrace = n; })},
        {"--web", "DIR",
         "serve the game's web page from DIR at /play/ (default: build/web\n"
         "beside this program, when make web has built it; \"none\": no page)",
         [&webFolder](const std::string& v) -> std::optional<std::string> {
             struct stat info {};
             // "none" is tested first, so no folder of that name is looked for; such a folder can
             // still be given as ./none. A wrong folder is refused at start, instead of answering
             // 404 to players later.
             if (v != "none" && (::stat(v.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
                 return "--web takes a folder (or none); " + v + " is none";
             // An empty value also undoes the default found beside the program, which is how
             // "none" turns the page off.
             webFolder = v == "none" ? "" : v;
             return std::nullopt;
         }},
        {"--game", "PATH",
         "the game's program, which verifies daily replays\n(default: vortalin beside this program)",
         textOption(dailySettings.gameProgram)},
        {"--verify-seconds", "N", "the time a daily replay may take to verify (default 120)",
         numberOption(1, 3600, [&](std::int64_t n) { dailySettings.verifySeconds = static_cast<int>(n); })},
        {"--verifiers", "N",
         "daily replays verified at once, each by a game process (default half the cores)",
         numberOption(1, 256, [&](std::int64_t n) { verifiers = n; })},
        {"--verify-queue", "N",
         "daily replays waiting or being verified; beyond, a submission is\n"
         "answered 503 with Retry-After (default 2 per verifier)",
         numberOption(1, 100000, [&](std::int64_t n) { verifyQueue = n; })},
        {"--relay-port", "N",
         "port of the versus relay on the same host (default 0: a free one,\n"
         "which POST /versus names to a signed-in player)",
         numberOption(0, 65535, [&](std::int64_t n) { relayPort = n; })},
        {"--public-relay-url", "URL",
         "the relay's ws:// or wss:// URL as players reach it (behind a\n"
         "proxy); default: the host a player asked on, with the relay port",
         [&publicRelayUrl](const std::string& v) -> std::optional<std::string> {
             const bool websocket = v.rfind("ws://", 0) == 0 || v.rfind("wss://", 0) == 0;
             if (!websocket || v.find_first_of(" \t\r\n\"\\") != std::string::npos)
                 return "--public-relay-url takes a ws:// or wss:// URL";
             publicRelayUrl = v;
             return std::nullopt;
         }},
        {"--bot-after", "S",
         "a player waiting alone this long is matched with a bot, the\n"
         "game's own program (default 10; 0: never)",
         numberOption(0, 3600, [&](std::int64_t n) { fillIn.after = std::chrono::seconds(n); })},
        {"--bot-server", "URL",
         "where the fill-in bot signs in (http:// or https://); default this\n"
         "process's listening address. With TLS, give a name the certificate\n"
         "covers, e.g. https://play.example.org:8787",
         [&botServer](const std::string& v) -> std::optional<std::string> {
             const bool web = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
             if (!web || v.find_first_of(" \t\r\n\"\\") != std::string::npos)
                 return "--bot-server takes an http:// or https:// URL";
             botServer = v;
             return std::nullopt;
         }},
        {"--bot-level", "LEVEL", "easy, normal or hard: how well that bot plays (default normal)",
         [&fillIn](const std::string& v) -> std::optional<std::string> {
             // Checked here so that a misspelt level stops the start with a message, not later
             // when a bot is first needed for a waiting player.
             if (v != "easy" && v != "normal" && v != "hard") return "--bot-level takes easy, normal or hard";
             fillIn.level = v;
             return std::nullopt;
         }},
        {"--relay-silence", "S",
         "seconds without a message before the relay counts a player as\n"
         "dropped (default 10)",
         numberOption(1, 3600, [&](std::int64_t n) { relaySettings.silence = std::chrono::seconds(n); })},
        {"--admin-assets", "DIR",
         "the dashboard's page (/admin/)\n(default: the folder admin beside this program)",
         textOption(adminAssets)},
        {"--quiet", "", "no access log", server::switchOption(quiet)},
    });
    bool help = false;
    // Bad options end with status 2 and the text on standard error. A call for help is a success:
    // it prints the same text on standard output, where it can be piped.
    if (auto bad = options.parse(args, help)) {
        std::cerr << "vortalin-server: " << *bad << "\n" << kUsage << options.help();
        return 2;
    }
    if (help) {
        std::cout << kUsage << options.help();
        return 0;
    }
    dailySettings.verifiers = static_cast<std::size_t>(verifiers);
    // Worked out after parsing because --verifiers changes it: 4 verifiers without --verify-queue
    // give a capacity of 8, while --verify-queue 3 gives 3 however many verifiers there are.
    dailySettings.queueCapacity = static_cast<std::size_t>(verifyQueue > 0 ? verifyQueue : 2 * verifiers);
    // The last colon divides host from port, so an IPv6 host may have colons of its own:
    // "::1:8787" gives "::1" and 8787. An address without a colon is refused before substr is
    // reached.
    std::size_t colon = listen.rfind(':');
    std::int64_t port = 0;
    if (colon == std::string::npos || !toInt(listen.substr(colon + 1), port, 0, 65535)) {
        std::cerr << "vortalin-server: --listen takes HOST:PORT\n";
        return 2;
    }
    std::string host = listen.substr(0, colon);
    // Unequal emptiness means that one of the two is missing. Going on with half a pair would
    // leave it unclear whether the operator meant HTTP or HTTPS.
    if (http.tlsCert.empty() != http.tlsKey.empty()) {
        std::cerr << "vortalin-server: --tls-cert and --tls-key go together\n";
        return 2;
    }

    // SIGTERM and SIGINT are taken by one thread, which stops the server; the
    // workers (started later) inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Has to come before a thread is started: one started earlier would keep the signals open, and
    // SIGTERM taken there would end the process at once, with no draining. A signal that arrives
    // during the rest of the start stays pending and is taken by sigwait at the end.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection that the client has closed raises SIGPIPE, which by default ends the
    // process. Ignored, it becomes an ordinary error of that one write.
    signal(SIGPIPE, SIG_IGN);
    server::AccessLog log(quiet ? nullptr : stderr);
    log.note(raiseOpenFileLimit());

    std::unique_ptr<server::StoreKey> storeKey;
    if (!storeKeyPath.empty()) {
        std::string error;
        storeKey = server::StoreKey::load(storeKeyPath, error);
        // A key that was asked for but cannot be loaded stops the start. Going on without it would
        // mean a server that refuses the purchases it was set up to accept.
        if (!storeKey) {
            std::cerr << "vortalin-server: " << error << "\n";
            return 1;
        }
        // A plain pointer to the key that `storeKey` owns. It must be set before `settings` is
        // handed to the service below, and `storeKey` must stay in place as long as that service
        // is used.
        settings.storeKey = storeKey.get();
    }

    // Declared outside the try block because they are needed until the server stops, with the
    // database first: locals are destroyed in reverse order, so the stores opened on it go before
    // it does.
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::DailyStore> dailyScores;
    std::unique_ptr<server::EventStore> eventStore;
    std::unique_ptr<server::Matchmaking> matchmaking;
    try {
        database = server::Database::open(db, dbOptions);
        if (!noMigrate)
            database->migrate();
        else
            database->requireCurrentSchema();
        store = server::openStore(*database);
        dailyScores = server::openDailyStore(*database);
        eventStore = server::openEventStore(*database);
        // Records an older server stored are counted for the dashboard once.
        std::size_t counted = 0;
        // One call counts a portion of the records and returns how many, so the loop runs until a
        // call finds none left: returns of 500, 500, 20 and 0 make 1020. Once they are counted,
        // the first call of a later start returns 0 and nothing is printed.
        for (std::size_t n; (n = eventStore->countOlderRecords()) > 0;) counted += n;
        if (counted > 0)
            std::cerr << "vortalin-server: counted " << counted << " older event records for the dashboard\n";
        matchmaking = std::make_unique<server::Matchmaking>(server::openMatchDb(*database, matchSettings),
                                                            matchSettings);
    } catch (const std::exception& e) {
        std::cerr << "vortalin-server: " << e.what() << "\n";
        return 1;
    }

    server::metrics::Registry metrics;
    server::Router router;
    server::Service service(*store, settings);
    server::registerEndpoints(router, service);
    server::DailyService daily(*store, *dailyScores, dailySettings);
    server::registerDailyEndpoints(router, daily);
    // The collector reads the queue at the moment it is called, so the figures are current and the
    // daily service need not report its changes. It holds a reference to `daily`, which has to
    // exist for as long as metrics are asked for.
    metrics.collect([&daily](server::metrics::Writer& w) {
        const server::VerificationQueue& q = daily.queue();
        w.gauge("vortalin_daily_verify_waiting", "Daily replays waiting for a verifier",
                static_cast<double>(q.waiting()));
        w.gauge("vortalin_daily_verify_running", "Daily replays being verified",
                static_cast<double>(q.verifying()));
        w.gauge("vortalin_daily_verify_capacity", "Places of the daily verification queue",
                static_cast<double>(q.capacity()));
    });
    // SQLite has no such pool, so these figures are left out there and not shown as zeros. When
    // leased equals size, a further request has to wait for a connection, for up to --db-pool-wait
    // seconds.
    if (database->kind() == server::Database::Kind::Postgres) {
        metrics.collect([&pool = database->pool()](server::metrics::Writer& w) {
            w.gauge("vortalin_db_pool_size", "PostgreSQL connections this process may hold",
                    static_cast<double>(pool.size()));
            w.gauge("vortalin_db_pool_leased", "PostgreSQL connections in use by a request",
                    static_cast<double>(pool.leased()));
            w.counter("vortalin_db_pool_reopened_total",
                      "PostgreSQL connections opened again after the database dropped them",
                      static_cast<double>(pool.reopened()));
        });
    }
    server::EventService events(*store, *eventStore);
    server::registerEventEndpoints(router, events);
    std::unique_ptr<server::WebPage> webPage;
    if (!webFolder.empty()) {
        // Kept in a variable of main because the route refers to the page without owning it.
        webPage = std::make_unique<server::WebPage>(webFolder);
        server::registerWebPage(router, *webPage);
    }
    server::Relay relay(*store, *matchmaking, log, relaySettings);
    if (!publicRelayUrl.empty()) relay.setAddress({publicRelayUrl, false, "", 0});
    // Bound before the routes and the fill-in bot are set up, and long before relay.start(), so a
    // port that is taken ends the program while no player is connected.
    if (relay.bind(host, static_cast<int>(relayPort)) < 0) {
        std::cerr << "vortalin-server: cannot listen for the versus relay on " << host << ":" << relayPort
                  << "\n";
        return 1;
    }
    // The relay takes the same certificate and key as the HTTP server, so one pair of options
    // covers both ports. This belongs before relay.start(), so that no connection is accepted
    // without TLS.
    if (!http.tlsCert.empty()) {
        std::string why;
        if (!relay.useTls(http.tlsCert, http.tlsKey, why)) {
            std::cerr << "vortalin-server: " << why << "\n";
            return 1;
        }
    }
    server::registerRelayEndpoints(router, *store, relay);
    router.get("/metrics", [&metrics](server::Call& call) {
        call.code = 0;
        return server::Answer{200, metrics.text(), "text/plain; version=0.0.4"};
    });
    // Hands the dashboard the same text that /metrics answers, so the two cannot disagree about
    // what a figure means. A metric added to the registry reaches both.
    server::ServerSamples samples([&metrics] { return metrics.text(); });
    // With SQLite the path is the database's own plus a suffix: play.db gives play.db.bot-curve,
    // so two databases in one folder do not share it. PostgreSQL has no local file to put it
    // beside.
    server::BotCurve botCurve(dailySettings.gameProgram, database->kind() == server::Database::Kind::Sqlite
                                                             ? database->sqlitePath() + ".bot-curve"
                                                             : std::string());
    server::AdminService adminService(*database, adminAssets, &samples, &botCurve);
    server::registerAdminEndpoints(router, adminService);

    const std::size_t workers = static_cast<std::size_t>(threads);
    // Without --queue the limit follows the threads: 32 threads allow 256 waiting requests, and 4
    // allow 32. The pool is declared after the services, so it is destroyed before them, and jobs
    // its destructor still runs find what they use alive.
    server::WorkerPool pool(workers, queue > 0 ? static_cast<std::size_t>(queue) : workers * 8);
    server::HttpServer httpServer(router, pool, log, metrics, http);
    std::string error;
    // Returns the port in use, which differs from the one asked for when that was 0. The lines
    // below therefore print `bound` and not `port`.
    const int bound = httpServer.bind(host, static_cast<int>(port), error);
    if (bound < 0) {
        std::cerr << "vortalin-server: cannot listen on " << listen << ": " << error << "\n";
        return 1;
    }
    // The first line on standard output names the address, so that a caller
    // that asked for port 0 learns the port.
    std::printf("listening on %s:%d\n", host.c_str(), bound);
    // Standard output to a pipe is buffered in blocks, so without the flush a caller waiting for
    // this line would wait until the process ends.
    std::fflush(stdout);
    log.note("listening on " + host + ":" + std::to_string(bound) + (http.tlsCert.empty() ? "" : " (https)"));
    log.note(std::string("the dashboard on ") + (http.tlsCert.empty() ? "http://" : "https://") + host + ":" +
             std::to_string(bound) + "/admin/ (its token: vortalin-server admin --db URL token)");
    log.note("versus relay on " + host + ":" + std::to_string(relay.port()) + (relay.tls() ? " (wss)" : "") +
             (publicRelayUrl.empty() ? "" : ", told as " + publicRelayUrl));
    // The fill-in bot signs in here as any player would.
    std::string botHost = host == "0.0.0.0" || host.empty() ? "127.0.0.1" : host == "::" ? "::1" : host;
    if (botHost.find(':') != std::string::npos && botHost.front() != '[') botHost = "[" + botHost + "]";
    fillIn.program = dailySettings.gameProgram;
    // Can be built only after the bind, since it contains the real port. --bot-server takes its
    // place entirely, for instance when the certificate names a host and not this address.
    fillIn.serverUrl = !botServer.empty() ? botServer
                                          : (http.tlsCert.empty() ? "http://" : "https://") + botHost + ":" +
                                                std::to_string(bound);
    fillIn.caFile = http.tlsCert;
    relay.setFillInBot(fillIn);
    log.note(storeKey ? "store receipts verified with " + storeKeyPath
                      : "no --store-key: every store purchase is refused");
    // The relay starts first and is stopped last. POST /versus sends players to it, so it has to
    // be running before the HTTP server can answer that request and until the last such request
    // has been answered.
    relay.start();
    httpServer.start();

    int signal = 0;
    // The main thread sleeps here while the server's own threads do the work. The signals stay
    // blocked afterwards, so a second SIGTERM during the drain is left pending and does not cut it
    // short.
    sigwait(&stopSignals, &signal);
    log.note(std::string("draining on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    const bool drained =
        httpServer.drain(std::chrono::seconds(drainGrace), std::chrono::seconds(drainSeconds));
    if (!drained) log.note("the drain time limit passed: the connections left were closed");
    relay.stop();
    log.note("stopped");
    // Running out of drain time is noted in the log but still ends with status 0, as the stop was
    // asked for. The locals are now destroyed in reverse order, the HTTP server first and the
    // database after the stores that use it.
    return 0;
}
