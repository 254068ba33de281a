// libvortalin.so: the entry points besides the host's messages: the three
// static native methods of the activity class that let a JVM start the game
// headless, drive it with lines of the automation language, and end it.
// Everything runs on the thread that calls them.
#include <jni.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/CrashReport.h"
#include "desktop/Automation.h"
#include "desktop/Options.h"
#include "desktop/Program.h"
#include "engine/Log.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "native/jni/JniExports.h"
#include "native/jni/JniHelper.h"
#include "progress/hGameControl.h"

namespace {

// The runner prints into `out`, which it is given when it is built. Members are destroyed in
// reverse order, so the runner goes before the stream and the hooks.
struct Session {
    desktop::GameHooks hooks;
    std::ostringstream out;
    std::unique_ptr<desktop::Automation> runner;
};
// Set from a successful nativeInit until nativeQuit, and null otherwise; the three entry points
// test it to learn whether a game runs.
std::unique_ptr<Session> s_session;

jstring answer(JNIEnv* env, const std::string& text) {
    return jni::newString(env, text);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_quenlo_marrowpin_tollagrand_nativeInit(JNIEnv* env, jclass,
                                                                                  jstring writableDir,
                                                                                  jstring packageDir,
                                                                                  jint width, jint height) {
    if (s_session) {
        engine::logf("[kyx] nativeInit: the game already runs; ignored");
        return;
    }
    desktop::Options options;
    options.headless = true;
    options.dataDir = jni::toUtf8(env, writableDir);
    options.frameWidth = width > 0 ? width : 720;
    options.frameHeight = height > 0 ? height : 1280;
    options.language = NativeUtil::getDeviceLanguage();
    std::string package = jni::toUtf8(env, packageDir);
    // "a/b" becomes "a/b/"; an empty name stays empty.
    if (!package.empty() && package.back() != '/') package += '/';
    // A refusal has already been reported on standard error, and no session exists yet, so there
    // is nothing to undo.
    if (!desktop::configureFiles(options, package)) return;
    desktop::configureEngine(options);
    // The JVM's own fault handlers stay in place: it relies on them.
    CrashReport::keepHostSignalHandlers(true);

    // The session stays local until the launch succeeds. A failed launch thus leaves s_session
    // null, and a later nativeInit can try again.
    auto session = std::make_unique<Session>();
    session->hooks = desktop::gameHooks();
    session->runner =
        std::make_unique<desktop::Automation>(desktop::automationServices(session->hooks), session->out);
    std::string error;
    if (!session->hooks.launch(error)) {
        engine::logError("[kyx] nativeInit: %s", error.c_str());
        desktop::shutdown();
        return;
    }
    s_session = std::move(session);
    jni::setGameStarted(true);
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenlo_marrowpin_tollagrand_nativeCommand(JNIEnv* env, jclass,
                                                                                        jstring line) {
    if (!s_session) return answer(env, "error: the game has not started (nativeInit)");
    // Drops what the previous command printed, so the answer holds this line's output alone.
    s_session->out.str({});
    std::string error;
    // On failure the answer is the error by itself; text the command printed before failing is not
    // returned.
    if (!s_session->runner->runLine(jni::toUtf8(env, line), error)) return answer(env, "error: " + error);
    std::string printed = s_session->out.str();
    // One closing newline goes, inner ones stay: "a\nb\n" is answered as "a\nb".
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return answer(env, printed);
}

// The runner is destroyed before shutdown() resets the director and the singletons it drives.
// Without a session this returns at once, so a second quit changes nothing.
extern "C" JNIEXPORT void JNICALL Java_com_quenlo_marrowpin_tollagrand_nativeQuit(JNIEnv*, jclass) {
    if (!s_session) return;
    jni::setGameStarted(false);
    s_session.reset();
    desktop::shutdown();
    hNetworkMessage::destroyInstance();
}
