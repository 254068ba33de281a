/*
 * Runs one versus match at a time as a state machine over JSON texts, with two ways in and one
 * shared middle. A quick match goes from ask() through findRelay() and connect() to the socket
 * callbacks, while playBot() and awaitPeer() skip all that and start in Waiting with a peer. Both
 * ways meet in received() for incoming texts and in post() for outgoing ones, so the code between
 * them rarely asks which transport is used. Ends go through leave() or lost(), which close the
 * transport and then reset. Delayed work that returns to this object carries the generation it
 * started in and gives up once reset() has raised it.
 */
#include "host/desktop/VersusRelay.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/VortalinGame.h"
#include "host/desktop/VersusBot.h"
#include "i18n/NationWord.h"
#include "native/hNetworkMessage.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"

namespace {

// How long the account's login may take before a match can be asked for.
constexpr int kAccountTries = 50;
// With 50 tries this gives the sign-in about 10 seconds (50 × 0.2).
constexpr float kAccountRetrySeconds = 0.2f;
// How long the versus screen may take to come up once paired.
constexpr int kSceneTries = 300;
// With 300 tries the wait for the versus screen is about 30 seconds (300 × 0.1).
constexpr float kSceneRetrySeconds = 0.1f;
// A hub call a moment later, as a phone's host answers on a later frame.
constexpr float kAnswerDelay = 0.05f;
// A match played straight with a peer has no relay to number it.
constexpr int kPeerMatch = 1;

hNetworkMessage* hub() {
    return hNetworkMessage::getInstance();
}

// The singleton may be null, so callers test it before each use.
tavibridge::NetSdkBridge* bridge() {
    return tavibridge::NetSdkBridge::msSingleton;
}

void note(const std::string& line) {
    engine::log(engine::LogLevel::Info, "[host] versus: " + line);
}

// A player who asked from the main menu sees that something is under way,
// and when it came to nothing, in the device's language.
void toastOutsideMatch(int word) {
    // A running game of any mode suppresses the toast, and so does a word with no text for the
    // language.
    if (VortalinGame::isInstance()) return;
    if (const char* text = getNationWordText(word, hub()->m_nLanguageCode)) hub()->setToastMsg(text);
}

// The mode alone is not enough: it counts only while a game instance exists.
bool inVersusScene() {
    return VortalinGame::isInstance() && hGameControl::getInstance()->m_nGameMode == eGameMode_Versus;
}

// "http://host:port/…" → "ws://host:relayPort/versus" ("https://" →
// "wss://"), for a server that names only the relay's port; empty when
// the server's address is neither.
std::string relayUrl(const std::string& server, int port) {
    const bool tls = server.rfind("https://", 0) == 0;
    const std::string scheme = tls ? "https://" : "http://";
    if (server.rfind(scheme, 0) != 0) return {};
    std::string authority = server.substr(scheme.size());
    authority = authority.substr(0, authority.find('/'));
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) authority.resize(colon);
    if (authority.empty()) return {};
    return (tls ? "wss://" : "ws://") + authority + ":" + std::to_string(port) + "/versus";
}

// The relay URL of the server's answer: its own "url" when it names a
// WebSocket address, else the server's host with the answer's port.
std::string relayUrlOf(const rapidjson::Document& answer, const std::string& server) {
    // An address that is not a WebSocket one, has 2048 characters or more, or contains white space
    // is passed over, and the port is tried instead.
    auto url = answer.FindMember("url");
    if (url != answer.MemberEnd() && url->value.IsString()) {
        const std::string text(url->value.GetString(), url->value.GetStringLength());
        const bool websocket = text.rfind("ws://", 0) == 0 || text.rfind("wss://", 0) == 0;
        if (websocket && text.size() < 2048 && text.find_first_of(" \t\r\n") == std::string::npos)
            return text;
    }
    // The port must be an integer from 1 to 65535; otherwise the empty result tells findRelay()
    // that there is no relay to use.
    auto port = answer.FindMember("port");
    if (port == answer.MemberEnd() || !port->value.IsInt() || port->value.GetInt() <= 0 ||
        port->value.GetInt() > 65535)
        return {};
    return relayUrl(server, port->value.GetInt());
}

