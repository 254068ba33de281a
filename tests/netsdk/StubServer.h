// A cpp-httplib server on a free loopback port for the kit's tests, running
// on its own thread from construction to destruction. Tests set the handler
// and read what arrived; both are guarded, since the kit calls from its
// worker threads.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netsdktest {

struct Arrived {
    std::string path;
    httplib::Headers headers;
    std::string body;  // as httplib hands it over: decompressed
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class StubServer {
  public:
    using Handler = std::function<void(const Arrived&, httplib::Response&)>;

    StubServer() {
        // Read through a content reader: the plain handler caps form-encoded
        // bodies (the game's Content-Type) at 8 KiB.
        auto serve = [this](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
            std::string body;
            reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            Arrived arrived{request.path, request.headers, body};
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                arrived_.push_back(arrived);
                handler = handler_;
            }
            if (handler)
                handler(arrived, response);
            else
                response.set_content("{}", "application/json");
        };
        server_.Post(".*", serve);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StubServer() {
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }

    void handle(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<Arrived> arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return arrived_.size();
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<Arrived> arrived_;
};

// Polls `done` every few milliseconds for up to `seconds`.
template <typename Done>
bool waitFor(Done done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace netsdktest
