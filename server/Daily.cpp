/*
 * Keeps the scoreboard of a daily challenge, where a score counts only once the game program has
 * played the sent replay back and reached it. submit() checks the account and the request, takes a
 * ticket from a bounded queue, waits for its turn, runs the game in a child process, and compares
 * the date and score it printed with the claimed ones before a row is stored. The store has an
 * SQLite and a PostgreSQL form that share their SQL. The ticket must be admitted before it is run,
 * and its destructor gives its place back.
 */
#include "server/Daily.h"

#include <fcntl.h>
#include <poll.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/Dates.h"
#include "base/Record.h"
#include "server/Database.h"
#include "server/Postgres.h"
#include "server/Service.h"
#include "server/Sqlite.h"

namespace server {
namespace {

// The length of the list in both JSON answers and in the admin listing.
constexpr int kTopCount = 10;
// The game's state when its result is shown: the game is over.
constexpr int kGameOverOrder = 12;

// Wall clock time, since it is stored as submitted_ms and breaks ties between equal scores across
// restarts.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A conflicting row is left as it is and counts as no change, so the number of changed rows tells
// a first score from a repeated one without a separate query.
const char* const kInsertSql =
    "INSERT INTO daily_scores (day, user_id, score, submitted_ms) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT DO NOTHING";
// The earlier submission wins a tie, then the lower user id, so the order is total and the same on
// every read.
const char* const kTopSql =
    "SELECT user_id, score FROM daily_scores WHERE day = $1"
    " ORDER BY score DESC, submitted_ms ASC, user_id ASC LIMIT $2";
// Counts the rows that come before the user's own and adds one, by the same three keys as the list
// above, so that a rank agrees with the position there. With 500 sent at 10, 500 sent at 20 and
// 400, the second has one row before it and ranks 2. A user without a row for the day gets no
// result row at all, not a rank.
const char* const kRankSql =
    "SELECT (SELECT COUNT(*) FROM daily_scores o WHERE o.day = m.day AND (o.score > m.score"
    " OR (o.score = m.score AND (o.submitted_ms < m.submitted_ms OR (o.submitted_ms ="
    " m.submitted_ms AND o.user_id < m.user_id))))) + 1 FROM daily_scores m"
    " WHERE m.day = $1 AND m.user_id = $2";

// The same statements on both databases: SQLite reads $N as the Nth value.
class SqliteDailyStore : public DailyStore {
  public:
    // Opens a connection of its own, which the methods share under mutex_.
    explicit SqliteDailyStore(const std::string& path) : c_(path) {}

    bool insert(const std::string& day, std::int64_t user, std::int64_t score, std::int64_t now) override {
        // Held over both the insert and changes(): the count belongs to the connection's latest
        // statement, so another thread's insert in between would answer for this one.
        std::lock_guard<std::mutex> lock(mutex_);
        c_.statement(kInsertSql).bind(1, day).bind(2, user).bind(3, score).bind(4, now).run("daily insert");
        return c_.changes() == 1;
    }
    std::vector<DailyEntry> top(const std::string& day, int limit) override {
        // Taken before the statement is made, so the statement is also destroyed before the lock
        // is released.
        std::lock_guard<std::mutex> lock(mutex_);
        SqliteStatement s = c_.statement(kTopSql);
        s.bind(1, day).bind(2, std::int64_t{limit});
        std::vector<DailyEntry> out;
        while (s.step("daily top")) out.push_back({s.number(0), s.number(1)});
        return out;
    }
    std::int64_t rank(const std::string& day, std::int64_t user) override {
        std::lock_guard<std::mutex> lock(mutex_);
        SqliteStatement s = c_.statement(kRankSql);
        s.bind(1, day).bind(2, user);
        // Ranks start at 1, which leaves 0 free to mean that the user has no score for the day;
        // submit() relies on that.
        return s.step("daily rank") ? s.number(0) : 0;
    }