// A missing member and one that is not a string both read as "". The document must already be
// known to be an object, since FindMember works on nothing else.
std::string field(const rapidjson::Document& json, const char* name) {
    auto found = json.FindMember(name);
    return found != json.MemberEnd() && found->value.IsString()
               ? std::string(found->value.GetString(), found->value.GetStringLength())
               : std::string();
}

// Only an integer that fits 64 bits is taken; a string such as "7" or a fraction gives the
// fallback. Callers pick a fallback that fails their test, as the server's "code" does with -1
// where 0 means success.
std::int64_t number(const rapidjson::Document& json, const char* name, std::int64_t fallback = 0) {
    auto found = json.FindMember(name);
    return found != json.MemberEnd() && found->value.IsInt64() ? found->value.GetInt64() : fallback;
}

}  // namespace

VersusRelay::VersusRelay(Later later) : later_(std::move(later)) {}

VersusRelay::~VersusRelay() {
    // The listener is taken off before the loop is destroyed, so the kit holds no pointer to this
    // object afterwards. Without a loop of its own there is nothing to undo.
    if (!loopMade_ || !bridge()) return;
    bridge()->setWsCallBackListener(kLoop, nullptr);
    bridge()->destroyTaskLoop(kLoop);
}

void VersusRelay::ask() {
    // Cleared even when the request is then ignored, because it describes the latest request only.
    lostBeforeMatch_.clear();
    if (state_ != State::Idle) {
        note("a match is already asked for");
        return;
    }
    reset();
    // State and viaServer_ are set before the first check that can fail, since lost() reads both
    // to decide what reason to keep and which argument the system gets.
    state_ = State::Finding;
    viaServer_ = true;
    if (!hGameControl::getInstance()->accountNetwork() || !bridge()) {
        lost('u', "no game server to find an opponent on");
        return;
    }
    note("looking for an opponent");
    toastOutsideMatch(nationWord_enemyWaiting);
    findRelay(0);
}

// This side plays the relay's part: it makes up the match number, tells the bot it is matched, and
// then enters the match itself without a hello or a wait.
void VersusRelay::playBot(const std::string& level) {
    if (state_ != State::Idle) {
        note("a match is already asked for");
        return;
    }
    reset();
    state_ = State::Waiting;
    viaServer_ = false;
    // The bot's seed comes from the game's own source, so a seeded run
    // meets the same bot every time.
    const auto seed = static_cast<std::uint64_t>(engine::Random::instance().range(1, 1 << 30));
    std::string error;
    std::unique_ptr<VersusBot> bot =
        VersusBot::start(level, seed, engine::FileUtil::instance().writableDir() + "versus_bot.log", error);
    // The state is already Waiting and viaServer_ false, so a bot that does not start is told as
    // 'u' with argument 0, not as a missing server.
    if (!bot) return lost('u', error);
    usePeer(std::move(bot));
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("op");
    w.String("matched");
    w.Key("match");
    w.Int(kPeerMatch);
    w.Key("name");
    w.String(ownName().c_str());
    w.Key("nation");
    w.String(hub()->m_pMeInfo->m_pNation.c_str());
    w.EndObject();
    // The bot is told before matched() runs here, because matched() may leave at once and destroy
    // the peer. Both sides use the same number, which received() compares on each relay message.
    post(buffer.GetString());
    matched(kPeerMatch, VersusBot::nameFor(level), "zz");
}

// Waiting is entered directly, as a peer sends no "welcome"; the "matched" line that playBot()
// posts on the other side is accepted in this state and starts the match.
void VersusRelay::awaitPeer() {
    if (state_ != State::Idle) {
        note("a match is already asked for");
        return;
    }
    reset();
    state_ = State::Waiting;
    viaServer_ = false;
    std::unique_ptr<VersusPeer> peer = VersusPeer::onStandardStreams();
    if (!peer) return lost('u', "no peer on the standard streams");
    usePeer(std::move(peer));
}

