// vortalin-server-idle-load: what a crowd that does nothing costs a server on
// this machine, for the benchmarks. Opens IDLE kept-alive connections (each
// asks /health once, then stays silent) and SLOW clients (each trickles its
// request's headers, one line a second), then times LOGINS logins of new
// clients, each on a connection of its own, one after the other. Prints the
// login latencies and, with --pid, the server's resident memory while the
// crowd is still connected. Everything is bounded: the crowd is opened once
// and closed at the end.
//
//   vortalin-server-idle-load --port N [--idle 10000] [--slow 64] [--logins 500] [--pid PID]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

bool sendAll(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads one answer (headers and a body of its Content-Length) within 10 s.
bool readAnswer(int fd, std::string& out) {
    out.clear();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        const std::size_t head = out.find("\r\n\r\n");
        if (head != std::string::npos) {
            const std::size_t cl = out.find("Content-Length: ");
            const std::size_t length =
                cl != std::string::npos && cl < head ? std::stoul(out.substr(cl + 16)) : 0;
            if (out.size() >= head + 4 + length) return true;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

long rssKilobytes(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, idle = 10000, slow = 64, logins = 500;
    long pid = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::atol(argv[i + 1]);
        if (name == "--port")
            port = static_cast<int>(value);
        else if (name == "--idle")
            idle = static_cast<int>(value);
        else if (name == "--slow")
            slow = static_cast<int>(value);
        else if (name == "--logins")
            logins = static_cast<int>(value);
        else if (name == "--pid")
            pid = value;
    }
    if (port <= 0 || idle < 0 || slow < 0 || logins <= 0) {
        std::fprintf(stderr,
                     "usage: vortalin-server-idle-load --port N [--idle 10000] [--slow 64] [--logins 500] "
                     "[--pid PID]\n");
        return 2;
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(idle + slow + 64)) {
        std::fprintf(stderr,
                     "vortalin-server-idle-load: the open-file limit %llu is too low for %d connections\n",
                     static_cast<unsigned long long>(limit.rlim_cur), idle + slow);
        return 1;
    }

    std::vector<int> crowd;
    std::string answer;
    for (int i = 0; i < idle; ++i) {
        const int fd = connectTo(port);
        if (fd < 0 || !sendAll(fd, "GET /health HTTP/1.1\r\nHost: bench\r\n\r\n") ||
            !readAnswer(fd, answer) || answer.rfind("HTTP/1.1 200", 0) != 0) {
            std::fprintf(stderr, "vortalin-server-idle-load: idle connection %d was not served\n", i);
            return 1;
        }
        crowd.push_back(fd);
    }
    std::vector<int> slowOnes;
    for (int i = 0; i < slow; ++i) {
        const int fd = connectTo(port);
        if (fd < 0 || !sendAll(fd, "POST /login HTTP/1.1\r\nHost: bench\r\n")) {
            std::fprintf(stderr, "vortalin-server-idle-load: slow client %d could not connect\n", i);
            return 1;
        }
        slowOnes.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (int fd : slowOnes) sendAll(fd, "X-Slow: 1\r\n");
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < logins; ++i) {
        const auto start = Clock::now();
        const int fd = connectTo(port);
        const bool ok = fd >= 0 &&
                        sendAll(fd,
                                "POST /login HTTP/1.1\r\nHost: bench\r\ngameid: 1264\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n") &&
                        readAnswer(fd, answer) && answer.rfind("HTTP/1.1 200", 0) == 0;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (fd >= 0) ::close(fd);
        if (!ok) ++failed;
    }
    const long rss = pid > 0 ? rssKilobytes(pid) : -1;
    done = true;
    trickle.join();
    for (int fd : crowd) ::close(fd);
    for (int fd : slowOnes) ::close(fd);

    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("logins %d\nfailed %d\np50_ms %.3f\np99_ms %.3f\nmax_ms %.3f\n", logins, failed, at(0.5),
                at(0.99), ms.back());
    if (rss >= 0) std::printf("rss_mb %.1f\n", static_cast<double>(rss) / 1024.0);
    return failed ? 1 : 0;
}