  private:
    SqliteConnection c_;
    std::mutex mutex_;
};

// The statement names go with the shared SQL texts, so a changed text above changes both
// databases.
const PgStatement kPgInsert = {"daily_insert", kInsertSql};
const PgStatement kPgTop = {"daily_top", kTopSql};
const PgStatement kPgRank = {"daily_rank", kRankSql};

// On the pool every store shares; each call is a transaction of its own.
class PostgresDailyStore : public DailyStore {
  public:
    explicit PostgresDailyStore(PgPool& pool) : pool_(pool) {}

    // One changed row means the score is new, and none that a row was there already. The count is
    // taken from the result before the COMMIT runs on the same connection.
    bool insert(const std::string& day, std::int64_t user, std::int64_t score, std::int64_t now) override {
        auto c = pool_.begin();
        const bool fresh =
            c->run(kPgInsert, std::vector<std::string>{day, std::to_string(user), std::to_string(score),
                                                       std::to_string(now)})
                .changed() == 1;
        c->exec("COMMIT");
        return fresh;
    }
    std::vector<DailyEntry> top(const std::string& day, int limit) override {
        auto c = pool_.begin();
        PgResult r = c->run(kPgTop, std::vector<std::string>{day, std::to_string(limit)});
        c->exec("COMMIT");
        std::vector<DailyEntry> out;
        for (int i = 0; i < r.rows(); ++i) out.push_back({r.number(i, 0), r.number(i, 1)});
        return out;
    }
    // Answers 0 when the query finds no row, as the SQLite store does.
    std::int64_t rank(const std::string& day, std::int64_t user) override {
        auto c = pool_.begin();
        PgResult r = c->run(kPgRank, std::vector<std::string>{day, std::to_string(user)});
        c->exec("COMMIT");
        return r.rows() == 0 ? 0 : r.number(0, 0);
    }

