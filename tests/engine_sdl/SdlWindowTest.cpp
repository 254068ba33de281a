/*
 * Runs the real window loop and the real audio setup against SDL drivers picked through
 * environment variables, and checks the letterbox arithmetic directly. Window tests push SDL
 * events from the beforeFrame callback; the loop turns them into touches, keys and typed text,
 * which listeners or an edit box collect for checking after the loop returns. The variables must
 * be set before SDL starts, and a callback has to end the loop, by a quit event or through the
 * director. The audio tests share one AudioEngine instance, so what they leave in it reaches later
 * tests.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "SdlTest.h"
#include "engine/Audio.h"
#include "engine/EditBox.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/backend/headless/RecordingAudioDevice.h"

namespace engine::testing {
namespace {

using SdlWindowTest = SdlTest;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, since that call may invalidate the pointer
        // from getenv. The flag tells a variable that was set but empty from one that was not set,
        // so the destructor restores the first and removes the second.
        if (const char* old = std::getenv(name)) previous_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, previous_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Holds the caller's pointer, not a copy, so the name must outlive the object; the tests pass
    // string literals.
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

TEST(LetterboxTest, MapsWindowPixelsToDesignSpace) {
    const Size design{720, 1280};
    struct Case {
        float width, height;
        float scale;
        Vec2 offset;
    };
    // The scale is the smaller of the two ratios, and the leftover space is halved. For 900 × 800
    // that is min(1.25, 0.625) = 0.625; the design is then 450 pixels wide, and the remaining 450
    // split into bars of 225.
    const Case cases[] = {
        {450, 800, 0.625f, {0, 0}},     // the default window: exact fit
        {720, 1280, 1, {0, 0}},         // one pixel per unit
        {900, 800, 0.625f, {225, 0}},   // too wide: bars left and right
        {450, 1000, 0.625f, {0, 100}},  // too tall: bars above and below
        {1440, 1280, 1, {360, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Letterbox box = Letterbox::fit(design, c.width, c.height);
        EXPECT_FLOAT_EQ(box.scale, c.scale);
        EXPECT_FLOAT_EQ(box.offset.x, c.offset.x);
        EXPECT_FLOAT_EQ(box.offset.y, c.offset.y);
        // The design corners and centre, through the window and back.
        Vec2 topLeft = box.toDesign(c.offset);
        EXPECT_NEAR(topLeft.x, 0, 1e-3);
        EXPECT_NEAR(topLeft.y, 1280, 1e-3);
        Vec2 centre = box.toDesign({c.width / 2, c.height / 2});
        EXPECT_NEAR(centre.x, 360, 1e-3);
        EXPECT_NEAR(centre.y, 640, 1e-3);
        Vec2 bottomRight = box.toDesign({c.width - c.offset.x, c.height - c.offset.y});
        EXPECT_NEAR(bottomRight.x, 720, 1e-3);
        EXPECT_NEAR(bottomRight.y, 0, 1e-3);
        // In the 900 × 800 window, design point (100, 200) lands on pixel (225 + 62.5, 800 - 125)
        // = (287.5, 675). The transform below must give the same pixel as this direct conversion.
        Vec2 there = box.toPixel({100, 200});
        Vec2 back = box.toDesign(there);
        EXPECT_NEAR(back.x, 100, 1e-3);
        EXPECT_NEAR(back.y, 200, 1e-3);
        EXPECT_NEAR(box.designToPixel().apply({100, 200}).x, there.x, 1e-3);
        EXPECT_NEAR(box.designToPixel().apply({100, 200}).y, there.y, 1e-3);
    }
}

// Lists the drivers compiled into SDL, which works before the video subsystem is started.
bool hasOffscreenVideo() {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (std::string(SDL_GetVideoDriver(i)) == "offscreen") return true;
    }
    return false;
}

TEST_F(SdlWindowTest, WindowTurnsMouseAndKeysIntoTouchesAndBack) {
    if (!hasOffscreenVideo()) GTEST_SKIP() << "SDL was built without the offscreen video driver";
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv software("SDL_RENDER_DRIVER", "software");
    ScopedEnv noEgl("SDL_VIDEO_EGL_DRIVER", "none");  // keeps GPU drivers (and their leaks) out
    director().runWithScene(Scene::create());
    // Phases and points go into one list, so the order of the events is checked along with their
    // positions.
    std::vector<std::pair<TouchPhase, Vec2>> touches;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* t, Event*) {
        touches.emplace_back(TouchPhase::Began, t->location());
        return true;
    };
    listener->onTouchMoved = [&](Touch* t, Event*) {
        touches.emplace_back(TouchPhase::Moved, t->location());
    };
    listener->onTouchEnded = [&](Touch* t, Event*) {
        touches.emplace_back(TouchPhase::Ended, t->location());
    };
    director().eventDispatcher().addEventListenerWithFixedPriority(listener, 1);
    // Holds true for a press and false for a release, in order of arrival.
    std::vector<bool> backKeys;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](KeyCode code, Event*) {
        if (code == KeyCode::Back) backKeys.push_back(true);
    };
    keys->onKeyReleased = [&](KeyCode code, Event*) {
        if (code == KeyCode::Back) backKeys.push_back(false);
    };
    director().eventDispatcher().addEventListenerWithFixedPriority(keys, 2);

    // SDL_Event is a union, so only the member that belongs to the event type may be filled.
    // Motion events carry the left-button mask even when no press came before; it is the missing
    // press that must keep the first motion from reaching the listener.
    auto mouse = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT, e.button.x = x, e.button.y = y;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    };
    auto key = [](Uint32 type, SDL_Keycode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };

    // The window draws with its own canvas while it runs; the earlier one is kept here to check
    // that it is put back afterwards.
    Canvas* headlessCanvas = director().canvas();
    int frames = 0;
    WindowOptions options;
    options.width = 900;  // bars of 225 pixels left and right
    options.height = 800;
    options.beforeFrame = [&](float dt) {
        EXPECT_FLOAT_EQ(dt, 1.0f / 60);
        // The first frame queues all the input, the second queues nothing and the third asks to
        // close, so the input is handled well before the loop ends.
        if (++frames == 1) {
            mouse(SDL_MOUSEMOTION, 300, 300);  // no button: no touch
            mouse(SDL_MOUSEBUTTONDOWN, 450, 400);
            mouse(SDL_MOUSEMOTION, 675, 0);
            mouse(SDL_MOUSEBUTTONUP, 225, 800);
            key(SDL_KEYDOWN, SDLK_ESCAPE);
            key(SDL_KEYUP, SDLK_ESCAPE);
            key(SDL_KEYDOWN, SDLK_BACKSPACE);
        } else if (frames == 3) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    ASSERT_EQ(runWindow(options), 0);
    EXPECT_TRUE(director().hasEnded());
    EXPECT_EQ(frames, 3);  // the frame after the close is not run
    // Stops the test here when the count is wrong, because the loop below indexes three entries.
    ASSERT_EQ(touches.size(), 3u);
    // With scale 0.625 and bars of 225, the press at (450, 400) becomes ((450 - 225) / 0.625, (800
    // - 400) / 0.625) = (360, 640). The move and the release hit the top right and bottom left
    // corners of the design.
    const std::pair<TouchPhase, Vec2> expected[] = {
        {TouchPhase::Began, {360, 640}}, {TouchPhase::Moved, {720, 1280}}, {TouchPhase::Ended, {0, 0}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(touches[i].first, expected[i].first);
        EXPECT_NEAR(touches[i].second.x, expected[i].second.x, 0.01);
        EXPECT_NEAR(touches[i].second.y, expected[i].second.y, 0.01);
    }
    // Escape gives a press and a release; Backspace, pushed without a release, adds one more
    // press. With no edit box focused both count as the back key.
    EXPECT_EQ(backKeys, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(director().canvas(), headlessCanvas);
}

TEST_F(SdlWindowTest, FocusedEditBoxTakesTypingAndKeepsItFromTheBackKey) {
    if (!hasOffscreenVideo()) GTEST_SKIP() << "SDL was built without the offscreen video driver";
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv software("SDL_RENDER_DRIVER", "software");
    ScopedEnv noEgl("SDL_VIDEO_EGL_DRIVER", "none");  // keeps GPU drivers (and their leaks) out
    Scene* scene = Scene::create();
    EditBox* box = EditBox::create({300, 60});
    scene->addChild(box);
    director().runWithScene(scene);
    int backKeys = 0;
    auto* keys = EventListenerKeyboard::create();
    // Counts any key press that gets through, so a Backspace leaking past the edit box would show
    // up as well as an Escape.
    keys->onKeyPressed = [&](KeyCode, Event*) { ++backKeys; };
    director().eventDispatcher().addEventListenerWithFixedPriority(keys, 1);

    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    auto keyDown = [](SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        return e;
    };
    int frames = 0;
    WindowOptions options;
    options.beforeFrame = [&](float) {
        ++frames;
        if (frames == 1) {
            // The box must have focus before the queued text and keys are handled, or they would
            // not go to it.
            box->openKeyboard();
            for (const char* piece : {"별", "ab"}) {
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                // The text field of the event is a fixed array; this copy is bounded by its size
                // and always ends in a zero byte.
                SDL_strlcpy(e.text.text, piece, sizeof e.text.text);
                push(e);
            }
            push(keyDown(SDLK_BACKSPACE));
            push(keyDown(SDLK_ESCAPE));  // closes the keyboard, is no back key
        } else if (frames == 2) {
            EXPECT_FALSE(box->hasFocus());
            push(keyDown(SDLK_ESCAPE));  // now it is
        } else {
            // Ends the loop through the director, without a quit event.
            director().end();
        }
    };
    ASSERT_EQ(runWindow(options), 0);
    // The typed pieces join to three characters and Backspace removes the last one, leaving the
    // multi-byte first character whole.
    EXPECT_EQ(box->text(), "별a");
    EXPECT_EQ(backKeys, 1);
}

TEST_F(SdlWindowTest, WindowThatCannotOpenFailsWithAMessage) {
    ScopedEnv video("SDL_VIDEODRIVER", "no-such-driver");
    ::testing::internal::CaptureStderr();
    int status = runWindow({});
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("cannot open a window"), std::string::npos) << message;
    // A window that fails to open must leave the director running, so the caller can still use it.
    EXPECT_FALSE(director().hasEnded());
}

// A short mono 16-bit WAV of silence.
void writeWav(const std::string& file) {
    // 2205 samples at 22050 per second last a tenth of a second.
    const std::uint32_t rate = 22050, samples = 2205;
    std::vector<char> bytes;
    // WAV numbers are stored lowest byte first: 22050 is 0x5622, so four bytes come out as 22 56
    // 00 00.
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // Copies exactly four characters, without the terminating zero of the literal.
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    // The RIFF size leaves out its own eight-byte header: 36 + 4410 = 4446 in a file of 4454
    // bytes.
    tag("RIFF"), put(36 + samples * 2, 4), tag("WAVE");
    // A 16-byte format chunk: PCM, one channel, the sample rate, bytes per second, bytes per
    // sample frame and bits per sample. The derived values must change together with the rate or
    // the sample size.
    tag("fmt "), put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    tag("data"), put(samples * 2, 4);
    bytes.resize(bytes.size() + samples * 2, 0);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(SdlWindowTest, WithoutAnAudioDeviceTheRecordingDeviceStays) {
    ScopedEnv audio("SDL_AUDIODRIVER", "no-such-driver");
    AudioEngine& engine = AudioEngine::instance();
    // Drops any device an earlier test installed, so the check below sees what this failed
    // installation leaves behind.
    engine.setDevice(nullptr);
    LogCapture capture;
    installSdlAudio();
    EXPECT_EQ(capture.count("[audio]"), 1);
    EXPECT_NE(dynamic_cast<RecordingAudioDevice*>(&engine.device()), nullptr);
    const std::string wav = path("click.wav");
    writeWav(wav);
    EXPECT_GT(engine.playEffect(wav), 0);
    engine.stopAllEffects();
}

TEST_F(SdlWindowTest, MixerDevicePlaysStopsAndSurvivesBadFiles) {
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    AudioEngine& engine = AudioEngine::instance();
    installSdlAudio();
    // The recording device still being in place means the installation failed, so there is no
    // mixer to test.
    if (dynamic_cast<RecordingAudioDevice*>(&engine.device()))
        GTEST_SKIP() << "SDL has no dummy audio driver";
    const std::string wav = path("click.wav");
    writeWav(wav);
    std::ofstream(path("broken.wav")) << "not a sound";

    engine.preloadEffect(wav);
    int first = engine.playEffect(wav);
    int second = engine.playEffect(wav, true, 0.5f);
    EXPECT_GT(first, 0);
    // Identifiers are positive and grow, so a later sound is never mistaken for the first one when
    // that is stopped.
    EXPECT_GT(second, first);
    engine.stopEffect(first);
    engine.stopEffect(first);  // already stopped: nothing happens
    LogCapture capture;
    // A file that cannot be decoded gives -1 on every attempt but is reported once, so repeated
    // plays do not flood the log.
    EXPECT_EQ(engine.playEffect(path("broken.wav")), -1);
    EXPECT_EQ(engine.playEffect(path("broken.wav")), -1);
    EXPECT_EQ(capture.count("broken.wav"), 1);
    engine.stopAllEffects();
    // The engine outlives the test, so the mixer device is removed while the dummy driver is still
    // selected.
    engine.setDevice(nullptr);
}

}  // namespace
}  // namespace engine::testing
