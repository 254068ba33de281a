// The record files that keep the player's progress between launches, and the
// host's saved-game slots that keep a copy of two of them. A caller that
// changes a saved field of hGameControl passes the field's save kind and its
// new value to hGameControl::gameData_Save (see _saveGameDataKind for which
// kind owns which key).
#pragma once

#include <string>

enum _saveGameDataKind {
    eSaveKind_SoundOption = 0,
    eSaveKind_Ruby = 1,
    eSaveKind_Agree = 2,
    eSaveKind_SaveDay = 3,
    eSaveKind_LastTodayBonusDate = 4,
    eSaveKind_UUID = 5,
    eSaveKind_MultiWinCount = 6,
    eSaveKind_ReviewCount = 7,
    eSaveKind_ItemNum1 = 11,
    eSaveKind_ItemNum2 = 12,
    eSaveKind_ItemNum3 = 13,
    eSaveKind_ItemNum4 = 14,
    eSaveKind_ItemNum5 = 15,
    eSaveKind_ClassicBestScore11 = 18,
    eSaveKind_BonusPoint = 19,
    eSaveKind_Skin = 20,
    eSaveKind_NowBallKind = 21,
    eSaveKind_TodayBonusCount = 22,
    eSaveKind_BonusOrder = 23,
    eSaveKind_GetBallList = 24,
    eSaveKind_ItemAll = 25,
    eSaveKind_ColorBlind = 26,
};

// The host's saved-game slots: the stage file goes to one, the game file to
// the other.
enum _savedGameKind {
    eSavedGame_StageInfo = 0,
    eSavedGame_GameInfo = 1,
};

// Slot name handed to the host with the kind; "" for an unknown kind.
const char* savedGameSlotName(int kind);

// The host side of the saved-game slots. After a stage or game file has been
// written successfully the game hands the host the slot and the file's full
// path, so that the host can keep a copy in its own saved-game service.
class SavedGameHost {
  public:
    virtual ~SavedGameHost() = default;
    virtual void savedGame_SaveInfo(int kind, const std::string& name, const std::string& path) = 0;
};
