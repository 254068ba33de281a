/*
 * Runs the versus relay: players connect by WebSocket, prove who they are, ask for a match, and
 * have their match messages passed to the opponent until one side leaves. A single thread running
 * the io context owns the sessions, the queue and the pairing. Matchmaking calls go to a small
 * pool whose strands keep their order, and answers that touch sessions are posted back to the io
 * context. A heartbeat keeps this relay registered in the shared store and reports matches still
 * missing a player. The same Impl also serves a socketless rehearsal with scripted clients, an
 * HTTP endpoint that tells a player which relay to join, and optional bot processes for players
 * waiting alone.
 */
#include "server/Relay.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>

#include "server/Http.h"
#include "server/Matchmaking.h"
#include "server/Service.h"
#include "server/Store.h"

// The process environment, which startBot() copies, with changes, for each bot.
extern char** environ;

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// A client has this long to finish its TLS and WebSocket handshakes.
constexpr auto kHandshakeTime = std::chrono::seconds(10);

// The match messages a client may hand on, with the integers each carries.
struct RelayKind {
    const char* name;
    // At most 2, because relay() takes the member names from a two-entry table, "a" and "b".
    int integers;
};
constexpr RelayKind kRelayKinds[] = {
    {"info", 2},      // win count and extra (the other side's integer message 67)
    {"stage", 1},     // stage value (68)
    {"score", 1},     // score (70)
    {"ready", 0},     // this side waits for the start; both ready: the start ('e')
    {"finished", 0},  // broke every block ('g')
    {"rematch", 0},   // asks for a rematch ('i')
};

