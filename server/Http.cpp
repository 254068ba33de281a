/*
 * Turns an endpoint's outcome into a JSON answer and a log line, and picks the handler for a
 * request. The state that links these steps is the Call: codeAnswer() and the handlers leave their
 * code, error, user and ops in it, and AccessLog::write() reads them once the answer is known.
 * Lookup takes no lock, so the routes must be complete before requests run. Log lines come from
 * many threads and are serialized by a mutex.
 */
#include "server/Http.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <strings.h>

#include <chrono>

#include "base/Dates.h"
#include "server/Store.h"

namespace server {

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    // Names that differ only in case compare as equivalent, so "Content-Type" and "content-type"
    // fall into one equal_range.
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

const std::string* Request::param(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? nullptr : &it->second;
}

const std::string* Call::header(const char* name) const {
    // A multimap keeps equivalent keys in insertion order, so the last one in the range is the
    // header that arrived last.
    auto range = request.headers.equal_range(name);
    const std::string* last = nullptr;
    for (auto it = range.first; it != range.second; ++it) last = &it->second;
    return last;
}

Answer codeAnswer(Call& call, int status, int code, const std::string& error) {
    call.code = code;
    // HttpServer's handle() tests this flag: a refusal set while the body is decoded keeps the
    // endpoint from running.
    call.hasCode = true;
    // The first reason noted stays in the log, even when the client is sent a different one.
    if (!error.empty() && call.error.empty()) call.error = error;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("code");
    writer.Int(code);
    if (!error.empty()) {
        writer.Key("error");
        writer.String(error.c_str(), static_cast<rapidjson::SizeType>(error.size()));
    }
    writer.EndObject();
    return {status, std::string(buffer.GetString(), buffer.GetSize())};
}

namespace {

std::string utcNow() {
    auto now = std::chrono::system_clock::now();
    return base::isoTimestamp(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

}  // namespace

void AccessLog::write(const Call& call, int status, std::size_t bytesOut, double ms) {
    if (!out_) return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("t");
    w.String(utcNow().c_str());
    w.Key("ip");
    w.String(call.request.client.c_str());
    w.Key("method");
    // The method and path are the client's text: only their first characters go to the log.
    std::string method = call.request.method.substr(0, 16);
    w.String(method.c_str(), static_cast<rapidjson::SizeType>(method.size()));
    w.Key("path");
    std::string path = call.request.path.substr(0, 128);
    w.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
    if (!call.key.empty()) {
        w.Key("key");
        w.String(call.key.c_str());
    }
    if (call.user) {
        w.Key("user");
        w.Int64(call.user);
    }
    w.Key("status");
    w.Int(status);
    if (call.hasCode) {
        w.Key("code");
        w.Int(call.code);
    }
    if (call.ops >= 0) {
        w.Key("ops");
        w.Int(call.ops);
    }
    w.Key("in");
    // The size after decompression, as handle() inflates into call.body; a request refused before
    // that logs 0.
    w.Uint64(call.body.size());
    w.Key("out");
    w.Uint64(bytesOut);
    w.Key("ms");
    // Cuts to whole microseconds: 1.23456 ms becomes 1234, then 1.234.
    w.Double(static_cast<double>(static_cast<long long>(ms * 1000)) / 1000);
    if (!call.error.empty()) {
        w.Key("error");
        std::string error = call.error.substr(0, 256);
        w.String(error.c_str(), static_cast<rapidjson::SizeType>(error.size()));
    }
    w.EndObject();
    line(std::string(buffer.GetString(), buffer.GetSize()));
}

void AccessLog::note(const std::string& text) {
    if (!out_) return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("t");
    w.String(utcNow().c_str());
    w.Key("note");
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    w.EndObject();
    line(std::string(buffer.GetString(), buffer.GetSize()));
}

void AccessLog::line(const std::string& json) {
    // Held over the text, its newline and the flush, so that lines of different threads never mix.
    std::lock_guard lock(mutex_);
    std::fwrite(json.data(), 1, json.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Router::post(const std::string& path, Handler handler) {
    post_[path] = std::move(handler);
}

void Router::get(const std::string& path, Handler handler) {
    get_[path] = std::move(handler);
}

void Router::getUnder(const std::string& prefix, Handler handler) {
    getUnder_[prefix] = std::move(handler);
}

// An exact path wins over a prefix, and a POST never falls back to one. Prefixes are tried in
// ascending order, so of "/a/" and "/a/b/" the shorter "/a/" takes "/a/b/c".
const Handler* Router::find(std::string_view method, std::string_view path) const {
    // HEAD is GET without the body, which the connection leaves out.
    const bool get = method == "GET" || method == "HEAD";
    const auto* table = method == "POST" ? &post_ : get ? &get_ : nullptr;
    if (!table) return nullptr;
    auto it = table->find(path);
    if (it != table->end()) return &it->second;
    if (!get) return nullptr;
    for (const auto& [prefix, handler] : getUnder_)
        if (path.substr(0, prefix.size()) == prefix) return &handler;
    return nullptr;
}

// Paths served only through a prefix are not known here; the metrics count them as "other", which
// keeps the number of labels bounded.
bool Router::knows(std::string_view path) const {
    return post_.count(path) || get_.count(path);
}

Answer runHandler(const Handler& handler, Call& call) {
    try {
        return handler(call);
    } catch (const StoreBusy& e) {
        Answer answer = codeAnswer(call, 503, -3, "busy");
        answer.retryAfterSeconds = 2;
        // Replaces the "busy" that codeAnswer() noted: the log gets the actual cause, the client
        // only the general word.
        call.error = e.what();
        return answer;
    } catch (const std::exception& e) {
        Answer answer = codeAnswer(call, 503, -3, "server fault");
        call.error = e.what();
        return answer;
    }
}

}  // namespace server
