// The record loader, with a write-read round trip: the bytes stand for one of
// the three record files; whatever the load makes of them is saved in full
// and loaded by fresh game controls, which must settle on the same progress.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "progress/hGameControl.h"

namespace {

std::string& folder() {
    static std::string dir =
        (std::filesystem::temp_directory_path() / ("vortalin-fuzz-records-" + std::to_string(::getpid())))
            .string();
    return dir;
}

hGameControl* freshControl() {
    hGameControl::destroyInstance();
    hGameControl* control = hGameControl::getInstance();
    control->m_nMaxStage = 30;
    control->init();
    return control;
}

auto progressOf(const hGameControl& c) {
    return std::make_tuple(c.m_aStageResultInfo, c.m_bNowStagePlayed, c.m_nRuby, c.m_aItemNum,
                           c.m_aHaveBallList, c.m_nClassicBestScore11, c.m_nMultiWinCount, c.m_nReviewCount,
                           c.m_nSkin, c.m_nNowBallKind, c.m_nBonusPoint, c.m_nBonusOrder,
                           c.m_nTodayBonusCount, c.m_sLastTodayBonusDate, c.m_pSaveDay, c.getTotalStar());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::FileUtil::instance().setWritableDir(folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::LogCapture quiet;
    engine::FileUtil& files = engine::FileUtil::instance();
    for (const std::string& name : files.listFiles(folder())) files.removeFile(folder() + "/" + name);
    // The file whose keys the bytes hold, else one by the size.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const char* const kFiles[] = {"mapcleardata.txt", "savedGameData.txt", "etcGameData.txt"};
    const char* file = kFiles[size % 3];
    if (bytes.find("m_aStageResultInfo") != std::string_view::npos)
        file = kFiles[0];
    else if (bytes.find("eSaveKind_Ruby") != std::string_view::npos)
        file = kFiles[1];
    else if (bytes.find("eSaveKind_Skin") != std::string_view::npos)
        file = kFiles[2];
    files.writeFileAtomic(files.writableDir() + file, bytes);

    // The first full save may keep keys of the file that the load passed
    // over (stages after a locked one); from then on a save of what was
    // loaded must load back as the same progress.
    auto saveAll = [](hGameControl* control) {
        control->_saveAllStages();
        control->_saveAllSavedGameData();
        control->_saveAllEtcGameData();
    };
    saveAll(freshControl());
    hGameControl* loaded = freshControl();
    const auto before = progressOf(*loaded);
    saveAll(loaded);
    if (progressOf(*freshControl()) != before) std::abort();
    hGameControl::destroyInstance();
    return 0;
}
