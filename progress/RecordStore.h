// The record files that keep the player's progress between launches. A caller
// that changes a saved field of hGameControl passes the field's save kind and
// its new value (see _saveGameDataKind for which kind owns which key).
#pragma once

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
};

void recordStore_SaveNotWrittenYet(int kind, int value);
