#include "server/Http.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>

#include "base/Dates.h"

namespace server {

const std::string* Call::header(const char* name) const {
    auto range = request.headers.equal_range(name);
    const std::string* last = nullptr;
    for (auto it = range.first; it != range.second; ++it) last = &it->second;
    return last;
}

Answer codeAnswer(Call& call, int status, int code, const std::string& error) {
    call.code = code;
    call.hasCode = true;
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

void AccessLog::write(const Call& call, const std::string& method, int status, std::size_t bytesOut,
                      double ms) {
    if (!out_) return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("t");
    w.String(utcNow().c_str());
    w.Key("ip");
    w.String(call.request.remote_addr.c_str());
    w.Key("method");
    w.String(method.c_str());
    w.Key("path");
    // The path is the client's text: only its first characters go to the log.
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
    w.Uint64(call.body.size());
    w.Key("out");
    w.Uint64(bytesOut);
    w.Key("ms");
    w.Double(static_cast<double>(static_cast<long long>(ms * 1000)) / 1000);
    if (!call.error.empty()) {
        w.Key("error");
        std::string error = call.error.substr(0, 256);
        w.String(error.c_str(), static_cast<rapidjson::SizeType>(error.size()));
    }
    w.EndObject();
    std::lock_guard lock(mutex_);
    std::fwrite(buffer.GetString(), 1, buffer.GetSize(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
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
    std::lock_guard lock(mutex_);
    std::fwrite(buffer.GetString(), 1, buffer.GetSize(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Router::run(const httplib::Request& request, httplib::Response& response, Call& call,
                 const Handler& handler, std::chrono::steady_clock::time_point start) {
    Answer answer;
    try {
        answer = handler(call);
    } catch (const std::exception& e) {
        // A fault of the server or its database: the client retries later.
        answer = codeAnswer(call, 503, -3, "server fault");
        call.error = e.what();
    }
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    log_.write(call, request.method, answer.status, answer.body.size(), ms);
}

void Router::post(const std::string& path, Handler handler) {
    // A request with a body arrives through the reader, one without through
    // the plain handler; both end in the same endpoint.
    server_.Post(path, [this, handler](const httplib::Request& request, httplib::Response& response) {
        auto start = std::chrono::steady_clock::now();
        Call call(request, request.body);
        run(request, response, call, handler, start);
    });
    server_.Post(path, [this, handler](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& reader) {
        auto start = std::chrono::steady_clock::now();
        Call call(request, {});
        bool tooLarge = false;
        bool read = reader([&](const char* data, std::size_t size) {
            if (call.body.size() + size > kMaxBody) {
                tooLarge = true;
                return false;
            }
            call.body.append(data, size);
            return true;
        });
        if (!read || tooLarge) {
            bool over = tooLarge || response.status == 413;
            Answer answer =
                codeAnswer(call, over ? 413 : 400, -2, over ? "body too large" : "unreadable body");
            call.body.clear();
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            log_.write(call, request.method, answer.status, answer.body.size(), ms);
            return;
        }
        run(request, response, call, handler, start);
    });
}

void Router::get(const std::string& path, Handler handler) {
    server_.Get(path, [this, handler](const httplib::Request& request, httplib::Response& response) {
        auto start = std::chrono::steady_clock::now();
        Call call(request, {});
        run(request, response, call, handler, start);
    });
}

}  // namespace server