// The result points into the constant table, so it stays valid for the whole run. Null means the
// kind is unknown, and relay() then refuses the message.
const RelayKind* relayKind(const std::string& name) {
    for (const RelayKind& kind : kRelayKinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

// A player's display name or nation as the relay passes it on: printable
// ASCII or any UTF-8 beyond it, no control characters, at most `max` bytes.
std::string cleanText(const rapidjson::Value& object, const char* member, std::size_t max,
                      const char* fallback) {
    // A missing member and one of another type both give the fallback, so a bad name does not stop
    // a player from being matched.
    auto found = object.FindMember(member);
    if (found == object.MemberEnd() || !found->value.IsString()) return fallback;
    std::string text(found->value.GetString(), found->value.GetStringLength());
    std::string out;
    for (char c : text) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
        // compare below 0x20 and be dropped.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
        out += c;
    }
    // Cut on a character boundary.
    if (out.size() > max) {
        // Steps back while the first byte to be cut off is a UTF-8 continuation byte. With max 8,
        // seven letters and a two-byte character make 9 bytes: out[8] is the character's second
        // byte, so cut becomes 7, and the whole character goes rather than half of it.
        std::size_t cut = max;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    // Text made up of control characters alone is empty by now and gets the fallback too.
    return out.empty() ? fallback : out;
}

// Builds one flat JSON object by chained put() calls, in the order of the calls. The writer
// escapes the strings, so client text cannot break the message's form.
class Json {
  public:
    Json() : w_(buffer_) { w_.StartObject(); }
    Json& put(const char* key, const std::string& value) {
        w_.Key(key);
        w_.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    Json& put(const char* key, std::int64_t value) {
        w_.Key(key);
        w_.Int64(value);
        return *this;
    }
    // Closes the object, so it comes last and once per Json.
    std::string text() {
        w_.EndObject();
        return std::string(buffer_.GetString(), buffer_.GetSize());
    }

  private:
    // Declared before w_, whose constructor takes a reference to it and then writes the opening
    // brace into it.
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> w_;
};

std::string refusal(const std::string& why) {
    return Json().put("op", "refused").put("error", why).text();
}

}  // namespace

// Declared ahead because Relay::Impl handles sessions by pointer, while Session in turn calls into
// Relay::Impl.
struct Session;
using SessionPtr = std::shared_ptr<Session>;

struct Relay::Impl {
    // Members are built in declaration order, whatever the order in this list: io comes before
    // acceptor, and db before beatStrand before beatTimer, since each needs the one before it.
    Impl(Store& s, Matchmaking& m, AccessLog& l, RelaySettings r)
        : store(s),
          matchmaking(m),
          log(l),
          settings(std::move(r)),
          acceptor(io),
          beatStrand(db.get_executor()),
          beatTimer(beatStrand) {}

    void accept();
    void received(const SessionPtr& session, const std::string& text);
    void hello(const SessionPtr& session, const rapidjson::Document& message);
    // First half of a match request: reserves the account and sends the question to the store.
    // arrived() is the second half, back on the relay's thread.
    void askMatch(const SessionPtr& session, const rapidjson::Document& message);
    // What the shared store made of a session's request for a match.
    void arrived(const SessionPtr& session, std::optional<Arrival> arrival);
    void pairHere(const SessionPtr& a, const SessionPtr& b, std::int64_t match);
    // The heartbeat's findings: matches still waiting for a player.
    void pendingSeen(const std::vector<PendingMatch>& pending);
    // This relay was given up for dead by the others: its matches are over.
    void endEverything();
    void beat();
    void scheduleBeat();
    void relay(const SessionPtr& session, const rapidjson::Document& message);
    // The session's match or place in the queue ends; `why` goes to the
    // opponent ("left" or "dropped").
    void leave(const SessionPtr& session, const char* why);
    void note(const std::string& line) { log.note("relay: " + line); }

    Store& store;
    Matchmaking& matchmaking;
    AccessLog& log;
    RelaySettings settings;
    asio::io_context io;
    tcp::acceptor acceptor;
    // Set when the relay serves wss://.
    std::unique_ptr<asio::ssl::context> tls;
    // The fill-in bots: started for a player waiting alone, ended by stop().
    struct Bot {
        pid_t pid;
        std::string dir;
        Clock::time_point started;
    };
    // The settings for bots. start() reads them to decide whether watchBots() runs at all.
    FillInBot fillIn;
    // Changed by watchBots() and startBot() on the relay's thread. endBots() takes over after that
    // thread has been joined.
    std::vector<Bot> bots;
    // Created in start() when bots are configured, and null otherwise.
    std::unique_ptr<asio::steady_timer> botWatch;
    // Goes up by one for each bot started, so the bots of one run get different seeds.
    std::uint64_t botSeed = 1;
    void watchBots();
    void startBot();
    void endBots();
    std::thread thread;
    // Negative until bind() succeeds. start() and the /versus endpoint take that as "no relay".
    int port = -1;
    // Sessions in the order they began to wait. An entry does not prove that its session still
    // waits, so watchBots() checks the pointer and the state before it acts on one.
    std::deque<std::weak_ptr<Session>> waiting;
    // Accounts waiting or in a match: one at a time each.
    std::map<std::int64_t, std::weak_ptr<Session>> busy;
    // Matches given back to the queue because a player never came.
    std::set<std::int64_t> cancelled;

    // The database work, off the relay's thread: each session's in order on
    // a strand of its own, the heartbeat on another.
    asio::thread_pool db{4};
    // The heartbeat and the timer that drives it share this strand, so scheduling, cancelling and
    // beating do not overlap once start() has handed over.
    asio::strand<asio::thread_pool::executor_type> beatStrand;
    asio::steady_timer beatTimer;
    // What registerRelay() publishes to the other relays. The first registration happens inside
    // start(), so the address should be complete by then.
    RelayAddress address;
    // This relay's number in the shared store, with 0 for not registered yet. Atomic because the
    // heartbeat writes it while the relay's thread and the HTTP side read it.
    std::atomic<std::int64_t> id{0};
    // Set by stop() on the caller's thread and read on beatStrand, hence atomic.
    std::atomic<bool> stopping{false};
    // Since when the heartbeat has worked without a break: only a relay that
    // has itself beaten for the whole dead time may call others dead (after
    // an outage of the database everyone's beat is old).
    std::optional<Clock::time_point> beatingSince;
    // The rehearsal's relay runs its database work at once, in turn.
    bool inlineDatabase = false;
    template <class Strand>
    void database(Strand& strand, std::function<void()> work) {
        if (inlineDatabase)
            work();
        else
            asio::post(strand, std::move(work));
    }
    Clock::time_point lastDbNote;
    // During a database outage each heartbeat and each request can fail. A line less than 30
    // seconds after the last one written is dropped, so that the log stays readable.
    void dbNote(const std::string& line) {
        const Clock::time_point now = Clock::now();
        if (now - lastDbNote < std::chrono::seconds(30)) return;
        lastDbNote = now;
        note(line);
    }
};

// One player's connection as the pairing sees it; the stream it runs on
// (plain or TLS) is the concern of SessionOn below.
struct Session : std::enable_shared_from_this<Session> {
    // hello() moves Greeting to Idle, askMatch() to Asking, and arrived() to Waiting or, when the
    // opponent already waits here, straight to Playing. Leaving, or losing the opponent, leads
    // back to Idle, from where the player may ask again.
    enum class State { Greeting, Idle, Asking, Waiting, Playing };

    explicit Session(Relay::Impl& r) : relay(r), strand(r.db.get_executor()) {}
    virtual ~Session() = default;
    virtual void start() = 0;
    virtual void send(std::string text) = 0;
    // Sends what is queued, then closes (a refused greeting).
    virtual void closeSoon() = 0;

    // May be called more than once, for instance by the silence watch and then by the read it
    // makes fail; only the first call counts. gone is set before leave(), so that nothing more is
    // queued for this session. The session must be owned by a shared_ptr.
    void closed(const char* why) {
        if (gone) return;
        gone = true;
        stopWatching();
        relay.leave(shared_from_this(), why);
    }
    // Ends any timer the session keeps, so that a pending wait does not hold the session alive.
    virtual void stopWatching() = 0;

    Relay::Impl& relay;
    // Set once in closed() and not cleared again. Callbacks and pairing check it, because a
    // session can outlive its connection while something still holds a pointer to it.
    bool gone = false;
    State state = State::Greeting;
    Clock::time_point waitingSince;
    // Set when this wait has been considered for a bot, and cleared when a new wait begins.
    bool botAsked = false;
    std::int64_t user = 0;
    std::string name, nation;
    // Weak, because two opponents holding each other by shared_ptr would keep both sessions alive
    // for good.
    std::weak_ptr<Session> opponent;
    // The match being played, 0 outside one. relay() compares it with the number in each message.
    std::int64_t match = 0;
    // The match the store paired this waiting session into, whose other
    // player has not arrived yet.
    std::int64_t pendingMatch = 0;
    // The session holds a place in the shared store.
    bool placed = false;
    // Runs this session's store calls one after another, so a depart() posted after an arrive()
    // cannot overtake it.
    asio::strand<asio::thread_pool::executor_type> strand;
};

// The network half of a session, written once for both transports. Ws is a WebSocket stream over
// plain TCP or over TLS, and kTls picks the few places where the two differ.
template <class Ws>
struct SessionOn final : Session {
    static constexpr bool kTls = !std::is_same_v<Ws, websocket::stream<beast::tcp_stream>>;

    SessionOn(Relay::Impl& r, tcp::socket socket)
        : Session(r), ws(makeStream(r, std::move(socket))), watch(ws.get_executor()) {}

    // if constexpr is needed rather than a plain if: the discarded branch would not compile, since
    // the plain stream has no constructor that takes a TLS context.
    static Ws makeStream(Relay::Impl& r, tcp::socket socket) {
        if constexpr (kTls)
            return Ws(std::move(socket), *r.tls);
        else
            return Ws(std::move(socket));
    }

    // Each pending operation captures this pointer, which is what keeps a connected session alive.
    // When the last handler is gone and nothing else holds it, the session and its socket go too.
    std::shared_ptr<SessionOn> self() { return std::static_pointer_cast<SessionOn>(shared_from_this()); }

    void start() override {
        // A client that connects and then says nothing is cut off.
        beast::get_lowest_layer(ws).expires_after(kHandshakeTime);
        if constexpr (kTls) {
            // On failure the handler just returns. The session is in no table yet, so dropping the
            // last pointer is all the cleanup there is.
            ws.next_layer().async_handshake(asio::ssl::stream_base::server,
                                            [me = self()](beast::error_code ec) {
                                                if (ec) return;
                                                me->acceptSocket();
                                            });
        } else {
            acceptSocket();
        }
    }

    void acceptSocket() {
        // The TCP stream's own deadline must be off before the WebSocket layer sets its timeouts,
        // or the two would work against each other. The upgrade itself therefore runs under
        // Beast's suggested server timeouts.
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // A longer message makes the read fail, which ends the session as dropped.
        ws.read_message_max(relay.settings.maxMessageBytes);
        ws.async_accept([me = self()](beast::error_code ec) {
            if (ec) return;
            me->heard = Clock::now();
            // The bucket starts full, so a client may send a burst straight after connecting.
            me->tokens = me->relay.settings.burst;
            me->refilled = me->heard;
            me->watchSilence();
            me->read();
        });
    }

    void read() {
        ws.async_read(buffer, [me = self()](beast::error_code ec, std::size_t) {
            // Any read error ends the session, a close by the client included, and the opponent is
            // told "dropped". An orderly exit from a match is the "leave" message.
            if (ec) return me->closed("dropped");
            const std::string text = beast::buffers_to_string(me->buffer.data());
            // The text is copied out first. Without emptying the buffer, the next message would be
            // appended to this one.
            me->buffer.consume(me->buffer.size());
            // Counts for messages the token bucket then refuses too: a client that sends too fast
            // is not silent.
            me->heard = Clock::now();
            if (me->allowed()) me->relay.received(me, text);
            // The next read starts after this message has been handled, so one client's messages
            // are handled in order and one at a time.
            if (!me->gone) me->read();
        });
    }

    // The token bucket: true when the message may be handled.
    bool allowed() {
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - refilled).count();
        refilled = now;
        // Tokens grow with the time passed, up to burst, and each handled message costs one. With
        // a rate of 10 and a burst of 20, a client holding 5 tokens has min(20, 5 + 0.5 * 10) = 10
        // after half a second, and 9 after its message.
        tokens = std::min(relay.settings.burst, tokens + seconds * relay.settings.ratePerSecond);
        if (tokens >= 1) {
            tokens -= 1;
            return true;
        }
        // The first drop is reported at once and later ones at most about once a second, so a
        // flood causes neither a flood of log lines nor one of answers. The number reported is the
        // total for the connection.
        if (++dropped == 1 || now - lastFloodNote > std::chrono::seconds(1)) {
            lastFloodNote = now;
            relay.note("user " + std::to_string(user) + " sends too fast: " + std::to_string(dropped) +
                       " messages dropped");
            send(refusal("too many messages"));
        }
        return false;
    }

    // Looks every half second and starts itself again, so a silent client is cut off up to about
    // half a second after its allowance ends.
    void watchSilence() {
        watch.expires_after(std::chrono::milliseconds(500));
        watch.async_wait([me = self()](beast::error_code ec) {
            if (ec || me->gone) return;
            if (Clock::now() - me->heard > me->relay.settings.silence) {
                // The session is closed before its socket, so the opponent hears of it at once.
                // Closing the socket then makes the pending read fail, which releases that
                // handler's hold on the session.
                me->closed("dropped");
                beast::error_code ignored;
                beast::get_lowest_layer(me->ws).socket().close(ignored);
                return;
            }
            me->watchSilence();
        });
    }

    // The cancelled wait completes with an error, so its handler returns without starting another.
    void stopWatching() override { watch.cancel(); }

    void send(std::string text) override {
        if (gone) return;
        // A client that reads nothing cannot make the relay hold without end.
        if (out.size() >= 256) return;
        // Adding at the back leaves references to the deque's other elements valid, so the string
        // being written may stay at the front meanwhile.
        out.push_back(std::move(text));
        // Beast allows one write at a time on a stream. While one is under way the text just waits
        // in the queue, and write() reaches it in turn.
        if (!writing) write();
    }

    // Sends the front of the queue and calls itself from the completion until the queue is empty.
    // writing stays true throughout that chain.
    void write() {
        if (out.empty() || gone) {
            writing = false;
            if (closeAfterWrite && !gone) close();
            return;
        }
        writing = true;
        ws.text(true);
        // The buffer refers to the queued string without copying it, so the string is removed in
        // the handler and not before.
        ws.async_write(asio::buffer(out.front()), [me = self()](beast::error_code ec, std::size_t) {
            if (ec) {
                me->writing = false;
                return;
            }
            me->out.pop_front();
            me->write();
        });
    }

    // With a write under way, the close follows when the queue has run empty; with none, write()
    // closes now.
    void closeSoon() override {
        closeAfterWrite = true;
        if (!writing) write();
    }

    // Nothing is done in the handler: the read still pending fails when the stream closes, and it
    // calls closed().
    void close() {
        ws.async_close(websocket::close_code::policy_error, [me = self()](beast::error_code) {});
    }

    // Declared before watch, whose constructor takes its executor from this stream.
    Ws ws;
    beast::flat_buffer buffer;
    asio::steady_timer watch;
    std::deque<std::string> out;
    bool writing = false;
    bool closeAfterWrite = false;

    Clock::time_point heard, refilled, lastFloodNote;
    double tokens = 0;
    long dropped = 0;
};

// Accepts one connection and then calls itself for the next. The new session is not stored here:
// the handlers begun by start() keep it alive.
void Relay::Impl::accept() {
    acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            // Returning without a new accept ends the chain once the acceptor is cancelled. After
            // any other error the relay goes on accepting.
            if (ec == asio::error::operation_aborted) return;
        } else if (tls) {
            std::make_shared<SessionOn<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>>(
                *this, std::move(socket))
                ->start();
        } else {
            std::make_shared<SessionOn<websocket::stream<beast::tcp_stream>>>(*this, std::move(socket))
                ->start();
        }
        accept();
    });
}

