/*
 * Carries host requests from C++ to static Java methods over JNI. A JniHost method picks the Java
 * class, the method name and the JVM signature; the helpers in the unnamed namespace resolve them
 * through StaticMethod, make the call and then ask threw() whether Java raised an exception. A
 * failed lookup or a throw ends as an empty string, 0, false or no action, so callers get no error
 * to handle. Calls with text go through withStrings, which owns the temporary Java strings; the
 * two calls that take just ints repeat the same steps inline.
 */
#include "native/jni/JniHost.h"

#include <initializer_list>
#include <vector>

#include "native/jni/JniHelper.h"

namespace {

using jni::LocalRef;
using jni::StaticMethod;

std::string callString(const char* cls, const char* name) {
    StaticMethod m(cls, name, "()Ljava/lang/String;");
    if (!m) return {};
    // The reference is handed to LocalRef before the exception check, so the early return below
    // needs no cleanup of its own.
    LocalRef result(m.env, m.env->CallStaticObjectMethod(m.cls, m.id));
    if (m.threw()) return {};
    return jni::toUtf8(m.env, static_cast<jstring>(result.get()));
}

int callInt(const char* cls, const char* name) {
    StaticMethod m(cls, name, "()I");
    if (!m) return 0;
    const jint result = m.env->CallStaticIntMethod(m.cls, m.id);
    // The check comes before the value is used, because the return value of a JNI call that threw
    // is undefined.
    return m.threw() ? 0 : result;
}

bool callBool(const char* cls, const char* name) {
    StaticMethod m(cls, name, "()Z");
    if (!m) return false;
    const jboolean result = m.env->CallStaticBooleanMethod(m.cls, m.id);
    return m.threw() ? false : result == JNI_TRUE;
}

void callVoid(const char* cls, const char* name) {
    StaticMethod m(cls, name, "()V");
    if (!m) return;
    m.env->CallStaticVoidMethod(m.cls, m.id);
    m.threw();
}

// A call whose arguments include texts: each becomes a Java string that is
// released right after the call.
template <class Call>
void withStrings(const char* cls, const char* name, const char* signature,
                 std::initializer_list<std::string> texts, Call call) {
    // The signature must list the arguments in the order in which call passes them, since JNI does
    // not check them against each other. strings[i] is made from texts[i]. The lambdas may capture
    // by reference because call runs before this function returns.
    StaticMethod m(cls, name, signature);
    if (!m) return;
    std::vector<jstring> strings;
    for (const std::string& text : texts) {
        jstring s = jni::newString(m.env, text);
        // A null here means the Java string could not be made. The ones already made are deleted
        // and the Java method is not called at all: if title succeeds and text fails, title is
        // released and no notification is set.
        if (!s) {
            for (jstring made : strings) m.env->DeleteLocalRef(made);
            return;
        }
        strings.push_back(s);
    }
    call(m, strings);
    m.threw();
    // The JVM frees local references by itself when native code returns to Java, which a
    // long-running native thread may not do for a long time. DeleteLocalRef is allowed even with
    // an exception pending.
    for (jstring s : strings) m.env->DeleteLocalRef(s);
}

}  // namespace

std::string JniHost::getAndroidID() {
    return callString(kNetworkJni, "getAndroidID");
}
std::string JniHost::getVersionName() {
    return callString(kNetworkJni, "getVersionName");
}
int JniHost::getVersionCode() {
    return callInt(kNetworkJni, "getVersionCode");
}
std::string JniHost::getPackageName() {
    return callString(kNetworkJni, "getPackageName");
}
std::string JniHost::getFilesDir() {
    return callString(kNetworkJni, "getFilesDir");
}
bool JniHost::getWrite() {
    return callBool(kNetworkJni, "getWrite");
}
std::string JniHost::getLanguage() {
    return callString(kNetworkJni, "getLanguage");
}

void JniHost::setNotify(int id, const std::string& title, const std::string& text, std::int64_t delayMillis,
                        int flag) {
    withStrings(kNetworkJni, "setNotify", "(ILjava/lang/String;Ljava/lang/String;JI)V", {title, text},
                [&](StaticMethod& m, const std::vector<jstring>& s) {
                    m.env->CallStaticVoidMethod(m.cls, m.id, static_cast<jint>(id), s[0], s[1],
                                                static_cast<jlong>(delayMillis), static_cast<jint>(flag));
                });
}

void JniHost::cancelNotification(int id) {
    StaticMethod m(kNetworkJni, "cancelNotification", "(I)V");
    if (!m) return;
    m.env->CallStaticVoidMethod(m.cls, m.id, static_cast<jint>(id));
    m.threw();
}

void JniHost::doJniMessage(int code, int a, int b) {
    StaticMethod m(kNetworkJni, "doJniMessage", "(III)V");
    if (!m) return;
    m.env->CallStaticVoidMethod(m.cls, m.id, static_cast<jint>(code), static_cast<jint>(a),
                                static_cast<jint>(b));
    m.threw();
}

void JniHost::doStringMessage(int code, const std::string& text) {
    withStrings(kNetworkJni, "doStringMessage", "(ILjava/lang/String;)V", {text},
                [&](StaticMethod& m, const std::vector<jstring>& s) {
                    m.env->CallStaticVoidMethod(m.cls, m.id, static_cast<jint>(code), s[0]);
                });
}

void JniHost::doMsgToast(const std::string& text) {
    withStrings(kNetworkJni, "doMsgToast", "(Ljava/lang/String;)V", {text},
                [&](StaticMethod& m, const std::vector<jstring>& s) {
                    m.env->CallStaticVoidMethod(m.cls, m.id, s[0]);
                });
}

void JniHost::doSaveGame_SaveInfo(int kind, const std::string& name, const std::string& path) {
    withStrings(kNetworkJni, "doSaveGame_SaveInfo", "(ILjava/lang/String;Ljava/lang/String;)V", {name, path},
                [&](StaticMethod& m, const std::vector<jstring>& s) {
                    m.env->CallStaticVoidMethod(m.cls, m.id, static_cast<jint>(kind), s[0], s[1]);
                });
}

void JniHost::doSaveGame_LoadInfo(int kind, const std::string& name, const std::string& path) {
    withStrings(kNetworkJni, "doSaveGame_LoadInfo", "(ILjava/lang/String;Ljava/lang/String;)V", {name, path},
                [&](StaticMethod& m, const std::vector<jstring>& s) {
                    m.env->CallStaticVoidMethod(m.cls, m.id, static_cast<jint>(kind), s[0], s[1]);
                });
}

void JniHost::doEmail() {
    callVoid(kNetworkJni, "doEmail");
}

void JniHost::getProduceInfos() {
    callVoid(kActivity, "getProduceInfos");
}
bool JniHost::isVideoAvailable() {
    return callBool(kActivity, "isVideoAvailable");
}
void JniHost::showVideo() {
    callVoid(kActivity, "showVideo");
}

// A result of 0 can be Java's own answer or the sign of a failed call; the caller can't tell them
// apart.
int JniHost::getNetworkState() {
    return callInt(kPromotion, "getNetworkState");
}

void JniHost::reportData(const std::string& table, const std::string& content) {
    withStrings(kPromotion, "reportData", "(Ljava/lang/String;Ljava/lang/String;)V", {table, content},
                [&](StaticMethod& m, const std::vector<jstring>& s) {
                    m.env->CallStaticVoidMethod(m.cls, m.id, s[0], s[1]);
                });
}
