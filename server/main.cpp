// vortalin-server: the game server, and its operator commands.
//
//   vortalin-server [--listen HOST:PORT] [--db URL] [--tls-cert FILE --tls-key FILE]
//   vortalin-server admin --db URL record USERID | revoke USERID | set USERID MEMBER VALUE | stats | daily
//   [DATE]
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/Daily.h"
#include "server/Events.h"
#include "server/Http.h"
#include "server/Relay.h"
#include "server/Service.h"
#include "server/Store.h"

namespace {

const char* const kUsage =
    "usage: vortalin-server [options]\n"
    "       vortalin-server admin --db URL record USERID | revoke USERID | set USERID MEMBER VALUE | stats\n"
    "       vortalin-server admin --db URL daily [YYYY-MM-DD]   the day's top 10 (default today, UTC)\n"
    "       vortalin-server admin --db URL events [--table NAME] [--user ID]\n"
    "                             the game's event records, oldest first, one JSON object a line\n"
    "                             (user 0: sent before the player had an account)\n"
    "       vortalin-server admin --db URL crashes   the crash reports, oldest first\n"
    "options:\n"
    "  --listen HOST:PORT    address to serve (default 127.0.0.1:8787; port 0 picks a free one)\n"
    "  --db URL              sqlite:PATH (default sqlite:vortalin-server.db) or postgresql://...\n"
    "  --tls-cert FILE       serve HTTPS with this certificate (PEM), with --tls-key\n"
    "  --tls-key FILE        the certificate's private key (PEM)\n"
    "  --max-stage N         stage maps of the game's package (default 3000)\n"
    "  --sign-videos N       check-in reward videos per day (default 1)\n"
    "  --play-videos N       shop reward videos per day (default 5)\n"
    "  --threads N           worker threads (default 32)\n"
    "  --game PATH           the game's program, which verifies daily replays\n"
    "                        (default: vortalin beside this program)\n"
    "  --verify-seconds N    the time a daily replay may take to verify (default 120)\n"
    "  --relay-port N        port of the versus relay on the same host (default 0: a free one,\n"
    "                        which POST /versus names to a signed-in player)\n"
    "  --relay-silence S     seconds without a message before the relay counts a player as\n"
    "                        dropped (default 10)\n"
    "  --quiet               no access log\n";

// The whole text must be one decimal number within min and max, so an empty text, "+5", " 5", "7x"
// and a number too big for 64 bits are refused. out may already be written when the answer is
// false: "7x" leaves 7 in it, and 12 with a max of 10 leaves 12. Callers must use out only after
// true.
bool toInt(const std::string& text, std::int64_t& out, std::int64_t min, std::int64_t max) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

// Runs one operator command and returns the exit code of the process: 0 when done, 1 when the
// command or the database failed, 2 when the command line was wrong. Commands without a user id
// are handled first and return on their own; what is left shares the user id check and the error
// output at the end.
int admin(const std::vector<std::string>& args) {
    std::string db;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // --db may stand anywhere among the arguments, and the last one wins. Without a value
        // after it, it lands in rest like any other word.
        if (args[i] == "--db" && i + 1 < args.size())
            db = args[++i];
        else
            rest.push_back(args[i]);
    }
    // Unlike the server, the operator commands have no default database: a missing --db is a usage
    // mistake.
    if (db.empty() || rest.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        auto store = server::openStore(db);
        server::Service service(*store, {});
        const std::string& command = rest[0];
        std::int64_t user = 0;
        std::string error;
        if (command == "daily" && rest.size() <= 2) {
            const std::string day = rest.size() == 2 ? rest[1] : server::utcToday();
            if (!server::isDailyDate(day)) {
                std::cerr << "vortalin-server admin: not a date: " << day << "\n";
                return 2;
            }
            auto scores = server::openDailyStore(db);
            server::DailyService daily(*store, *scores, {});
            std::fputs(daily.adminListing(day).c_str(), stdout);
            return 0;
        }
        if (command == "events" || command == "crashes") {
            std::string table;
            // User 0 is a real choice, for events sent before there was an account. --user takes 0
            // and up, so -1 can only mean that the option was not given.
            std::int64_t eventUser = -1;
            // The loop runs for events only; crashes takes no options and has its argument count
            // checked after it. A pair is consumed only when its value is valid, so an unknown
            // table name is reported through its --table word.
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
            auto events = server::openEventStore(db);
            server::EventService eventService(*store, *events);
            const std::string listing = command == "events" ? eventService.adminEvents(table, eventUser)
                                                            : eventService.adminCrashes();
            std::fputs(listing.c_str(), stdout);
            return 0;
        }
        if (command == "stats" && rest.size() == 1) {
            server::Totals t = service.adminTotals();
            // The casts are needed because std::int64_t is long on some platforms, while %lld
            // reads a long long.
            std::printf(
                "{\"accounts\":%lld,\"revoked\":%lld,\"outOfSync\":%lld,\"applied\":%lld,\"refused\":%lld,"
                "\"noted\":%lld}\n",
                (long long)t.accounts, (long long)t.revoked, (long long)t.outOfSync, (long long)t.applied,
                (long long)t.refused, (long long)t.noted);
            return 0;
        }
        // This check comes before the command name is looked at, so an unknown command without an
        // id is answered with "no user id", and one with a valid id gets the usage text below. Ids
        // start at 1 here, as user 0 stands for no account.
        if (rest.size() < 2 || !toInt(rest[1], user, 1, INT64_MAX)) {
            std::cerr << "vortalin-server admin: "
                      << (rest.size() < 2 ? "no user id" : "not a user id: " + rest[1]) << "\n";
            return 2;
        }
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
        // StoreError is a std::runtime_error, so a database that cannot be opened ends here too,
        // with exit code 1 and not 2.
        std::cerr << "vortalin-server admin: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

// Starts in an order that matters: options, then the signal mask, then the databases, then the
// HTTP server with its endpoints, then both ports, and only then the threads that serve. Every
// failure before that point can simply return, since no thread started here needs joining yet.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "admin") return admin({args.begin() + 1, args.end()});

    std::string listen = "127.0.0.1:8787", db = "sqlite:vortalin-server.db", cert, key;
    server::Settings settings;
    std::int64_t threads = 32;
    std::int64_t relayPort = 0;
    server::RelaySettings relaySettings;
    bool quiet = false;
    server::DailySettings dailySettings;
    {
        char self[4096];
        // readlink does not end the text with a null byte, so the length comes from n.
        // "/opt/v/vortalin-server" gives "/opt/v/vortalin". If the link cannot be read, the
        // fallback name has no slash: rfind returns npos, npos + 1 wraps to 0, and the result is
        // plain "vortalin".
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "vortalin-server";
        dailySettings.gameProgram = exe.substr(0, exe.rfind('/') + 1) + "vortalin";
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the value and moves i past it, so that the loop does not read
        // it as an option. arg still refers to the option itself, which is what the error message
        // names.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto number = [&](std::int64_t& out, std::int64_t min, std::int64_t max) {
            std::string text;
            return value(text) && toInt(text, out, min, max);
        };
        std::int64_t n = 0;
        bool ok = true;
        if (arg == "--listen")
            ok = value(listen);
        else if (arg == "--db")
            ok = value(db);
        else if (arg == "--tls-cert")
            ok = value(cert);
        else if (arg == "--tls-key")
            ok = value(key);
        else if (arg == "--max-stage")
            ok = number(n, 1, 100000), settings.limits.maxStages = static_cast<std::size_t>(n);
        else if (arg == "--sign-videos")
            ok = number(n, 0, 1000), settings.signVideosPerDay = static_cast<int>(n);
        else if (arg == "--play-videos")
            ok = number(n, 0, 1000), settings.playVideosPerDay = static_cast<int>(n);
        else if (arg == "--threads")
            ok = number(threads, 1, 256);
        else if (arg == "--game")
            ok = value(dailySettings.gameProgram);
        else if (arg == "--verify-seconds")
            ok = number(n, 1, 3600), dailySettings.verifySeconds = static_cast<int>(n);
        else if (arg == "--relay-port")
            ok = number(relayPort, 0, 65535);
        else if (arg == "--relay-silence")
            ok = number(n, 1, 3600), relaySettings.silence = std::chrono::seconds(n);
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else
            ok = false;
        // The comma expressions above store n even when number() failed. Leaving here keeps such a
        // value from ever being used, so this check must stay ahead of any use of the settings.
        if (!ok) {
            std::cerr << "vortalin-server: bad option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    // The last colon separates the port, so the host may contain colons itself. A text without a
    // colon, or with nothing after it, is refused.
    std::size_t colon = listen.rfind(':');
    std::int64_t port = 0;
    if (colon == std::string::npos || !toInt(listen.substr(colon + 1), port, 0, 65535)) {
        std::cerr << "vortalin-server: --listen takes HOST:PORT\n";
        return 2;
    }
    std::string host = listen.substr(0, colon);
    // True when exactly one of the two was given. Both empty means plain HTTP.
    if (cert.empty() != key.empty()) {
        std::cerr << "vortalin-server: --tls-cert and --tls-key go together\n";
        return 2;
    }

    // SIGTERM and SIGINT are taken by one thread, which stops the server; the
    // workers (started later) inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The block must come before the first thread is created, or a thread without it could receive
    // the signal and end the process at once. A signal that arrives during startup stays pending
    // until the stopper thread waits for it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection that the client has closed would otherwise kill the whole process;
    // ignored, the write just fails with an error.
    signal(SIGPIPE, SIG_IGN);

    // Declared before the services and the relay, which are handed references to them: locals are
    // destroyed in reverse order, so the stores go last.
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::DailyStore> dailyScores;
    std::unique_ptr<server::EventStore> eventStore;
    try {
        store = server::openStore(db);
        dailyScores = server::openDailyStore(db);
        eventStore = server::openEventStore(db);
    } catch (const std::exception& e) {
        std::cerr << "vortalin-server: " << e.what() << "\n";
        return 1;
    }

    std::unique_ptr<httplib::Server> http;
    if (!cert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        // The constructor does not throw for an unusable certificate or key; it has to be asked.
        if (!tls->is_valid()) {
            std::cerr << "vortalin-server: cannot use the certificate " << cert << " with the key " << key
                      << "\n";
            return 1;
        }
        http = std::move(tls);
    } else {
        http = std::make_unique<httplib::Server>();
    }
    // httplib calls this when it starts listening and then owns the pool, hence the bare new.
    http->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // The library's limit lies 65536 bytes above kMaxBody, so a body slightly over kMaxBody is not
    // turned away by the library itself.
    http->set_payload_max_length(server::kMaxBody + (64 << 10));
    http->set_tcp_nodelay(true);
    http->set_keep_alive_max_count(10000);
    // An idle keep-alive connection holds a worker thread: let it go soon.
    http->set_keep_alive_timeout(5);
    http->set_read_timeout(15, 0);
    http->set_write_timeout(15, 0);

    server::AccessLog log(quiet ? nullptr : stderr);
    server::Service service(*store, settings);
    server::Router router(*http, log);
    server::registerEndpoints(router, service);
    server::DailyService daily(*store, *dailyScores, dailySettings);
    server::registerDailyEndpoints(router, daily);
    server::EventService events(*store, *eventStore);
    server::registerEventEndpoints(router, events);
    server::Relay relay(*store, log, relaySettings);
    // Only binds; the relay starts further down, once the HTTP port is bound as well. A failure of
    // either port therefore returns with no relay running.
    if (relay.bind(host, static_cast<int>(relayPort)) < 0) {
        std::cerr << "vortalin-server: cannot listen for the versus relay on " << host << ":" << relayPort
                  << "\n";
        return 1;
    }
    server::registerRelayEndpoints(router, *store, relay);

    // bind_to_any_port returns the chosen port, but bind_to_port only tells whether it worked. The
    // second is turned into the port or -1, so that one check covers both.
    int bound = port == 0 ? http->bind_to_any_port(host)
                          : (http->bind_to_port(host, static_cast<int>(port)) ? static_cast<int>(port) : -1);
    if (bound < 0) {
        std::cerr << "vortalin-server: cannot listen on " << listen << "\n";
        return 1;
    }
    // The first line on standard output names the address, so that a caller
    // that asked for port 0 learns the port.
    std::printf("listening on %s:%d\n", host.c_str(), bound);
    // Into a pipe, standard output is buffered in blocks, and a caller waiting for the port would
    // not see the line without this.
    std::fflush(stdout);
    log.note("listening on " + host + ":" + std::to_string(bound) + (cert.empty() ? "" : " (https)"));
    log.note("versus relay on " + host + ":" + std::to_string(relay.port()));
    relay.start();

    // Captures main's locals by reference, so both paths below join it before main returns.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        log.note(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
        http->stop();
    });
    // Blocks here while the server runs; http->stop() in the stopper thread makes it return.
    bool ok = http->listen_after_bind();
    if (ok) {
        stopper.join();
    } else {
        log.note("the server failed");
        // No signal has come, so the stopper still sits in sigwait and join would hang. This one
        // wakes it, which also logs "stopping on SIGTERM".
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    // Comes after HTTP has ended, so no request can still send a player to a relay that is going
    // away.
    relay.stop();
    log.note("stopped");
    return ok ? 0 : 1;
}
