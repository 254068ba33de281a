// The exported functions a JVM binds to the static native methods of
// "com/quenlo/marrowpin/tollagrand". Each hands its data to the hub; JNI_OnLoad
// keeps the JavaVM and puts the JNI host behind every outgoing call.
#include "native/jni/JniExports.h"

#include <jni.h>

#include <string>

#include "engine/Log.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "native/jni/JniHelper.h"
#include "native/jni/JniHost.h"

namespace jni {
namespace {
// False until setGameStarted(true) is called, so a host call that comes in early is dropped. It is
// a plain bool without a lock, which relies on the host calling on the main thread.
bool s_started = false;
}
void setGameStarted(bool started) {
    s_started = started;
}
bool gameStarted() {
    return s_started;
}
}  // namespace jni

namespace {

// A function-local static, built on the first call, which JNI_OnLoad makes. It lasts until process
// exit, so the pointer handed to NativeUtil::setHost stays valid for the run.
JniHost& jniHost() {
    static JniHost host;
    return host;
}

// The hub, or nullptr (and one log line) when the game has not started.
hNetworkMessage* hub(const char* method) {
    // The gate is checked before getInstance(), because that call would build and initialise the
    // hub if there were none.
    if (jni::gameStarted()) return hNetworkMessage::getInstance();
    engine::logf("[kyx] %s before nativeInit: ignored", method);
    return nullptr;
}

}  // namespace

// The JVM finds these functions by symbol name: Java_, the package and class with underscores for
// dots, then the method. Renaming the Java class, its package or a method breaks the binding, and
// extern "C" keeps C++ from changing the name.
#define VORTALIN_JNI(name) extern "C" JNIEXPORT void JNICALL Java_com_quenlo_marrowpin_tollagrand_##name

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    jni::setJavaVM(vm);
    NativeUtil::setHost(&jniHost());
    return JNI_VERSION_1_6;
}

VORTALIN_JNI(doneGooPlayMessage)(JNIEnv* env, jclass, jbyteArray message) {
    hNetworkMessage* h = hub("doneGooPlayMessage");
    if (!h) return;
    // A null array counts as length 0 and so ends in the check below, without a JNI call on null.
    const jsize length = message ? env->GetArrayLength(message) : 0;
    if (length < 1) {
        engine::logf("[kyx] doneGooPlayMessage without a letter: ignored");
        return;
    }
    // The argument stays 0 when the host sends the letter alone. Length 1 copies one byte, length
    // 2 or more copies two and ignores the rest. jbyte is signed, so a byte 0xFF reaches the hub
    // as -1.
    jbyte bytes[2] = {0, 0};
    env->GetByteArrayRegion(message, 0, length < 2 ? 1 : 2, bytes);
    h->RiceiveGooglePlayMsg(static_cast<char>(bytes[0]), bytes[1]);
}

VORTALIN_JNI(doneCountryCode)(JNIEnv*, jclass, jint code) {
    if (hNetworkMessage* h = hub("doneCountryCode")) h->m_nCountryCode = code;
}

VORTALIN_JNI(doneLangageCode)(JNIEnv*, jclass, jint code) {
    if (hNetworkMessage* h = hub("doneLangageCode")) h->m_nLanguageCode = code;
}

VORTALIN_JNI(doneGooPlayEnemyName)(JNIEnv* env, jclass, jstring name) {
    // toUtf8 gives "" for a null string, so the hub gets an empty name rather than a null to
    // check. The same holds for the other text messages here.
    if (hNetworkMessage* h = hub("doneGooPlayEnemyName")) h->RiceiveEnemyName(jni::toUtf8(env, name));
}

VORTALIN_JNI(doneGooPlayEnemyNation)(JNIEnv* env, jclass, jstring nation) {
    if (hNetworkMessage* h = hub("doneGooPlayEnemyNation")) h->setEnemyNation(jni::toUtf8(env, nation));
}

VORTALIN_JNI(doneGooPlayNation)(JNIEnv* env, jclass, jstring nation) {
    if (hNetworkMessage* h = hub("doneGooPlayNation")) h->setMeNation(jni::toUtf8(env, nation));
}

VORTALIN_JNI(doneEnemyBlockPos)(JNIEnv* env, jclass, jstring list) {
    if (hNetworkMessage* h = hub("doneEnemyBlockPos")) h->RiceiveEnemyBlockPos(jni::toUtf8(env, list));
}

VORTALIN_JNI(doneIntMessage)(JNIEnv*, jclass, jint code, jint a, jint b) {
    if (hNetworkMessage* h = hub("doneIntMessage")) h->ReceiveIntMessage(code, a, b);
}

// The store's signed receipt of the purchase whose result (message 122) follows.
VORTALIN_JNI(donePurchaseReceipt)(JNIEnv* env, jclass, jstring receipt) {
    if (hNetworkMessage* h = hub("donePurchaseReceipt")) h->ReceivePurchaseReceipt(jni::toUtf8(env, receipt));
}

VORTALIN_JNI(doneVideoCallback)(JNIEnv*, jclass, jint result) {
    if (hNetworkMessage* h = hub("doneVideoCallback")) h->ReceiveVideoMsg(result);
}

VORTALIN_JNI(doneInappList)(JNIEnv* env, jclass, jstring list) {
    if (hNetworkMessage* h = hub("doneInappList")) h->RiceiveInappList(jni::toUtf8(env, list));
}

VORTALIN_JNI(doneAchievementList)(JNIEnv* env, jclass, jstring list) {
    if (hNetworkMessage* h = hub("doneAchievementList")) h->RiceiveAchievementList(jni::toUtf8(env, list));
}

VORTALIN_JNI(afterFbLogin)(JNIEnv*, jclass, jstring) {
    hub("afterFbLogin");
}
