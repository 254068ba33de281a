// The network front's cost on the main thread: the per-frame poll with
// nothing waiting, and posting a cached operation, which is on the disk when
// the call returns. Beside them the disk's own sync, the floor under any
// durable commit on this machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/FileUtil.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"

namespace {

// The kit keeps its cache in the writable directory: a fresh one per run.
const std::string& benchDir() {
    static const std::string dir = [] {
        const auto path =
            std::filesystem::temp_directory_path() / ("vortalin-netbench-" + std::to_string(getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        engine::FileUtil::instance().setWritableDir(path.string());
        return path.string();
    }();
    return dir;
}

NetHandler* startedFront() {
    benchDir();
    NetHandler* net = NetHandler::getSingleton();
    net->Start();
    net->connectHttp();
    return net;
}

void BM_NetPollIdle(benchmark::State& state) {
    NetHandler* net = startedFront();
    for (auto _ : state) net->Update();
}
BENCHMARK(BM_NetPollIdle);

void BM_CachedPost(benchmark::State& state) {
    NetHandler* net = startedFront();
    hGameControl::getInstance()->m_sToken = "bench";
    net->switchAccount("bench");
    net->setHttpCacheSendable(false);
    const std::string body = R"({"deltaRuby":-30,"Result":{"Ruby":270}})";
    for (auto _ : state) {
        const std::string id =
            net->postCachedHttpTask(1, "/ruby", body.c_str(), static_cast<int>(body.size()));
        if (id.empty()) state.SkipWithError("the kit refused the operation");
    }
}
BENCHMARK(BM_CachedPost)->Unit(benchmark::kMillisecond);

// One block rewritten and synced, as a commit's journal write is.
void BM_DiskSync(benchmark::State& state) {
    const std::string path = benchDir() + "/sync-probe";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    char block[4096] = {1};
    for (auto _ : state) {
        if (::pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block))
            state.SkipWithError("write");
        ::fdatasync(fd);
    }
    ::close(fd);
}
BENCHMARK(BM_DiskSync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    NetHandler::getSingleton()->Quit();
    std::filesystem::remove_all(benchDir());
    return 0;
}