// The entry for each message let through by the rate limit. The session's state decides what is
// allowed: before the greeting nothing but "hello", and after it "hello" is an unknown op like any
// other.
void Relay::Impl::received(const SessionPtr& session, const std::string& text) {
    rapidjson::Document message;
    if (base::json::read(text, message, {settings.maxMessageBytes}) != base::json::Error::None ||
        !message.IsObject() || !message.HasMember("op") || !message["op"].IsString()) {
        session->send(refusal("not a relay message"));
        return;
    }
    const std::string op = message["op"].GetString();
    if (session->state == Session::State::Greeting) {
        if (op != "hello") {
            session->send(refusal("say hello first"));
            session->closeSoon();
            return;
        }
        hello(session, message);
        return;
    }
    // Needs no work: read() has already noted the time of the message, which is what keeps the
    // silence watch quiet.
    if (op == "ping") return;
    if (op == "match") return askMatch(session, message);
    if (op == "relay") return relay(session, message);
    if (op == "leave") return leave(session, "left");
    // At most 32 bytes of the client's own text are echoed back.
    session->send(refusal("unknown op \"" + op.substr(0, 32) + "\""));
}

// Turns a user id and token into an account. A missing member stays an empty string, so
// authenticate() decides about it, and it runs directly here rather than through database().
void Relay::Impl::hello(const SessionPtr& session, const rapidjson::Document& message) {
    std::string userText, token, why;
    if (message.HasMember("userId") && message["userId"].IsString()) userText = message["userId"].GetString();
    if (message.HasMember("token") && message["token"].IsString()) token = message["token"].GetString();
    std::optional<std::int64_t> user;
    try {
        user = authenticate(store, &userText, &token, why);
    } catch (const std::exception& e) {
        // The exception's text goes to the log while the client gets a general reason. user is
        // still empty, so the refusal below covers this case too.
        why = "the accounts cannot be read";
        note(std::string("hello: ") + e.what());
    }
    if (!user) {
        note("hello refused: " + why);
        session->send(refusal(why));
        // The refusal is queued just above, and closeSoon() lets it out before the connection
        // ends.
        session->closeSoon();
        return;
    }
    session->user = *user;
    session->state = Session::State::Idle;
    session->send(Json().put("op", "welcome").put("userId", *user).text());
}

