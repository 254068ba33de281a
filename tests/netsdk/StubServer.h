// A cpp-httplib server on a free loopback port for the kit's tests, running
// on its own thread from construction to destruction. Tests set the handler
// and read what arrived; both are guarded, since the kit calls from its
// worker threads.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A loopback port held for the object's life: bound and never listening,
// so connections to it are refused and the kernel hands it to no other
// socket, while a server binding with SO_REUSEPORT (as cpp-httplib does)
// can still listen on it. A port picked and let go instead could be taken
// meanwhile by any connection of a test running beside this one.
class HeldPort {
  public:
    HeldPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { ::close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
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