  private:
    PgPool& pool_;
};

// Writes the answer of both endpoints. A negative rank leaves the "rank" field out, which is how
// the leaderboard, asked for no particular user, calls it.
std::string topJson(const std::vector<DailyEntry>& top, const std::string& date, std::int64_t rank) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("code");
    w.Int(0);
    w.Key("date");
    w.String(date.c_str());
    if (rank >= 0) {
        w.Key("rank");
        w.Int64(rank);
    }
    w.Key("top");
    w.StartArray();
    for (const DailyEntry& e : top) {
        w.StartObject();
        w.Key("user");
        w.Int64(e.user);
        w.Key("score");
        w.Int64(e.score);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

// The replay opens on the day's daily: its header starts it, or its first
// input does. What a run played before the daily could have changed the
// record the daily starts from, so such a run is no daily attempt.
bool startsWithTheDaily(const std::string& replay, const std::string& date) {
    // The whole line is compared, so a start line with another date or with anything after the
    // date does not match.
    const std::string start = "start daily " + date;
    std::istringstream in(replay);
    bool playing = false;
    for (std::string line; std::getline(in, line);) {
        // Until the "play" line the replay is in its header, where the first "start " line decides
        // alone. After it, each line is taken as a frame, a space and an input.
        if (!playing) {
            if (line.rfind("start ", 0) == 0) return line == start;
            playing = line == "play";
            continue;
        }
        const auto space = line.find(' ');
        // Checks are not inputs, so they may come before the start. For "30 check x" the text
        // after the space begins with "check " and the search goes on; "30 start daily 2024-05-01"
        // is the first input, and it decides the answer whether it matches or not.
        if (space == std::string::npos || line.compare(space + 1, 6, "check ") == 0) continue;
        return line.compare(space + 1, std::string::npos, start) == 0;
    }
    return false;
}

// The account the replay's header binds its checks to from its first frame
// ("account USERID 0"), or empty. The game's own program then plays it
// back only with that account, so a name edited after the game diverges.
std::string boundAccount(const std::string& replay) {
    std::istringstream in(replay);
    // Stops at "play", so an account line among the inputs is not looked at. The first account
    // line in the header settles the result.
    for (std::string line; std::getline(in, line) && line != "play";) {
        if (line.rfind("account ", 0) != 0) continue;
        // The id begins at index 8, after "account ". In "account 42 0" the next space is at 10,
        // the rest is "0", and the two characters from 8 give "42". Any other frame than 0 gives
        // an empty answer, which equals no user id.
        const auto space = line.find(' ', 8);
        if (space == std::string::npos || line.compare(space + 1, std::string::npos, "0") != 0) return {};
        return line.substr(8, space - 8);
    }
    return {};
}

}  // namespace

// The PostgreSQL store keeps a reference to the database's pool, so the database must outlive the
// store.
std::unique_ptr<DailyStore> openDailyStore(Database& db) {
    if (db.kind() == Database::Kind::Sqlite) return std::make_unique<SqliteDailyStore>(db.sqlitePath());
    return std::make_unique<PostgresDailyStore>(db.pool());
}

bool isDailyDate(const std::string& text) {
    return base::isDailyDate(text);
}

// The day changes at midnight UTC for every player, whatever the time zone of the server.
std::string utcToday() {
    return base::isoDate(base::utcDay(std::time(nullptr)));
}

// Plays the replay in a child process and judges it by the exit status and by the last state it
// prints. Each failed step returns early with an error text; ok is set only at the end, after the
// date and score. The caller still has to compare these two with what was claimed.
Verdict verifyDailyReplay(const DailySettings& settings, const std::string& replay) {
    Verdict verdict;
    std::error_code ec;
    // mkdtemp() writes the chosen name over the X characters in place, which is why the string is
    // not const.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vortalin-daily-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        verdict.error = "no room to verify the replay";
        return verdict;
    }
    const std::string dir = pattern, file = dir + "/replay.txt";
    // The game makes its scratch data folder in its temporary directory: this
    // one, so that a run killed on the time limit leaves nothing behind.
    const std::string tmpdir = "TMPDIR=" + dir;
    // Built before the fork because growing a vector allocates memory, which the child of a
    // threaded process must not do. The inherited TMPDIR is dropped so that the new one is the
    // only entry, and the null ends the list for execve().
    std::vector<const char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    }
    env.push_back(tmpdir.c_str());
    env.push_back(nullptr);
    // Removes the folder on every return below. The child leaves through execve() or _exit(),
    // which run no destructors, so it does not delete the folder under the parent.
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir};
    {
        // The stream lives in a block of its own, so the file is closed before the game is started
        // on it.
        std::ofstream out(file, std::ios::binary);
        out << replay;
        if (!out) {
            verdict.error = "no room to verify the replay";
            return verdict;
        }
    }
    int pipeFds[2];
    // Close-on-exec keeps both ends out of programs started by other threads at the same time; a
    // stray copy of the write end would hold back the end of file that the read loop waits for.
    // The copy that dup2() makes as descriptor 1 does not carry the flag and stays open in the
    // game.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        verdict.error = "cannot run the game";
        return verdict;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec in a threaded process.
        sigset_t none;
        // A blocked signal mask survives exec, so the game would otherwise inherit the one of the
        // thread that handles the request.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(pipeFds[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        // Limits processor time, while the parent's deadline limits elapsed time. Passing the soft
        // limit raises SIGXCPU, and the hard limit one second later kills the game even if it
        // ignores that signal.
        rlimit cpu{static_cast<rlim_t>(settings.verifySeconds),
                   static_cast<rlim_t>(settings.verifySeconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        // If the program cannot be started, the child exits with 127, which the parent treats like
        // any other failed playback.
        const char* argv[] = {settings.gameProgram.c_str(), "--headless", "--replay", file.c_str(), nullptr};
        ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env.data()));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        verdict.error = "cannot run the game";
        return verdict;
    }
    std::string out;
    // The steady clock is used so that setting the system time neither shortens nor extends the
    // limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.verifySeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted wait goes back to the top, where the time left is worked out
        // anew and ends the loop once it is used up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[8192];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Zero is the end of file, when the last write end is closed. Output beyond the size limit
        // is still read but dropped, as a full pipe would block the game until the deadline.
        if (n <= 0) break;
        // A final dump is a few kilobytes; anything far beyond is no answer of the game.
        if (out.size() < (4u << 20)) out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    // The child is reaped after a timeout too; without this each killed run would leave a zombie
    // process.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timedOut) {
        verdict.error = "the replay takes too long to verify";
        return verdict;
    }
    // A game ended by a signal, such as the one for the processor limit, has no exit code and
    // fails the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        verdict.error = "the replay does not play back to its recorded end";
        return verdict;
    }
    // Takes the last dump, since earlier output may hold others. The parser reads to the end of
    // the text, so anything but white space after the dump makes it an error.
    const auto at = out.rfind("{\"frame\"");
    rapidjson::Document dump;
    if (at == std::string::npos || dump.Parse(out.c_str() + at).HasParseError() || !dump.IsObject()) {
        verdict.error = "the replay ends without a state";
        return verdict;
    }
    const auto game = dump.FindMember("game");
    if (game == dump.MemberEnd() || !game->value.IsObject()) {
        verdict.error = "the replay does not end in a game";
        return verdict;
    }
    const auto dailyField = game->value.FindMember("daily");
    const auto order = game->value.FindMember("order");
    // The types are checked before the values are read further down, because rapidjson asserts on
    // a getter of the wrong type.
    if (dailyField == game->value.MemberEnd() || !dailyField->value.IsObject() ||
        !dailyField->value.HasMember("date") || !dailyField->value["date"].IsString() ||
        !dailyField->value.HasMember("score") || !dailyField->value["score"].IsInt64()) {
        verdict.error = "the replay does not end in a daily game";
        return verdict;
    }
    // The attempt is over where the replay ends: at its game over, or where
    // the player left it from the pause panel, which the game also ends as
    // over ("left" in its dump). The score is the one the game reached by
    // then, as this run played it; a replay cut short anywhere else ends in
    // a game still going and ranks nothing.
    if (order == game->value.MemberEnd() || !order->value.IsInt() ||
        order->value.GetInt() != kGameOverOrder) {
        verdict.error = "the replay ends before its game is over or is left";
        return verdict;
    }
    const auto scored = dailyField->value.FindMember("scored");
    if (scored == dailyField->value.MemberEnd() || !scored->value.IsBool() || !scored->value.GetBool()) {
        verdict.error = "the replay's game is a practice attempt, not the day's scored one";
        return verdict;
    }
    // The game's own program builds the kit; a program that plays the daily
    // with the player's record instead is no judge of a fair score.
    const auto kit = dailyField->value.FindMember("kit");
    if (kit == dailyField->value.MemberEnd() || !kit->value.IsString() ||
        std::strcmp(kit->value.GetString(), "standard") != 0) {
        verdict.error = "the replay's daily is not played from the standard kit";
        return verdict;
    }
    verdict.date = dailyField->value["date"].GetString();
    verdict.score = dailyField->value["score"].GetInt64();
    verdict.ok = true;
    return verdict;
}

