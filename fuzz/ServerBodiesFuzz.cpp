// The game server's readers of request bodies: the record of a push, the
// batch of cached operations with every operation applied to a record, and
// the video-count commands. The input is also applied as the body of each
// operation path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Record.h"
#include "server/Operations.h"
#include "server/Service.h"

namespace {

const char* const kPaths[] = {"/ruby",       "/getRubyBonus", "/bonusCount", "/classicBestScore11",
                              "/review",     "/skin",         "/sound",      "/clearStage",
                              "/buyBall",    "/useBall",      "/useProp",    "/getItemBonus",
                              "/buyPackage", "/todayBonus"};

record::Record baseRecord(const record::Limits& limits) {
    std::string error;
    auto r = record::Record::parse(
        "{\"StageInfos\":\"3,0\",\"Props\":\"0,2,2,1,0,2\",\"Ruby\":1500,\"OwnedBall\":\"8\",\"UsingBall\":"
        "8}",
        limits, error);
    return r ? *r : record::Record{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const record::Limits limits{40};
    std::string error;
    server::RewardCounts rewards;
    server::OperationContext context;
    context.limits = limits;
    context.nowMs = 1798192800000;  // a fixed server clock: the same input, the same path
    context.rewards = &rewards;

    if (auto pushed = record::Record::parse(text, limits, error)) {
        // What is stored must read back as itself.
        auto again = record::Record::parse(pushed->toJson(), limits, error);
        if (!again || again->toJson() != pushed->toJson()) __builtin_trap();
    }

    std::vector<server::BatchOp> ops;
    if (!server::readBatch(text, 50, ops)) {
        record::Record copy = baseRecord(limits);
        for (const server::BatchOp& op : ops) server::applyOperation(copy, op.path, op.body, context);
    }

    for (const char* path : kPaths) {
        record::Record copy = baseRecord(limits);
        server::applyOperation(copy, path, text, context);
    }

    std::vector<server::VideoCommand> commands;
    server::readVideoCommands(text, commands);
    return 0;
}
