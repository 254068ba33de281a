// The game server as the tests run it: its own process on a free loopback
// port, with its database in a temporary folder or in a throwaway PostgreSQL
// cluster, stopped with SIGTERM at the end.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace servertest {

// Runs a command through the shell and answers its standard output.
inline std::string shell(const std::string& command, int* status = nullptr) {
    // Only standard output is captured; a caller that wants error text adds 2>&1 to the command.
    // If the shell cannot be started, the result is empty and status keeps the caller's value.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = ::pclose(pipe);
    // A command that ended by a signal has no exit code and is given as -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline std::string makeTempDir() {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vortalin-server-test-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir ? dir : "";
}

// A PostgreSQL cluster of the test's own (scripts/pgcluster).
class PgCluster {
  public:
    PgCluster() {
        dir_ = makeTempDir();
        int status = 0;
        url_ =
            shell(std::string(VORTALIN_SOURCE_DIR) + "/scripts/pgcluster start " + dir_ + " fast", &status);
        while (!url_.empty() && (url_.back() == '\n')) url_.pop_back();
        if (status != 0) url_.clear();
    }
    ~PgCluster() {
        shell(std::string(VORTALIN_SOURCE_DIR) + "/scripts/pgcluster stop " + dir_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& url() const { return url_; }
    // The database's own log, for a failure's message.
    std::string log() const { return shell("tail -n 20 " + dir_ + "/server.log"); }
    // Stops the database at once, as a crash would, and starts it again on
    // the same URL.
    void stop() { shell(std::string(VORTALIN_SOURCE_DIR) + "/scripts/pgcluster stop " + dir_); }
    bool start() {
        int status = 0;
        shell(std::string(VORTALIN_SOURCE_DIR) + "/scripts/pgcluster start " + dir_, &status);
        return status == 0;
    }

  private:
    std::string dir_, url_;
};

// The two stores the storage-facing tests run on, each test once per store.
enum class Backend { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// The database URL a test of `backend` runs on: a SQLite file in `dir`, or
// a new temporary PostgreSQL cluster kept in `cluster`. Empty when the
// cluster could not start.
inline std::string testDatabase(Backend backend, const std::string& dir,
                                std::unique_ptr<PgCluster>& cluster) {
    if (backend == Backend::Sqlite) return "sqlite:" + dir + "/server.db";
    cluster = std::make_unique<PgCluster>();
    return cluster->url();
}

class ServerProcess {
  public:
    // Starts the server and blocks until it has printed its first line or closed its output, so a
    // port above 0 afterwards means it is listening. Standard output goes into a pipe read here,
    // standard error into the log file. Port 0 in --listen lets the system choose a free one, so
    // several servers can run side by side.
    ServerProcess(const std::string& db, std::vector<std::string> extra = {}) {
        logDir_ = makeTempDir();
        logPath_ = logDir_ + "/access.log";
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            FILE* log = std::fopen(logPath_.c_str(), "w");
            if (log) ::dup2(fileno(log), 2);
            ::close(out[0]);
            // argv holds pointers into these strings, so args must be complete before the pointers
            // are taken and must live until execv. If execv returns at all, it failed, and the
            // child exits with 127.
            std::vector<std::string> args = {VORTALIN_SERVER_BIN, "--listen", "127.0.0.1:0", "--db", db};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line names the port.
        std::string line;
        // One byte at a time, to stop exactly at the newline. The parent has closed its writing
        // end, so a child that dies early ends this loop with end of file instead of blocking it.
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        auto colon = line.rfind(':');
        if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos)
            port_ = std::stoi(line.substr(colon + 1));
    }

    ~ServerProcess() {
        // The log folder goes with the process, so a test has to read log() before this object is
        // destroyed.
        stop();
        std::error_code ec;
        std::filesystem::remove_all(logDir_, ec);
    }

    // SIGTERM, then the exit status (0 for a clean shutdown).
    int stop() {
        // A second call does not signal again but returns the status kept from the first. After
        // kill() that is still -1, as no exit status was recorded.
        if (pid_ <= 0) return exitStatus_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Cleared once the process has been waited for, because the system may give the same id to
        // another process.
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }

    // Sends a signal and returns at once.
    void signal(int number) {
        if (pid_ > 0) ::kill(pid_, number);
    }

    // SIGKILL: no chance to finish anything.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }
    // Reads the server's standard error from the file, so it also works after the process has
    // stopped.
    std::string log() const {
        std::ifstream in(logPath_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
    std::string logDir_, logPath_;
};

// What came back for one request. A status of 0 means no HTTP answer at all, which the retry loop
// of the kill test relies on. The JSON document can be moved but not copied, and so can the reply.
struct Reply {
    int status = 0;
    std::string body;
    rapidjson::Document json;
    std::string contentEncoding;

    // The fallback is a number no test expects, so a missing code is not mistaken for 0 or for an
    // error code.
    int code() const {
        return json.IsObject() && json.HasMember("code") && json["code"].IsInt() ? json["code"].GetInt()
                                                                                 : -12345;
    }
    std::int64_t acked() const {
        return json.IsObject() && json.HasMember("acked") ? json["acked"].GetInt64() : -1;
    }
    // A missing member counts as false.
    bool needFix() const { return json.IsObject() && json.HasMember("needFix") && json["needFix"].GetBool(); }
};

// A client of one server, as the game's account speaks to it.
class Client {
  public:
    explicit Client(int port) : http_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
        http_->set_read_timeout(20, 0);
    }

    Reply post(const std::string& path, const std::string& body, const httplib::Headers& headers) {
        Reply reply;
        auto result =
            http_->Post(path.c_str(), headers, body, "application/x-www-form-urlencoded;charset=UTF-8");
        // With no answer the defaults stand: status 0, an empty body and no JSON object.
        if (!result) return reply;
        reply.status = result->status;
        reply.body = result->body;
        reply.contentEncoding = result->get_header_value("Content-Encoding");
        reply.json.Parse(reply.body.c_str());
        return reply;
    }

    Reply login() {
        Reply reply = post("/login", "", {{"gameid", "1264"}, {"protocol", "1"}, {"platform", "11"}});
        if (reply.status == 200 && reply.json.IsObject()) {
            // Keeps the identity that request() sends from now on. The id is a number in JSON but
            // text in the header.
            user = std::to_string(reply.json["id"].GetInt64());
            token = reply.json["token"].GetString();
        }
        return reply;
    }

    // One path serves all these requests and the requestKey header picks the action: the tests
    // push the record with 1001, pull it with 1002, send batches with 1003, ask for the check-in
    // state with 1007 and for video counts with 1008.
    Reply request(const std::string& key, const std::string& body, httplib::Headers extra = {}) {
        httplib::Headers headers = {{"requestKey", key}, {"gameid", "1264"}, {"protocolVer", "1"}};
        if (!user.empty()) headers.emplace("userId", user);
        if (!token.empty()) headers.emplace("token", token);
        // Headers is a multimap, so an extra header is added beside one of the same name and does
        // not replace it. To send another user or token, change those fields instead.
        for (auto& h : extra) headers.emplace(h);
        return post("/kyx/operation", body, headers);
    }

    httplib::Client& http() { return *http_; }

    std::string user, token;

  private:
    std::unique_ptr<httplib::Client> http_;
};

// A batch of cached operations as the SDK sends it.
struct Op {
    std::int64_t seq;
    std::string path, body;
};
// The body of each operation is itself JSON, but it goes in as a string, with its quotes escaped.
// The members keep this order and have no spaces, so the first seq starts at position 15 of the
// text; a test that edits it there depends on that.
inline std::string batch(const std::vector<Op>& ops) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("ops");
    w.StartArray();
    for (const Op& op : ops) {
        w.StartObject();
        w.Key("seq");
        w.Int64(op.seq);
        w.Key("path");
        w.String(op.path.c_str());
        w.Key("body");
        w.String(op.body.c_str());
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

// The caller keeps the running total: from 300 Ruby, a delta of -30 needs 270 as the result, or
// the server refuses the operation.
inline std::string rubyOp(int delta, int result) {
    return "{\"deltaRuby\":" + std::to_string(delta) + ",\"Result\":{\"Ruby\":" + std::to_string(result) +
           "}}";
}

// The record of a new player, as the game pushes it after its first login.
inline const char* kFreshRecord =
    "{\"Token\":\"t\",\"StageInfos\":\"0\",\"Props\":\"2,2,2,2,2,2\",\"Ruby\":300,\"BonusCount\":0,"
    "\"Review\":-1,"
    "\"Sound\":true,\"ClassicBestScore11\":0,\"OwnedBall\":\"8\",\"UsingBall\":8,\"SkinId\":1,"
    "\"TodayBonusId\":1,"
    "\"BonusOrder\":0,\"LastTodayBonusDate\":\"\"}";

// The new player's record with another number of rubies.
inline std::string recordWithRubies(int ruby) {
    std::string record = kFreshRecord;
    record.replace(record.find("\"Ruby\":300"), 10, "\"Ruby\":" + std::to_string(ruby));
    return record;
}

}  // namespace servertest