// Zero is raised to one in both: without a verifier every ticket would wait forever, and without
// capacity none would be admitted.
VerificationQueue::VerificationQueue(std::size_t verifiers, std::size_t capacity)
    : verifiers_(verifiers == 0 ? 1 : verifiers), capacity_(capacity == 0 ? 1 : capacity) {}

// Takes a place in the line without waiting. The key, such as "42 2024-05-01", stays in pending_
// from here until the ticket is destroyed, so the capacity covers running and waiting replays
// together. A repeated key is looked for before the capacity, so a player whose replay is pending
// hears that even when the queue is full.
VerificationQueue::Admission VerificationQueue::admit(std::int64_t user, const std::string& date,
                                                      Ticket& ticket) {
    std::string key = std::to_string(user) + " " + date;
    std::lock_guard lock(mutex_);
    if (pending_.count(key)) return Admission::AlreadyPending;
    if (pending_.size() >= capacity_) return Admission::Full;
    pending_.insert(key);
    // Setting queue_ makes the ticket's destructor call leave(). The ticket passed in must
    // therefore be a fresh one, or the place it already holds would be lost.
    ticket.queue_ = this;
    ticket.number_ = next_++;
    ticket.key_ = std::move(key);
    waiting_.push_back(ticket.number_);
    return Admission::Admitted;
}

