/*
 * Checks getNationWordText, which finds a message by word number and language number, in two ways:
 * exact texts for a few pairs, and sweeps over languages and word numbers. The sweeps hold that
 * two pairs of words share one text, that a list of words has a text in each language, and that
 * unknown words or languages give a null pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "i18n/NationWord.h"

namespace {

TEST(NationWordTest, PicksTheMessageOfTheHostLanguage) {
    const struct {
        int word;
        int language;
        const char* expected;
    } cases[] = {
        {nationWord_NotEnoughGold, 6, "Ouro não é suficiente."},
        {nationWord_NotEnoughGold, 15, "yeterli altın."},
        {nationWord_exit, 0, "Would you like to\nquit the game?"},
        {nationWord_enemyWaiting, 1, "연결중 입니다. 잠시만 기다려 주세요."},
        {nationWord_networkError, 0,
         "You must be connected/nto a network./nPlease check your wifi/nnetwork connection status."},
        {nationWord_multiInvited, 9, "收到好友邀请，\n是否接受？\t"},
        {nationWord_PackageGuide, 6, "Obtenha itens com preços especiais."},
        {nationWord_FreeFulladView, 13, "Xem các video và\nnhận thêm phần thưởng"},
    };
    for (const auto& c : cases) {
        const char* text = getNationWordText(c.word, c.language);
        // Stops at a missing text before the comparison below; the printed word and language
        // numbers tell which pair failed.
        ASSERT_NE(text, nullptr) << c.word << "/" << c.language;
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(NationWordTest, SharedAndMissingMessages) {
    for (int language = 0; language < kNationWordLanguageCount; ++language) {
        EXPECT_STREQ(getNationWordText(nationWord_enemyExitVersus, language),
                     getNationWordText(nationWord_enemyExit, language));
        EXPECT_STREQ(getNationWordText(nationWord_giveupGame, language),
                     getNationWordText(nationWord_giveupNowGame, language));
        for (int word : {0, 3, 4, 5, 7, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21}) {
            const char* text = getNationWordText(word, language);
            // The pointer is tested before *text is read, so a missing message fails the test
            // instead of crashing it.
            EXPECT_TRUE(text && *text) << word << "/" << language;
        }
    }
    for (int word : {1, 2, 6, 8, 9, 22, -1, 1000}) EXPECT_EQ(getNationWordText(word, 0), nullptr) << word;
    // The index comes from the host: out of range is no message, not a stray read.
    EXPECT_EQ(getNationWordText(nationWord_exit, 16), nullptr);
    EXPECT_EQ(getNationWordText(nationWord_exit, -1), nullptr);
}

}  // namespace
