/*
 * Checks how an edit box takes typed text, wins and loses the keyboard focus, and draws itself.
 * Typing goes in through insertText, deleteBackward and returnKey, while taps go through the
 * director's event dispatcher. The fixture's Journal is the box's delegate and lists the callbacks
 * in the order they came; it is not cleared within a test, so a comparison covers everything up to
 * that point.
 */
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/EditBox.h"
#include "engine/backend/headless/NullCanvas.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using testing::EngineTest;

class Journal : public EditBoxDelegate {
  public:
    std::vector<std::string> events;
    void editBoxEditingDidBegin(EditBox*) override { events.push_back("began"); }
    void editBoxEditingDidEnd(EditBox*) override { events.push_back("ended"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { events.push_back("text " + text); }
    void editBoxReturn(EditBox*) override { events.push_back("return"); }
};

class EditBoxTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
        box = EditBox::create({50, 50});
        box->setPosition(72, 49.6f);
        box->setDelegate(&journal);
        scene->addChild(box);
    }

    static void tap(Vec2 at) {
        auto& d = Director::instance().eventDispatcher();
        d.dispatchTouch(TouchPhase::Began, 0, at);
        d.dispatchTouch(TouchPhase::Ended, 0, at);
    }

    Scene* scene = nullptr;
    EditBox* box = nullptr;
    // Handed to the box by address; TearDown resets the director before this member is destroyed.
    Journal journal;
};

TEST_F(EditBoxTest, MaxLengthCountsCharactersNotBytes) {
    struct Case {
        int max;
        std::string typed, kept;
    };
    const Case cases[] = {
        {3, "12345", "123"}, {3, "초기볼갯수", "초기볼"},      {3, "aé€x", "aé€"},
        {2, "😀😀😀", "😀😀"},    {-1, "초기볼갯수", "초기볼갯수"}, {0, "1", ""},
    };
    for (const Case& c : cases) {
        // Emptied first, or the text kept by the previous case would use up part of the new limit.
        box->setText("");
        box->setMaxLength(c.max);
        box->insertText(c.typed);
        EXPECT_EQ(box->text(), c.kept) << c.typed;
        box->setText(c.typed);
        EXPECT_EQ(box->text(), c.kept) << c.typed;
    }
    // Nine bytes in UTF-8, three per character, so a count of bytes would give 9.
    EXPECT_EQ(utf8Length("초기볼"), 3u);
}

TEST_F(EditBoxTest, TypingReachesTheDelegateOnlyWhenTheTextChanges) {
    box->setMaxLength(3);
    box->insertText("1");
    box->insertText("초");
    box->insertText("99");  // only one more fits
    box->insertText("7");   // full: nothing changes
    box->deleteBackward();
    box->deleteBackward();  // removes the whole multi-byte character
    box->setText("5");      // set by the program, not typed
    // Seven calls give five events: the "7" that did not fit and the setText add none.
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"text 1", "text 1초", "text 1초9", "text 1초", "text 1"}));
    EXPECT_EQ(box->text(), "5");
}

TEST_F(EditBoxTest, TapFocusesAndATapElsewhereOrReturnEndsEditing) {
    EXPECT_EQ(EditBox::focused(), nullptr);
    tap({72, 49.6f});
    EXPECT_EQ(EditBox::focused(), box);
    tap({400, 600});
    EXPECT_EQ(EditBox::focused(), nullptr);
    // Short of the box's position by 12 and 9.6 units on the two axes: the touch area reaches out
    // around the position.
    tap({60, 40});
    box->returnKey();
    EXPECT_EQ(EditBox::focused(), nullptr);
    // returnKey reports the return before it ends editing.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"began", "ended", "began", "return", "ended"}));

    // One box at a time.
    EditBox* other = EditBox::create({50, 50});
    other->setPosition(216, 49.6f);
    scene->addChild(other);
    // Here the focus is taken without a tap, and the tap on the other box must then take it away.
    box->openKeyboard();
    tap({216, 49.6f});
    EXPECT_EQ(EditBox::focused(), other);
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(EditBoxTest, RemovedOrHiddenBoxLosesTheFocus) {
    box->setVisible(false);
    tap({72, 49.6f});
    EXPECT_EQ(EditBox::focused(), nullptr);
    box->setVisible(true);
    box->openKeyboard();
    box->removeFromParent();
    runFrames(1);  // the box is gone; nothing may point at it
    EXPECT_EQ(EditBox::focused(), nullptr);
}

TEST_F(EditBoxTest, SingleLineDropsLineBreaks) {
    box->setInputMode(EditBoxInputMode::SingleLine);
    box->insertText("1\n2\r\n3");
    EXPECT_EQ(box->text(), "123");
}

// Records what the box draws.
class TextCanvas : public NullCanvas {
  public:
    std::vector<TextDraw> texts;
    void drawText(const AffineTransform&, const TextDraw& text) override { texts.push_back(text); }
};

TEST_F(EditBoxTest, DrawsThePlaceholderUntilThereIsText) {
    box->setPlaceholder("3");
    box->setPlaceholderFontColor(Color3B{255, 255, 0});
    box->setFontColor(Color3B{0, 0, 0});
    box->setFontSize(15);
    TextCanvas canvas;
    Canvas* previous = director().canvas();
    director().setCanvas(&canvas);
    runFrames(1);
    box->setInputFlag(EditBoxInputFlag::Password);
    box->setText("초기");
    runFrames(1);
    // Put back before the assertions: a failed ASSERT leaves the test at once, and the director
    // would keep a pointer to the destroyed local canvas.
    director().setCanvas(previous);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].text, "3");
    EXPECT_EQ(canvas.texts[0].color, (Color4B{255, 255, 0, 255}));
    EXPECT_EQ(canvas.texts[0].fontSize, 15);
    // Two characters of three bytes each give two asterisks, so the mask counts characters.
    EXPECT_EQ(canvas.texts[1].text, "**");
    EXPECT_EQ(canvas.texts[1].color, (Color4B{0, 0, 0, 255}));
}

}  // namespace
}  // namespace engine