// A running ticket has left waiting_ already and frees a verifier; one that never ran is taken out
// of the line, so that it does not block those behind it.
void VerificationQueue::leave(Ticket& ticket) {
    std::lock_guard lock(mutex_);
    pending_.erase(ticket.key_);
    if (ticket.running_) {
        --running_;
    } else {
        auto it = std::find(waiting_.begin(), waiting_.end(), ticket.number_);
        if (it != waiting_.end()) waiting_.erase(it);
    }
    // Wakes all waiters because only the one at the front may go on, and notify_one() could wake
    // another.
    turn_.notify_all();
}

std::size_t VerificationQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::size_t VerificationQueue::verifying() const {
    std::lock_guard lock(mutex_);
    return running_;
}

VerificationQueue::Ticket::Ticket(Ticket&& other) noexcept
    : queue_(other.queue_), number_(other.number_), key_(std::move(other.key_)), running_(other.running_) {
    // The moved-from ticket then gives nothing back, so a place is released once.
    other.queue_ = nullptr;
}

VerificationQueue::Ticket::~Ticket() {
    if (queue_) queue_->leave(*this);
}

// Blocks until a verifier is free and this ticket is at the front, so replays start in the order
// of admission. The lock is released before verify() runs, which lets several run at once. The
// verifier is given back by the destructor, also when verify() throws.
Verdict VerificationQueue::Ticket::run(const std::function<Verdict()>& verify) {
    {
        std::unique_lock lock(queue_->mutex_);
        queue_->turn_.wait(lock, [&] {
            // The front exists here, because the ticket's own number stays in the line until the
            // wait is over.
            return queue_->running_ < queue_->verifiers_ && queue_->waiting_.front() == number_;
        });
        queue_->waiting_.pop_front();
        ++queue_->running_;
        running_ = true;
        // The next in line may find a verifier free too.
        queue_->turn_.notify_all();
    }
    return verify();
}

std::size_t defaultVerifiers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Leaves about half of the cores for other work: 8 gives 4, while 3, 2 or 1 give 1. The
    // library may report 0 when it does not know, which also gives 1.
    return cores > 2 ? cores / 2 : 1;
}