void Relay::Impl::askMatch(const SessionPtr& session, const rapidjson::Document& message) {
    // Checks the account as well as the session, since one account may be connected twice. An
    // entry whose session no longer exists does not block it.
    auto held = busy.find(session->user);
    if (session->state != Session::State::Idle || (held != busy.end() && !held->second.expired())) {
        session->send(refusal("already waiting or in a match"));
        return;
    }
    session->name = cleanText(message, "name", 48, "Player");
    session->nation = cleanText(message, "nation", 8, "zz");
    // The account is reserved before the store is asked, so a second request from another
    // connection is refused while the answer is still on its way.
    busy[session->user] = session;
    session->state = Session::State::Asking;
    // Set before the store has answered, so that leave() during Asking still sends a depart(). It
    // runs after this arrive() on the same strand.
    session->placed = true;
    const std::int64_t self = id.load();
    database(session->strand, [this, session, self] {
        std::optional<Arrival> arrival;
        try {
            // Without a registration arrival stays empty, as it does after an exception, and
            // arrived() answers both with "unavailable".
            if (self != 0) arrival = matchmaking.arrive(session->user, self);
        } catch (const std::exception& e) {
            dbNote(std::string("matchmaking: ") + e.what());
        }
        // Sessions and the busy table belong to the relay's thread, so the answer goes back there
        // instead of being handled on the pool.
        asio::post(io, [this, session, arrival] { arrived(session, arrival); });
    });
}

void Relay::Impl::arrived(const SessionPtr& session, std::optional<Arrival> arrival) {
    // The player may have left or been cut off while the store was asked; leave() has then already
    // dealt with the place.
    if (session->gone || session->state != Session::State::Asking) return;
    // Undoes what askMatch() set up. The busy entry goes only if it still names this session, as
    // another connection may hold the account by now.
    auto free = [&](const std::string& why) {
        auto held = busy.find(session->user);
        if (held != busy.end() && held->second.lock() == session) busy.erase(held);
        session->state = Session::State::Idle;
        session->placed = false;
        session->send(refusal(why));
    };
    if (!arrival) return free("matchmaking is unavailable: try again later");
    if (arrival->kind == Arrival::Kind::Elsewhere) {
        note("user " + std::to_string(session->user) + " waits or plays on another relay");
        return free("already waiting or in a match");
    }
    // A match this relay has already cancelled is ignored, and the player waits as if unmatched.
    if (arrival->kind == Arrival::Kind::Matched && !cancelled.count(arrival->match)) {
        // count() comes first because busy[...] alone would add an empty entry for an account that
        // is not here.
        const SessionPtr other = busy.count(arrival->opponent) ? busy[arrival->opponent].lock() : nullptr;
        if (other && !other->gone && other->state == Session::State::Waiting)
            return pairHere(other, session, arrival->match);
        // The opponent is not waiting here yet. The session waits under this number until
        // pendingSeen() finds both players or gives the match up.
        session->pendingMatch = arrival->match;
    }
    session->state = Session::State::Waiting;
    session->waitingSince = Clock::now();
    session->botAsked = false;
    waiting.push_back(session);
    session->send(Json().put("op", "waiting").text());
}