// The callbacks hold a plain pointer to this object, which owns the peer. They may end in close(),
// which destroys the peer in the middle of its own call; VersusPeer allows for that.
void VersusRelay::usePeer(std::unique_ptr<VersusPeer> peer) {
    peer_ = std::move(peer);
    peer_->setReceive([this](const std::string& text) { received(text); });
    peer_->setLost([this](const std::string& why) {
        // A loss in a match is a dropped opponent ('k'), an earlier one a match that never came
        // about ('u'). Once the state is Idle the end has been told already.
        if (active()) lost(state_ == State::Playing ? 'k' : 'u', why);
    });
}

std::string VersusRelay::ownName() const {
    if (!ownName_.empty()) return ownName_;
    // A name the other side can tell apart, until the host has real ones.
    const std::string& user = hGameControl::getInstance()->getUserId();
    // A user id of "12345678" gives "Player5678"; an id of four characters or fewer is used whole.
    return "Player" + (user.size() > 4 ? user.substr(user.size() - 4) : user);
}

void VersusRelay::findRelay(int tries) {
    // The player may have left while a retry was pending, so the state is checked again on each
    // try.
    if (state_ != State::Finding) return;
    hGameControl* control = hGameControl::getInstance();
    // Both values are needed because the hello sends them. While either is empty the method calls
    // itself again through later_, and the last try tells a failed sign-in from one that has not
    // finished.
    if (control->getUserId().empty() || control->getToken().empty()) {
        const int generation = generation_;
        if (tries >= kAccountTries)
            return lost('u', control->getLoginState() == eLoginState_Fail
                                 ? "no game server answered the sign-in (" + NetHandler::getServerUrl() + ")"
                                 : std::string("not signed in to the game server"));
        later_(kAccountRetrySeconds, [this, generation, tries] {
            if (generation == generation_) findRelay(tries + 1);
        });
        return;
    }
    const int generation = generation_;
    const std::string body = "{}";
    const std::string id = NetHandler::getSingleton()->postImmediateHttpTask(
        NetHandler::kHttpLoop, tavibridge::eHttpReqType_Game, NetHandler::getServerUrl() + "/versus",
        body.data(), static_cast<int>(body.size()),
        [this, generation](tavibridge::HttpResponse* response) {
            // The answer may arrive after the player left or asked anew. The generation catches a
            // newer request, which would also be in Finding and could not be told apart by state
            // alone.
            if (generation != generation_ || state_ != State::Finding) return;
            rapidjson::Document answer;
            // No response, a failed one, bad JSON, a value that is not an object and a missing or
            // non-zero "code" all end the request alike. The order matters: the response is tested
            // before its content is parsed, and the object before its members are read.
            if (!response || !response->m_bSuccess ||
                answer.Parse(response->m_sContent.c_str()).HasParseError() || !answer.IsObject() ||
                number(answer, "code", -1) != 0) {
                return lost('u', "the game server offers no relay");
            }
            const std::string url = relayUrlOf(answer, NetHandler::getServerUrl());
            if (url.empty()) return lost('u', "the game server names no relay this game can reach");
            // The hello carries the account's token: a server reached over
            // TLS never has it sent in the clear.
            if (NetHandler::getServerUrl().rfind("https://", 0) == 0 && url.rfind("wss://", 0) != 0)
                return lost('u', "the game server names a relay without TLS");
            connect(url);
        },
        false);
    // An empty id is taken as a request that was not queued, so the request is ended here instead
    // of waiting for an answer.
    if (id.empty()) lost('u', "the game server cannot be asked");
}

void VersusRelay::connect(const std::string& url) {
    tavibridge::NetSdkBridge* kit = bridge();
    if (!kit) return lost('u', "no network kit");
    // The loop is made once and used again for later matches: close() only quits it, and the
    // destructor destroys it.
    if (!loopMade_) {
        kit->createTaskLoop(tavibridge::NetSdkBridge::BridgeWsTaskLoop, kLoop);
        loopMade_ = true;
    }
    kit->setWsCallBackListener(kLoop, this);
    kit->setWsTimeout(kLoop, 5000, 30000);
    kit->setWsUrl(kLoop, url);
    // The state changes before the loop runs, because onSocketOpend() ignores an opening in any
    // state but Connecting.
    state_ = State::Connecting;
    note("connecting to " + url);
    kit->runTaskLoop(kLoop);
}

