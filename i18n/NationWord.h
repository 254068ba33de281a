// The messages built into the program rather than the tables: the versus
// notices and a few prompts, in the sixteen languages the host can report.
// The host's language index (0..15) selects the column, in this order:
// English, Korean, Japanese, Chinese traditional, Spanish, Russian,
// Portuguese, German, French, Chinese simplified, Italian, Thai, Indonesian,
// Vietnamese, Hindi, Turkish.
#pragma once

enum _nationWord {
    nationWord_exit = 0,
    nationWord_PackageGuide = 3,
    nationWord_networkError = 4,
    nationWord_enemyWaiting = 5,
    nationWord_enemyExit = 7,
    nationWord_enemyExitVersus = 10,  // same text as nationWord_enemyExit
    nationWord_multiInvited = 11,
    nationWord_review = 12,
    nationWord_rematch = 13,
    nationWord_giveupNowGame = 14,
    nationWord_giveupGame = 15,  // same text as nationWord_giveupNowGame
    nationWord_giveupRetry = 16,
    nationWord_giveupNewGame = 17,
    nationWord_NotEnoughGold = 18,
    nationWord_PurchaseSuccess = 19,
    nationWord_Remove3Line = 20,
    nationWord_FreeFulladView = 21,
};

constexpr int kNationWordLanguageCount = 16;

// The text of word in the language of that index; null for a word without a
// message (1, 2, 6, 8, 9, anything outside 0..21) or an index outside 0..15.
// Some texts carry "/n" as three plain characters where the host breaks lines.
const char* getNationWordText(int word, int languageIndex);