// Sets up both sides in one go, on the relay's thread, so no message can be handled between the
// two halves. Each pass tells one player about the other.
void Relay::Impl::pairHere(const SessionPtr& first, const SessionPtr& second, std::int64_t match) {
    for (auto [self, peer] : {std::pair{first, second}, std::pair{second, first}}) {
        self->state = Session::State::Playing;
        self->match = match;
        self->pendingMatch = 0;
        self->opponent = peer;
        self->send(Json()
                       .put("op", "matched")
                       .put("match", match)
                       .put("opponent", peer->user)
                       .put("name", peer->name)
                       .put("nation", peer->nation)
                       .text());
    }
    note("match " + std::to_string(match) + ": users " + std::to_string(first->user) + " and " +
         std::to_string(second->user));
    // On the second player's strand, so the store hears of the start after that player's arrive().
    database(second->strand, [this, match] {
        try {
            matchmaking.started(match);
        } catch (const std::exception& e) {
            dbNote(std::string("matchmaking: ") + e.what());
        }
    });
}

// Works on a list read from the store a moment earlier on the pool, so each entry is checked
// against the sessions as they are now.
void Relay::Impl::pendingSeen(const std::vector<PendingMatch>& pending) {
    for (const PendingMatch& p : pending) {
        // The cancel is posted to the pool, so the store can still list a match this relay has
        // already given up.
        if (cancelled.count(p.match)) continue;
        const SessionPtr a = busy.count(p.a) ? busy[p.a].lock() : nullptr;
        const SessionPtr b = busy.count(p.b) ? busy[p.b].lock() : nullptr;
        auto waitingHere = [](const SessionPtr& s) {
            return s && !s->gone && s->state == Session::State::Waiting;
        };
        auto playing = [&](const SessionPtr& s) {
            return s && s->state == Session::State::Playing && s->match == p.match;
        };
        // Already running here; the store had just not recorded the start when the list was read.
        if (playing(a) || playing(b)) continue;
        if (waitingHere(a) && waitingHere(b)) {
            pairHere(a, b, p.match);
            continue;
        }
        // Gives the second player time to connect. With an arrival time of 5000, a match aged 4999
        // is left for a later heartbeat and one aged 5000 is cancelled.
        if (p.ageMs < settings.arrival.count()) continue;
        // Its second player never came: whoever did waits for someone else.
        cancelled.insert(p.match);
        note("match " + std::to_string(p.match) + ": a player never arrived; the other waits again");
        for (const SessionPtr& s : {a, b})
            if (waitingHere(s) && s->pendingMatch == p.match) s->pendingMatch = 0;
        // The number is copied, because p refers to a list that may be gone when the work runs.
        database(beatStrand, [this, match = p.match] {
            try {
                matchmaking.cancel(match);
            } catch (const std::exception& e) {
                dbNote(std::string("matchmaking: ") + e.what());
            }
        });
    }
}

// Each player in a match has an entry of their own in busy, so each is told directly and not
// through the opponent. Nothing is sent to the store, which has already dropped this relay's
// places.
void Relay::Impl::endEverything() {
    note("the shared store gave this relay up for dead: its matches are over");
    for (auto& [user, weak] : busy) {
        const SessionPtr s = weak.lock();
        if (!s || s->gone) continue;
        if (s->state == Session::State::Playing)
            s->send(Json().put("op", "left").put("match", s->match).put("why", "dropped").text());
        else
            s->send(refusal("the relay lost its place: ask again"));
        // With Idle set and placed cleared, a later leave() finds nothing to end and sends nothing
        // to the store.
        s->state = Session::State::Idle;
        s->placed = false;
        s->opponent.reset();
        s->match = s->pendingMatch = 0;
    }
    // Cleared after the loop, since erasing inside it would disturb the iteration.
    busy.clear();
    waiting.clear();
}

// The next wait is set after beat() returns, so beats do not overlap and a slow database stretches
// the gap between them.
void Relay::Impl::scheduleBeat() {
    if (stopping) return;
    beatTimer.expires_after(settings.beat);
    beatTimer.async_wait([this](beast::error_code ec) {
        if (ec || stopping) return;
        beat();
        scheduleBeat();
    });
}

// Runs on the pool, apart from the first call made directly by start() or by the rehearsal. It may
// not touch sessions itself, so its findings are posted to io.
void Relay::Impl::beat() {
    try {
        // Also the retry: if the database was down at start(), each later beat tries to register
        // until it succeeds.
        if (id == 0) {
            id = matchmaking.registerRelay(address);
            note("registered in the shared store as relay " + std::to_string(id.load()));
            beatingSince = Clock::now();
        }
        std::vector<PendingMatch> pending;
        // False means that the store no longer knows this relay. It registers afresh under a new
        // id and ends its old matches; the early return skips the rest of this beat, which
        // belonged to the old id.
        if (!matchmaking.beat(id, pending)) {
            id = matchmaking.registerRelay(address);
            beatingSince = Clock::now();
            asio::post(io, [this] { endEverything(); });
            note("registered again as relay " + std::to_string(id.load()));
            return;
        }
        if (!beatingSince) beatingSince = Clock::now();
        if (!pending.empty()) asio::post(io, [this, pending] { pendingSeen(pending); });
        // With a dead time of 15 seconds, a relay whose beats succeed again at second 100 judges
        // no other before second 115, which gives the others time to renew their own beats.
        if (Clock::now() - *beatingSince >= matchmaking.settings().deadAfter) {
            const std::vector<std::int64_t> ended = matchmaking.endDeadRelays();
            if (!ended.empty())
                note(std::to_string(ended.size()) + " match(es) of a relay that stopped beating ended");
        }
    } catch (const std::exception& e) {
        // One failed beat breaks the run, and the next success starts the count again.
        beatingSince.reset();
        dbNote(std::string("heartbeat: ") + e.what());
    }
}