void VersusRelay::onSocketOpend(const std::string&) {
    if (state_ != State::Connecting) return;
    // Greeting has to be set before heartbeat() is called, which stops itself while the state is
    // still Connecting. The hello is posted first, so it goes ahead of the first ping.
    state_ = State::Greeting;
    hGameControl* control = hGameControl::getInstance();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("op");
    w.String("hello");
    w.Key("userId");
    w.String(control->getUserId().c_str());
    w.Key("token");
    w.String(control->getToken().c_str());
    w.EndObject();
    post(buffer.GetString());
    heartbeat(generation_);
}

void VersusRelay::onSocketRecieveData(const std::string&, const char* data, int length) {
    // Data still arriving after the match was reset is dropped here. Peer lines do not pass this
    // way; they go straight to received().
    if (state_ == State::Idle || !data || length <= 0) return;
    received(std::string(data, static_cast<std::size_t>(length)));
}

// Handles one message from either transport. Each op is taken only in the states where it makes
// sense, so a second "welcome" or a "matched" during a match falls through without effect.
void VersusRelay::received(const std::string& text) {
    rapidjson::Document message;
    if (message.Parse(text.c_str(), text.size()).HasParseError() || !message.IsObject()) {
        note("the relay sent what is not a message");
        return;
    }
    const std::string op = field(message, "op");
    if (op == "welcome" && state_ == State::Greeting) {
        const std::string name = ownName();
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("op");
        w.String("match");
        w.Key("name");
        w.String(name.c_str());
        w.Key("nation");
        w.String(hub()->m_pMeInfo->m_pNation.c_str());
        w.EndObject();
        post(buffer.GetString());
        state_ = State::Waiting;
    } else if (op == "waiting") {
        note("waiting for an opponent");
    } else if (op == "matched" && state_ == State::Waiting) {
        matched(number(message, "match"), field(message, "name"), field(message, "nation"));
    } else if (op == "relay") {
        // The number keeps a late message out of the next match: a score for match 6 that arrives
        // while match 7 is played is dropped.
        if (state_ != State::Playing || number(message, "match") != match_) {
            note("a message for a match that is over is dropped");
            return;
        }
        relayed(field(message, "msg"), static_cast<int>(number(message, "a")),
                static_cast<int>(number(message, "b")));
    } else if (op == "left") {
        // During a match the number must fit, while in other states any "left" ends the wait. Only
        // the reason "left" counts as a deliberate exit ('j'); other reasons count as a drop
        // ('k').
        if (state_ == State::Playing && number(message, "match") != match_) return;
        lost(field(message, "why") == "left" ? 'j' : 'k', "the opponent " + field(message, "why"));
    } else if (op == "leave" && peer_) {
        // The peer's own leave, which the relay would have told as "left".
        lost('j', "the opponent left");
    } else if (op == "refused") {
        const std::string why = field(message, "error");
        note("the relay refused: " + why);
        // A refusal ends the request only before a match has begun; during a match it is just
        // logged.
        if (state_ == State::Greeting || state_ == State::Waiting) lost('u', why);
    }
}

// Begins a match for both transports. The state is set to Playing before the check for another
// game, so that the leave() there also tells the other side.
void VersusRelay::matched(std::int64_t match, const std::string& name, const std::string& nation) {
    match_ = match;
    enemyName_ = name.empty() ? "Player0000" : name;
    enemyNation_ = nation.empty() ? "zz" : nation;
    readyHere_ = readyThere_ = false;
    state_ = State::Playing;
    note("match " + std::to_string(match) + " against " + enemyName_ + " (" + enemyNation_ + ")");
    // A player in another game is not pulled out of it.
    if (VortalinGame::isInstance() && !inVersusScene()) {
        note("the player is in another game: the match is left");
        leave();
        return;
    }
    // The 'y' is sent only from outside the versus scene; a player already there just needs the
    // opponent's name, which the next call supplies.
    if (!inVersusScene()) later_(kAnswerDelay, [] { hub()->RiceiveGooglePlayMsg('y', 0); });
    giveNameWhenWaiting(generation_, 0);
}

