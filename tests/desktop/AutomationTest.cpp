/*
 * Feeds short scripts to the automation runner against an empty scene and checks the return code,
 * the error text, the frames run and the input that reaches listeners; dump lookup and
 * command-line parsing are tested beside it. A script's dumps go to one stream and its messages to
 * another. Both streams last for a whole test while the runner is made anew for a script, so cases
 * that inspect messages clear the error stream first.
 */
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/Automation.h"
#include "desktop/Dump.h"
#include "desktop/Options.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "tests/engine/EngineTest.h"

namespace desktop {
namespace {

class AutomationTest : public engine::testing::EngineTest {
  protected:
    // The base class prepares the engine first; the empty scene then gives the frames something to
    // run and the tests something to schedule on.
    void SetUp() override {
        EngineTest::SetUp();
        engine::Director::instance().runWithScene(engine::Scene::create());
    }
    // With the default services there is no game, menu or renderer, which is what the "no game to
    // start", "no menus to press" and "no renderer" cases rely on. The script name passed here is
    // the prefix expected in the messages.
    int run(const std::string& script, Automation::Services services = {}) {
        Automation automation(std::move(services), out);
        return automation.run(script, "test.txt", err);
    }
    std::ostringstream out, err;
};

struct BadLine {
    std::string script;
    std::string message;  // a part of the error text
};

TEST_F(AutomationTest, ALineThatCannotRunStopsTheScriptNamingTheLine) {
    const std::vector<BadLine> cases = {
        {"frames 2\nfly away\n", "test.txt:2: unknown command \"fly\""},
        {"frames two\n", "test.txt:1: bad number for frames: \"two\""},
        {"frames -3\n", "bad number"},
        {"seconds 1,5\n", "bad number for seconds"},
        {"touch down 10\n", "touch takes down|move|up X Y"},
        {"touch press 1 2\n", "touch takes"},
        {"touch up x 2\n", "bad number for x"},
        {"key home\n", "key takes back"},
        {"dump now\n", "dump takes nothing"},
        {"\n# a comment\nuntil frame=100 within 0.5\n",
         "test.txt:3: timed out after 0.5 s waiting for frame=100"},
        {"until frame\n", "until takes FIELD=VALUE"},
        {"start classic\n", "no game to start"},
        {"press 7\n", "no menus to press"},
        {"screenshot a.png\n", "no renderer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        err.str("");
        EXPECT_EQ(run(c.script), 1);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

// The help text and the usage errors come from the one command table.
TEST_F(AutomationTest, EveryCommandIsInTheHelpAndNamesItsArgumentsWhenMisused) {
    const std::string help = usage();
    for (const Automation::Command& command : Automation::commands()) {
        const std::string name(command.name);
        SCOPED_TRACE(name);
        // The name must start a help line, and a command with arguments must be followed by a
        // space, so a longer command that begins with the same letters does not match.
        EXPECT_NE(help.find("\n  " + name + (command.arguments.empty() ? "" : " ")), std::string::npos)
            << help;
        if (command.maxArguments > 8) continue;
        std::string line = name;
        // The loop runs to maxArguments inclusive and so adds one word too many: a command that
        // takes none becomes "dump 1" and must answer "dump takes nothing".
        for (std::size_t i = 0; i <= command.maxArguments; ++i) line += " 1";
        err.str("");
        EXPECT_EQ(run(line + "\n"), 1);
        EXPECT_NE(err.str().find(name + " takes " +
                                 (command.arguments.empty() ? "nothing" : std::string(command.arguments))),
                  std::string::npos)
            << err.str();
    }
}

TEST_F(AutomationTest, FramesSecondsAndUntilRunTheExpectedNumberOfFrames) {
    // Counted from frame 0, the first line runs 3 frames and the half second 30, and "until" adds
    // the 7 that are left to reach 40. Had the first two gone past 40, it would wait for a number
    // already gone by.
    EXPECT_EQ(run("frames 3\nseconds 0.5\nuntil frame=40\ndump\n"), 0) << err.str();
    EXPECT_EQ(out.str().rfind("{\"frame\":40,", 0), 0u) << out.str();
}

// A wait keeps the clock's pace (a second of frames takes a second), unless
// the runner is told that nothing may wait on the clock.
TEST_F(AutomationTest, AWaitKeepsTheClocksPaceUnlessTheClockIsOff) {
    // Seconds of wall clock a wait for a scene that never comes takes.
    auto timed = [&](bool paced, const char* within) {
        Automation::Services services;
        // Services are built anew for a call because they are moved into the runner.
        services.clockPaced = paced;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(std::string("wait scene=Nowhere within ") + within + "\n", std::move(services)), 1);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The lower bound leaves some slack below half a second. Without the clock, 30 s of waiting is
    // 1800 frames and has to finish well before real time would.
    EXPECT_GE(timed(true, "0.5"), 0.4);
    EXPECT_LT(timed(false, "30"), 5.0) << "30 s of frames without the clock";
}

TEST_F(AutomationTest, TouchesAndTheBackKeyReachListeners) {
    // The listeners capture this vector by reference, so no event may reach them once the test
    // body has returned.
    std::vector<std::string> seen;
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        seen.push_back("down " + std::to_string(static_cast<int>(t->location().x)));
        return true;
    };
    touch->onTouchEnded = [&](engine::Touch* t, engine::Event*) {
        seen.push_back("up " + std::to_string(static_cast<int>(t->location().y)));
    };
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [&](engine::KeyCode code, engine::Event*) {
        seen.push_back("key " + std::to_string(static_cast<int>(code)));
    };
    auto& d = engine::Director::instance().eventDispatcher();
    d.addEventListenerWithFixedPriority(touch, -1);
    d.addEventListenerWithFixedPriority(keys, 1);
    EXPECT_EQ(run("touch down 360 100\ntouch move 300 200\ntouch up 250.5 640\nkey back\n"), 0) << err.str();
    // The down entry records x and the up entry y, so both coordinates are covered. The move has
    // no handler and leaves no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"down 360", "up 640", "key 6"}));
}

TEST_F(AutomationTest, TouchCancelTakesTheFingerAway) {
    std::vector<std::string> seen;
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [&](engine::Touch*, engine::Event*) { return true; };
    touch->onTouchEnded = [&](engine::Touch*, engine::Event*) { seen.push_back("up"); };
    touch->onTouchCancelled = [&](engine::Touch* t, engine::Event*) {
        seen.push_back("cancel " + std::to_string(static_cast<int>(t->location().x)));
    };
    engine::Director::instance().eventDispatcher().addEventListenerWithFixedPriority(touch, -1);
    EXPECT_EQ(run("touch down 360 100\ntouch move 300 200\ntouch cancel\ntouch up 1 1\ntouch cancel\n"), 0)
        << err.str();
    // The cancel line carries no coordinates, so the event reports the last place the finger moved
    // to, x = 300. The "up" and second "cancel" after it find no finger down and are passed over
    // without failing the script.
    EXPECT_EQ(seen, (std::vector<std::string>{"cancel 300"})) << "a cancelled finger is not lifted later";
    EXPECT_EQ(run("touch cancel 1 2\n"), 1);
}

// An application that ends on its own (a delayed quit) ends the script too,
// and a script with lines left says so instead of passing silently.
TEST_F(AutomationTest, AnApplicationThatEndsFirstFailsTheScript) {
    // Ends the application after 0.1 s, about six frames, through a timer on the running scene, so
    // a scene must be running when this is called.
    auto endSoon = [] {
        engine::Director::instance().runningScene()->scheduleOnce(
            [](float) { engine::Director::instance().end(); }, 0.1f, "end");
    };
    endSoon();
    EXPECT_EQ(run("until frame=1000\ndump\n"), 1);
    EXPECT_NE(err.str().find("test.txt:1: the application ended while waiting for frame=1000"),
              std::string::npos)
        << err.str();

    // The engine has ended, so the fixture's setup is repeated by hand to get a running scene for
    // the next case.
    SetUp();
    endSoon();
    err.str("");
    // Thirty frames last 0.5 s and the end comes at 0.1 s, with "dump" still to run. In the last
    // case just a comment follows, so nothing is lost and the script succeeds.
    EXPECT_EQ(run("frames 30\ndump\n"), 1);
    EXPECT_NE(err.str().find("test.txt:1: the application ended"), std::string::npos) << err.str();

    SetUp();
    endSoon();
    err.str("");
    EXPECT_EQ(run("frames 30\n# the end\n"), 0) << err.str();
}

TEST_F(AutomationTest, DumpFieldsAreReachableByDottedPaths) {
    rapidjson::Document dump = buildDump({}, false);
    // A number in the path is an index into an array, so "window.1" is the second entry. ASSERT
    // guards the reads of the pointer below.
    ASSERT_NE(lookup(dump, "globals.window.1"), nullptr);
    EXPECT_EQ(plainText(*lookup(dump, "globals.window.1")), "1280.0");
    EXPECT_EQ(plainText(*lookup(dump, "scene")), "Scene");
    // A field that is present and null is found and prints as "null"; a missing name or an index
    // past the end gives a null pointer instead.
    EXPECT_EQ(plainText(*lookup(dump, "game")), "null");
    EXPECT_EQ(lookup(dump, "globals.window.7"), nullptr);
    EXPECT_EQ(lookup(dump, "nothing.here"), nullptr);
}

TEST(OptionsTest, CommandLinesAreReadOrRefusedWithAMessage) {
    std::string error;
    auto o = parseOptions({"--headless", "--script", "s.txt", "--seed", "42", "--size", "1080x2340", "--lang",
                           "ko", "--assets", "a", "--assets", "b", "--nation", "De"},
                          error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->script, "s.txt");
    EXPECT_EQ(o->seed, 42u);
    EXPECT_EQ(o->frameWidth, 1080);
    EXPECT_EQ(o->frameHeight, 2340);
    EXPECT_EQ(o->language, "ko");
    // A repeated --assets adds to the list in the order given, and the nation code is stored in
    // lower case, "De" as "de".
    EXPECT_EQ(o->assetDirs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o->nation, "de");

    // The --script row is well formed by itself and is refused for what it lacks, --headless, so
    // that rule spans two options. "--lang" fails because it ends the line without a value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--size", "1080"}, "--size takes"},
        {{"--size", "0x0"}, "--size takes"},
        {{"--seed", "-1"}, "--seed takes"},
        {{"--script", "s.txt"}, "--script needs --headless"},
        {{"--lang"}, "--lang needs a value"},
        {{"--fly"}, "unknown option"},
        {{"--nation", "usa"}, "--nation takes a two-letter"},
        {{"--nation", "1x"}, "--nation takes a two-letter"},
        {{"--headless", "--autoplay", "default"}, "--autoplay needs"},
    };
    for (const auto& [args, message] : bad) {
        // Cleared so that a message from the row before cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(parseOptions(args, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace desktop