void Relay::Impl::relay(const SessionPtr& session, const rapidjson::Document& message) {
    // Empty when there is no match or the opponent's session no longer exists.
    const SessionPtr peer = session->opponent.lock();
    const auto matchField = message.FindMember("match");
    // A message sent just before the last match ended may arrive during the next one. Its old
    // number keeps it from the new opponent.
    const bool sameMatch = matchField != message.MemberEnd() && matchField->value.IsInt64() &&
                           matchField->value.GetInt64() == session->match;
    if (session->state != Session::State::Playing || !peer || !sameMatch) {
        session->send(refusal("that match has ended"));
        return;
    }
    const auto from = message.FindMember("from");
    // The member may be left out. If it is there it must name the sender, and the message passed
    // on carries the session's own user either way.
    if (from != message.MemberEnd() && (!from->value.IsInt64() || from->value.GetInt64() != session->user)) {
        note("user " + std::to_string(session->user) + " sent a message in another user's name");
        session->send(refusal("a message in another user's name"));
        return;
    }
    const auto kindField = message.FindMember("msg");
    const RelayKind* kind = kindField != message.MemberEnd() && kindField->value.IsString()
                                ? relayKind(kindField->value.GetString())
                                : nullptr;
    if (!kind) {
        session->send(refusal("not a match message"));
        return;
    }
    // The message is built anew from checked values and not forwarded as received, so extra
    // members sent by the client do not reach the opponent. An "info" with a 3 and b 120 arrives
    // with those two numbers and the relay's own op, match and from.
    Json out;
    out.put("op", "relay").put("match", session->match).put("from", session->user).put("msg", kind->name);
    static const char* const kIntegers[] = {"a", "b"};
    for (int i = 0; i < kind->integers; ++i) {
        const auto value = message.FindMember(kIntegers[i]);
        // IsInt accepts just whole numbers in the 32-bit range. One bad integer refuses the whole
        // message, since nothing has been sent yet.
        if (value == message.MemberEnd() || !value->value.IsInt()) {
            session->send(refusal(std::string("\"") + kind->name + "\" carries integers a and b"));
            return;
        }
        out.put(kIntegers[i], static_cast<std::int64_t>(value->value.GetInt()));
    }
    peer->send(out.text());
}

// Shared by the "leave" message and by closed(). A session that is merely Idle comes through
// without any message or store call.
void Relay::Impl::leave(const SessionPtr& session, const char* why) {
    if (session->state == Session::State::Greeting) return;
    auto held = busy.find(session->user);
    // A second connection of the same account can close while the first one plays. It is not the
    // holder, so the first one's entry and place stay.
    const bool holder = held != busy.end() && held->second.lock() == session;
    if (holder) busy.erase(held);
    if (session->state == Session::State::Playing) {
        if (const SessionPtr peer = session->opponent.lock()) {
            peer->send(Json().put("op", "left").put("match", session->match).put("why", why).text());
            // The opponent is freed completely here, account included, and may ask for a new match
            // at once. Its own later leave() then finds it Idle, so the match is ended in the
            // store once.
            peer->state = Session::State::Idle;
            peer->opponent.reset();
            peer->match = 0;
            peer->placed = false;
            auto peerHeld = busy.find(peer->user);
            if (peerHeld != busy.end() && peerHeld->second.lock() == peer) busy.erase(peerHeld);
        }
        note("match " + std::to_string(session->match) + ": user " + std::to_string(session->user) + " " +
             why);
        // The values are copied into the work because the session's match number is reset below,
        // before the pool may get to it.
        database(session->strand, [this, match = session->match, reason = std::string(why)] {
            try {
                matchmaking.endMatch(match, reason);
            } catch (const std::exception& e) {
                dbNote(std::string("matchmaking: ") + e.what());
            }
        });
    } else if (session->placed && holder) {
        // Waiting, or still asking: the place in the queue goes.
        database(session->strand, [this, user = session->user, self = id.load()] {
            try {
                matchmaking.depart(user, self);
            } catch (const std::exception& e) {
                dbNote(std::string("matchmaking: ") + e.what());
            }
        });
    }
    session->state = Session::State::Idle;
    session->opponent.reset();
    session->match = 0;
    session->pendingMatch = 0;
    session->placed = false;
}

namespace {

// A client of the rehearsal: what the relay sends it is kept, in order.
struct ScriptedSession final : Session {
    using Session::Session;
    void start() override {}
    void send(std::string text) override {
        if (!gone) out.push_back(std::move(text));
    }
    // Just remembered: the next say() for this client turns it into the end of the connection.
    void closeSoon() override { closing = true; }
    void stopWatching() override {}
    std::vector<std::string> out;
    bool closing = false;
};

}  // namespace

struct RelayRehearsal::Impl {
    Impl(Store& store, Matchmaking& matchmaking, RelaySettings settings)
        : log(nullptr), relay(store, matchmaking, log, std::move(settings)) {
        // The store's answers come back within each message's turn.
        relay.inlineDatabase = true;
        // One beat registers the relay, without which each match request would be answered as
        // unavailable. No timer runs in a rehearsal.
        relay.beat();
    }
    // Runs what the relay's thread would have run by now.
    void settle() {
        // poll() leaves the context stopped once it runs out of work, and without restart() the
        // next poll() would return without running anything.
        relay.io.restart();
        relay.io.poll();
    }
    // Declared before relay, which keeps a reference to it. clients comes last so that the
    // sessions go before the relay whose pool their strands use.
    AccessLog log;
    Relay::Impl relay;
    std::vector<std::shared_ptr<ScriptedSession>> clients;
};

RelayRehearsal::RelayRehearsal(Store& store, Matchmaking& matchmaking, std::size_t clients,
                               RelaySettings settings)
    : impl_(std::make_unique<Impl>(store, matchmaking, std::move(settings))) {
    for (std::size_t i = 0; i < clients; ++i)
        impl_->clients.push_back(std::make_shared<ScriptedSession>(impl_->relay));
}

RelayRehearsal::~RelayRehearsal() {
    // Goes through leave(), so matches and queue places are given back to the store before the
    // relay retires below.
    for (auto& client : impl_->clients) client->closed("dropped");
    impl_->settle();
    if (const std::int64_t self = impl_->relay.id.load()) {
        try {
            impl_->relay.matchmaking.retire(self);
        } catch (const std::exception&) {
        }
    }
}