// Polls until the versus game reaches its waiting order, then gives the name once and stops. A new
// generation or the end of the match stops the polling as well.
void VersusRelay::giveNameWhenWaiting(int generation, int tries) {
    if (generation != generation_ || state_ != State::Playing) return;
    if (inVersusScene() && VortalinGame::getInstance()->m_nGameOrder == eGameOrder_VersusWait) {
        hub()->RiceiveEnemyName(enemyName_);
        return;
    }
    if (tries >= kSceneTries) {
        note("the versus screen never came up: the match is left");
        leave();
        return;
    }
    later_(kSceneRetrySeconds, [this, generation, tries] { giveNameWhenWaiting(generation, tries + 1); });
}

// Returns true for a versus code whenever a match is asked for or under way, even if nothing is
// sent: a score (25) while still Waiting is swallowed, and so is 27, which has no case. When Idle
// it returns false.
bool VersusRelay::onMessage(int code, int a, int b) {
    const bool versus = (code >= 21 && code <= 28) || code == 31 || code == 66;
    if (!versus || state_ == State::Idle) return false;
    const bool playing = state_ == State::Playing;
    switch (code) {
        case 21:
            if (playing) {
                // The nation is copied into the callback, so a later match that changes the member
                // cannot alter this answer.
                const std::string nation = enemyNation_;
                later_(kAnswerDelay, [nation] { hub()->setEnemyNation(nation); });
            }
            break;
        case 22:
            if (playing) send("info", a, b, 2);
            break;
        case 23:
            if (playing) send("stage", a, 0, 1);
            break;
        case 24:
            if (playing) {
                readyHere_ = true;
                send("ready");
                startWhenBothReady();
            }
            break;
        case 25:
            if (playing) send("score", a, 0, 1);
            break;
        case 26:
            if (playing) send("finished");
            break;
        case 28:
            if (playing) send("rematch");
            break;
        case 31:
            leave();
            break;
        case 66:
            // Nobody came, or the other side never finished the handshake:
            // the way back is the notice that nobody came.
            leave();
            lostBeforeMatch_ = "nobody came to play within the wait";
            later_(kAnswerDelay, [] { hub()->RiceiveGooglePlayMsg('u', hNetworkMessage::kNoOpponent); });
            break;
        default:
            break;
    }
    return true;
}

// The receiving half of onMessage(): what one side's system sends as 22, 23 and 25 reaches the
// other's as 67, 68 and 70, and 26 and 28 arrive as 'g' and 'i'. Each is delayed so the hub is
// never called from inside the transport's callback.
void VersusRelay::relayed(const std::string& kind, int a, int b) {
    if (kind == "info") {
        later_(kAnswerDelay, [a, b] { hub()->ReceiveIntMessage(67, a, b); });
    } else if (kind == "stage") {
        later_(kAnswerDelay, [a] { hub()->ReceiveIntMessage(68, a, 0); });
    } else if (kind == "score") {
        later_(kAnswerDelay, [a] { hub()->ReceiveIntMessage(70, a, 0); });
    } else if (kind == "ready") {
        readyThere_ = true;
        startWhenBothReady();
    } else if (kind == "finished") {
        later_(kAnswerDelay, [] { hub()->RiceiveGooglePlayMsg('g', 0); });
    } else if (kind == "rematch") {
        later_(kAnswerDelay, [] { hub()->RiceiveGooglePlayMsg('i', 0); });
    } else {
        note("an unknown match message \"" + kind + "\" is dropped");
    }
}

// Called when either side becomes ready, so whichever comes second starts the match. Clearing both
// flags gives one 'e' per handshake and makes a rematch need two new readies.
void VersusRelay::startWhenBothReady() {
    if (!readyHere_ || !readyThere_) return;
    readyHere_ = readyThere_ = false;
    const int generation = generation_;
    later_(kAnswerDelay, [this, generation] {
        if (generation == generation_ && state_ == State::Playing) hub()->RiceiveGooglePlayMsg('e', 0);
    });
}