// The checks go from cheap to costly, and only a replay that passes all of them takes a place in
// the queue. The ticket lives until the return, so the score is stored and the answer built while
// the user's key for the day is still pending.
Answer DailyService::submit(Call& call) {
    std::string why;
    const std::optional<std::int64_t> authenticated =
        authenticate(accounts_, call.header("userId"), call.header("token"), why);
    if (!authenticated) return codeAnswer(call, 401, -999, why);
    const std::int64_t user = *authenticated;
    call.user = user;

    rapidjson::Document body;
    if (base::json::read(call.body, body) != base::json::Error::None || !body.IsObject() ||
        !body.HasMember("date") || !body["date"].IsString() || !body.HasMember("score") ||
        !body["score"].IsInt64() || !body.HasMember("replay") || !body["replay"].IsString())
        return codeAnswer(call, 400, -2, "the body is not {date, score, replay}");
    const std::string date = body["date"].GetString();
    const std::int64_t score = body["score"].GetInt64();
    if (!isDailyDate(date)) return codeAnswer(call, 400, -2, "not a date");
    // Read once, so a replay accepted just before midnight still counts for its day even if its
    // verification ends after it. ISO dates compare as text in calendar order.
    const std::string today = utcToday();
    if (date > today) return codeAnswer(call, 400, -11, "a date in the future");
    if (date != today) return codeAnswer(call, 400, -11, "only today's challenge takes scores");
    // Checked before the replay is copied into a string of its own below.
    if (body["replay"].GetStringLength() > settings_.maxReplayBytes)
        return codeAnswer(call, 413, -2, "the replay is too long");
    // Spares a verification for a day already scored. It does not settle the matter, since another
    // request may store a score after this point; the insert does that.
    if (scores_.rank(date, user) != 0)
        return codeAnswer(call, 409, -10, "a score for this day is already in");

    // Built with its length, so a zero byte within the replay does not cut it short.
    const std::string replay(body["replay"].GetString(), body["replay"].GetStringLength());
    if (!startsWithTheDaily(replay, date))
        return codeAnswer(call, 422, -12, "the replay does not start with the day's daily");
    if (boundAccount(replay) != std::to_string(user))
        return codeAnswer(call, 422, -12, "the replay is not this account's");

    VerificationQueue::Ticket ticket;
    switch (queue_.admit(user, date, ticket)) {
        case VerificationQueue::Admission::Admitted:
            break;
        case VerificationQueue::Admission::AlreadyPending:
            return codeAnswer(call, 409, -10, "a replay of this day is being verified already");
        case VerificationQueue::Admission::Full: {
            Answer busy = codeAnswer(call, 503, -3, "every verifier is busy");
            busy.retryAfterSeconds = settings_.retryAfterSeconds;
            return busy;
        }
    }
    // The replay is captured by reference, which holds because run() returns only after the
    // verification has ended.
    const Verdict verdict = ticket.run([&] { return verifyDailyReplay(settings_, replay); });
    if (!verdict.ok) return codeAnswer(call, 422, -12, verdict.error);
    if (verdict.date != date) return codeAnswer(call, 422, -12, "the replay is of another day's challenge");
    // The two must be equal, so a claim below the replay's score is refused as well.
    if (verdict.score != score) return codeAnswer(call, 422, -12, "the replay does not reach that score");
    // False when a score came in after the earlier rank check, for instance from a request that
    // was still pending then. The first row stays.
    if (!scores_.insert(date, user, score, nowMs()))
        return codeAnswer(call, 409, -10, "a score for this day is already in");
    // Success does not go through codeAnswer(), so the call's code is set here to the same 0 that
    // topJson() writes.
    call.code = 0;
    call.hasCode = true;
    return {200, topJson(scores_.top(date, kTopCount), date, scores_.rank(date, user))};
}

// Needs no account. Without a date it shows today's list, and a day without scores gives an empty
// "top".
Answer DailyService::leaderboard(Call& call) {
    const std::string* asked = call.request.param("date");
    const std::string date = asked ? *asked : utcToday();
    if (!isDailyDate(date)) return codeAnswer(call, 400, -2, "not a date");
    call.code = 0;
    call.hasCode = true;
    return {200, topJson(scores_.top(date, kTopCount), date, -1)};
}

// Numbers the lines by their position, which matches rank() because both queries order the rows
// alike.
std::string DailyService::adminListing(const std::string& day) {
    std::string out;
    int rank = 0;
    for (const DailyEntry& e : scores_.top(day, kTopCount))
        out += std::to_string(++rank) + " " + std::to_string(e.user) + " " + std::to_string(e.score) + "\n";
    return out.empty() ? "no scores for " + day + "\n" : out;
}

// The handlers hold the service by reference, so it must live as long as the router can call them.
void registerDailyEndpoints(Router& router, DailyService& service) {
    router.post("/daily/submit", [&service](Call& call) { return service.submit(call); });
    router.get("/daily/leaderboard", [&service](Call& call) { return service.leaderboard(call); });
}

}  // namespace server