// Gives the relay one message as if client index had sent it and runs what follows from it before
// returning. An index out of range throws.
void RelayRehearsal::say(std::size_t index, const std::string& text) {
    const auto& client = impl_->clients.at(index);
    if (client->closing) {
        client->closed("dropped");
        impl_->settle();
        return;
    }
    if (!client->gone) impl_->relay.received(client, text);
    impl_->settle();
}

std::vector<std::string> RelayRehearsal::heard(std::size_t index) {
    impl_->settle();
    // Hands over the messages and empties the list, so the next call returns just what came since.
    return std::exchange(impl_->clients.at(index)->out, {});
}

Relay::Relay(Store& store, Matchmaking& matchmaking, AccessLog& log, RelaySettings settings)
    : impl_(std::make_unique<Impl>(store, matchmaking, log, settings)) {}

Relay::~Relay() {
    stop();
}

int Relay::bind(const std::string& host, int port) {
    beast::error_code ec;
    // make_address() reads numeric addresses and does not look names up, so "localhost" is
    // translated, and any other name makes bind() return -1.
    const tcp::endpoint at(asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec),
                           static_cast<unsigned short>(port));
    if (ec) return -1;
    impl_->acceptor.open(at.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(at, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return -1;
    // Asked of the socket, because port 0 lets the system choose one.
    impl_->port = impl_->acceptor.local_endpoint().port();
    if (impl_->address.port == 0) {
        impl_->address.port = impl_->port;
        // Skipped if setAddress() has already given a port. A wildcard host is no address a player
        // could connect to, so it is left empty, and relayUrlFor() then uses the host the player
        // came by.
        impl_->address.host = host == "0.0.0.0" || host == "::" ? std::string() : host;
    }
    return impl_->port;
}

void Relay::Impl::watchBots() {
    botWatch->expires_after(std::chrono::milliseconds(250));
    botWatch->async_wait([this](beast::error_code ec) {
        if (ec) return;
        const Clock::time_point now = Clock::now();
        // Collect the bots that ended; end those that outstay their lifetime.
        std::erase_if(bots, [&](const Bot& bot) {
            // A killed bot may not be collected until a later round. Its process number stays
            // reserved until wait4() collects it, so a repeated kill cannot hit another process.
            if (now - bot.started > fillIn.lifetime) ::kill(bot.pid, SIGKILL);
            int status = 0;
            rusage used{};
            // WNOHANG makes this return at once, with 0 for a bot still running, so the relay's
            // thread is not held up.
            if (::wait4(bot.pid, &status, WNOHANG, &used) != bot.pid) return false;
            // What a bot costs: its processor time over its life, for the operator.
            const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                               static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
            const double life = std::chrono::duration<double>(now - bot.started).count();
            char line[160];
            std::snprintf(line, sizeof line, "a bot ended after %.2f s, with %.3f s of processor time", life,
                          cpu);
            note(line);
            std::error_code ignored;
            std::filesystem::remove_all(bot.dir, ignored);
            return true;
        });
        // A player waiting alone long enough gets one bot; a bot waiting
        // (its player gone) gets none.
        for (const auto& weak : waiting) {
            const SessionPtr session = weak.lock();
            if (!session || session->gone || session->state != Session::State::Waiting || session->botAsked)
                continue;
            // rfind with position 0 tests whether the name begins with the text, without searching
            // the rest.
            if (session->name.rfind("Bot (", 0) == 0 || now - session->waitingSince < fillIn.after) continue;
            session->botAsked = true;
            if (bots.size() >= fillIn.most) {
                note("user " + std::to_string(session->user) + " waits alone, but no more bots may run");
                break;
            }
            note("user " + std::to_string(session->user) + " waits alone: a bot is started");
            startBot();
            // At most one bot per round, so a new bot has a quarter of a second before the next
            // waiting player is looked at.
            break;
        }
        watchBots();
    });
}

void Relay::Impl::startBot() {
    std::error_code ec;
    // mkdtemp() replaces the Xs in place, so the path has to be a string that can be changed.
    std::string dir = (std::filesystem::temp_directory_path(ec) / "vortalin-fillin-XXXXXX").string();
    if (ec || !::mkdtemp(dir.data())) {
        note("no scratch folder for a bot");
        return;
    }
    // The bot makes its scratch files in its own temporary folder, so that
    // nothing outlives it.
    std::vector<std::string> env;
    // The inherited values are left out before new ones are added: with two entries of one name
    // the bot might read the old one.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "TAVI_CA_FILE=", 13) != 0)
            env.push_back(*e);
    env.push_back("TMPDIR=" + dir);
    if (!fillIn.caFile.empty()) env.push_back("TAVI_CA_FILE=" + fillIn.caFile);
    std::vector<std::string> args = {
        fillIn.program, "--headless",    "--data",      dir + "/data", "--seed",  std::to_string(botSeed++),
        "--autoplay",   "default",       "--bot-level", fillIn.level,  "--start", "versus",
        "--server",     fillIn.serverUrl};
    // These arrays point into args and env, which must therefore stay unchanged until the bot has
    // been started. Both need a null pointer at the end.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The server's blocked stop signals are not the bot's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawn() returns the error number itself and does not search PATH, so fillIn.program
    // has to be a path to the file.
    const int failed =
        ::posix_spawn(&pid, fillIn.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        note("the bot cannot be started: " + std::string(std::strerror(failed)));
        // No entry was made in bots, so nobody else would remove this folder.
        std::filesystem::remove_all(dir, ec);
        return;
    }
    bots.push_back({pid, dir, Clock::now()});
}

void Relay::Impl::endBots() {
    for (const Bot& bot : bots) {
        ::kill(bot.pid, SIGKILL);
        // Waits until the process has really ended, and again if a signal interrupts the wait, so
        // that its folder is removed after its last write.
        while (::waitpid(bot.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(bot.dir, ignored);
    }
    bots.clear();
}

void Relay::setFillInBot(FillInBot bot) {
    impl_->fillIn = std::move(bot);
}

void Relay::setAddress(const RelayAddress& address) {
    // A port of 0 in the new address means "the one bind() chose", so bind() and setAddress() may
    // come in either order.
    const int port = impl_->address.port;
    impl_->address = address;
    if (impl_->address.port == 0) impl_->address.port = port;
}

std::int64_t Relay::id() const {
    return impl_->id.load();
}

Matchmaking& Relay::matchmaking() const {
    return impl_->matchmaking;
}

void Relay::start() {
    // Does nothing without a successful bind() or when the relay already runs.
    if (impl_->port < 0 || impl_->thread.joinable()) return;
    impl_->address.tls = impl_->tls != nullptr;
    // The first registration before any player is served, so that POST
    // /versus can name this relay at once (when the database answers).
    impl_->beat();
    // The timer belongs to beatStrand, so even its first use is posted there.
    asio::post(impl_->beatStrand, [this] { impl_->scheduleBeat(); });
    impl_->accept();
    if (impl_->fillIn.after.count() > 0 && !impl_->fillIn.program.empty() &&
        !impl_->fillIn.serverUrl.empty()) {
        impl_->botWatch = std::make_unique<asio::steady_timer>(impl_->io);
        impl_->watchBots();
    }
    // Started last: the first accept and the bot timer are already set, so run() has work and does
    // not return at once.
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

void Relay::stop() {
    if (!impl_->thread.joinable()) return;
    // Handlers still queued no longer run, so after the join nothing else touches the sessions or
    // the bots.
    impl_->io.stop();
    impl_->thread.join();
    // Set before the timer is cancelled, so a beat already under way does not schedule another.
    impl_->stopping = true;
    asio::post(impl_->beatStrand, [this] { impl_->beatTimer.cancel(); });
    // Waits for the store calls already posted, so ended matches are recorded before the relay
    // retires. A timer wait still pending would hold this up, hence the cancel above.
    impl_->db.join();
    impl_->endBots();
    // A clean stop ends this relay's matches in the store at once (the
    // players' sockets close with the process).
    if (const std::int64_t self = impl_->id.load()) {
        try {
            impl_->matchmaking.retire(self);
        } catch (const std::exception& e) {
            impl_->note(std::string("matchmaking: the relay could not retire: ") + e.what());
        }
    }
}

int Relay::port() const {
    return impl_->port;
}

bool Relay::useTls(const std::string& certFile, const std::string& keyFile, std::string& error) {
    // Built aside and installed once both files have loaded, so a failure leaves the earlier
    // setting as it was. Call it before start(), which records in the address whether players
    // connect by TLS.
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    beast::error_code ec;
    context->use_certificate_chain_file(certFile, ec);
    if (!ec) context->use_private_key_file(keyFile, asio::ssl::context::pem, ec);
    if (ec) {
        error = "the relay cannot use the certificate " + certFile + " with the key " + keyFile + ": " +
                ec.message();
        return false;
    }
    impl_->tls = std::move(context);
    return true;
}

bool Relay::tls() const {
    return impl_->tls != nullptr;
}

// Chooses the URL a player is sent to. A configured public URL wins; otherwise the host comes from
// the request if the player is to stay on this process or the relay published no host, and from
// the relay's address if not.
std::string relayUrlFor(const RelayAddress& relay, const std::string* hostHeader, bool own) {
    if (!relay.publicUrl.empty()) return relay.publicUrl;
    std::string host = relay.host;
    if (own || host.empty()) {
        // The host the player reached this process by, without its port.
        host = hostHeader ? *hostHeader : std::string();
        // An IPv6 literal contains colons itself, so it is cut after its closing bracket. Any
        // other host is cut at the first colon: "gamehost:8080" becomes "gamehost".
        if (!host.empty() && host.front() == '[') {
            host = host.substr(0, host.find(']') + 1);
        } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
            host.resize(colon);
        }
        // The Host header is the client's text and goes into a URL, so one with any other
        // character is replaced by the relay's own host.
        const bool plain =
            host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:") ==
            std::string::npos;
        if (host.empty() || !plain) host = relay.host.empty() ? "127.0.0.1" : relay.host;
    } else if (host.find(':') != std::string::npos && host.front() != '[') {
        // An IPv6 host needs brackets, or its colons would run into the port.
        host = "[" + host + "]";
    }
    return std::string(relay.tls ? "wss://" : "ws://") + host + ":" + std::to_string(relay.port) + "/versus";
}

void registerRelayEndpoints(Router& router, Store& store, Relay& relay) {
    // The handler keeps references, so the store and the relay must live as long as the router can
    // call it.
    router.post("/versus", [&store, &relay](Call& call) {
        const char* const unavailable = "matchmaking is unavailable: the database cannot be reached";
        if (relay.port() < 0) return codeAnswer(call, 503, -3, "no relay");
        Placement placed;
        const std::int64_t self = relay.id();
        try {
            std::string why;
            const std::optional<std::int64_t> user =
                authenticate(store, call.header("userId"), call.header("token"), why);
            if (!user) return codeAnswer(call, 401, -999, why);
            call.user = *user;
            // Checked after the login, so the call is logged with its user even when the relay has
            // no registration yet.
            if (self == 0) return codeAnswer(call, 503, -3, unavailable);
            // The store may name another relay than this one, for instance the one where the
            // opponent waits, so the answer is built from the returned address.
            placed = relay.matchmaking().ask(*user, self);
        } catch (const StoreError& e) {
            Answer answer = codeAnswer(call, 503, -3, unavailable);
            // The database's own words go into the call's record, and the client gets just the
            // general text.
            call.error = e.what();
            return answer;
        }
        // The success answer is not made by codeAnswer(), so its code is recorded by hand.
        call.code = 0;
        call.hasCode = true;
        Json answer;
        answer.put("code", std::int64_t{0})
            .put("port", std::int64_t{placed.address.port})
            .put("url", relayUrlFor(placed.address, call.header("Host"), placed.relay == self));
        return Answer{200, answer.text()};
    });
}

}  // namespace server