// `integers` says how many of `a` and `b` are written. A score of 1200 in match 7 becomes op
// "relay", match 7, msg "score", a 1200, with no "b".
void VersusRelay::send(const std::string& kind, int a, int b, int integers) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("op");
    w.String("relay");
    w.Key("match");
    w.Int64(match_);
    w.Key("msg");
    w.String(kind.c_str());
    if (integers >= 1) {
        w.Key("a");
        w.Int(a);
    }
    if (integers >= 2) {
        w.Key("b");
        w.Int(b);
    }
    w.EndObject();
    post(buffer.GetString());
}

// The peer goes first when there is one; with neither a peer nor a kit the text is dropped.
void VersusRelay::post(const std::string& text) {
    if (peer_) {
        peer_->post(text);
    } else if (tavibridge::NetSdkBridge* kit = bridge()) {
        kit->postWsTask(kLoop, text, false);
    }
}

// Each call sends a ping and books the next, so there is one chain per connection. The generation
// check ends an old chain that would otherwise run on beside that of a new match.
void VersusRelay::heartbeat(int generation) {
    if (generation != generation_ || state_ == State::Idle || state_ == State::Connecting) return;
    post("{\"op\":\"ping\"}");
    later_(kHeartbeatSeconds, [this, generation] { heartbeat(generation); });
}

void VersusRelay::leave() {
    if (state_ == State::Idle) return;
    note("leaving the match");
    // While Finding or Connecting no greeting has been sent, so there is nobody to tell. Otherwise
    // the message must be posted before close().
    if (state_ != State::Finding && state_ != State::Connecting) post("{\"op\":\"leave\"}");
    close();
    reset();
}

void VersusRelay::lost(char letter, const std::string& why) {
    note(why);
    // This has to be read before reset() makes the state Idle, and the argument below depends on
    // it. A failed sign-in gives kNoServer, a drop during a match gives 0, and a bot that did not
    // start gives 0 as it never used the server.
    lostBeforeMatch_ = state_ == State::Playing ? std::string() : why;
    // One rule for every way the loss is told: a request for a quick match
    // that ended before any match began failed at the server or its relay
    // (the autoplay prints the reason, the versus screen says that no server
    // answered); a match lost once under way is the lost opponent.
    const int argument = viaServer_ && !lostBeforeMatch_.empty() ? hNetworkMessage::kNoServer : 0;
    toastOutsideMatch(nationWord_networkError);
    close();
    reset();
    later_(kAnswerDelay, [letter, argument] { hub()->RiceiveGooglePlayMsg(letter, argument); });
}

void VersusRelay::close() {
    // Destroying the peer closes its socket. The kit's loop is left alone then, as a match with a
    // peer does not use it.
    if (peer_) {
        peer_.reset();
        return;
    }
    if (!loopMade_ || !bridge()) return;
    // The kit sends what is queued (the leave) before its close frame.
    bridge()->quitTaskLoop(kLoop);
}

// Raising the generation disarms pending timers and server answers. The reason for the last loss,
// viaServer_ and the loop are kept, since they outlive a single match.
void VersusRelay::reset() {
    ++generation_;
    state_ = State::Idle;
    match_ = 0;
    readyHere_ = readyThere_ = false;
}

// Nothing is left to do: leave() and lost() reset the state themselves right after close().
void VersusRelay::onSocketClosedBySelf(const std::string&) {}

void VersusRelay::onSocketClosedByPause(const std::string&) {
    if (active()) lost(state_ == State::Playing ? 'k' : 'u', "the connection closed as the game went away");
}

void VersusRelay::onSocketClosedByTimeout(const std::string&) {
    if (active()) lost(state_ == State::Playing ? 'k' : 'u', "the relay stopped answering");
}

void VersusRelay::onSocketClosedByElse(const std::string&, const std::string& reason) {
    if (active()) lost(state_ == State::Playing ? 'k' : 'u', "the relay closed the connection: " + reason);
}

// One failure ends the request, as preSocketTryReconnect() declines a new attempt.
void VersusRelay::onSocketConnectError(const std::string&) {
    if (active()) lost('u', "the relay cannot be reached");
}
