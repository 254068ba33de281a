/*
 * Carries calls and texts between the game and the JVM, starting from the one JavaVM pointer that
 * setJavaVM stores. env() derives the calling thread's environment from it, and StaticMethod uses
 * that to find first the class and then the method. Until the pointer is set, env() gives nullptr
 * and a StaticMethod stays empty. Failed lookups and thrown exceptions go through
 * describeAndClear, since a pending exception would make most further JNI calls illegal.
 */
#include "native/jni/JniHelper.h"

#include <set>
#include <utility>

#include "engine/Log.h"

namespace jni {
namespace {

JavaVM* s_vm = nullptr;

// Logs a Java exception's own description ("java.lang.Foo: message") and
// leaves no exception pending.
std::string describeAndClear(JNIEnv* env) {
    // The reference must be taken before the clear, and the clear must come before FindClass,
    // which may not run with an exception pending.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    if (!thrown) return {};
    std::string text = "an exception";
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (throwable) {
        jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
        if (toString) {
            auto description = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
            } else if (description) {
                text = toUtf8(env, description);
                env->DeleteLocalRef(description);
            }
        }
        env->DeleteLocalRef(throwable);
    }
    // Catches what a failed FindClass or GetMethodID above left pending; the text then stays "an
    // exception".
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(thrown);
    return text;
}

void logMissingOnce(const std::string& what, const std::string& why) {
    static std::set<std::string> logged;
    if (!logged.insert(what).second) return;
    engine::logf("[kyx] host lacks %s (%s); its default is used", what.c_str(), why.c_str());
}

}  // namespace

void setJavaVM(JavaVM* vm) {
    s_vm = vm;
}

JavaVM* javaVM() {
    return s_vm;
}

JNIEnv* env() {
    if (!s_vm) return nullptr;
    void* env = nullptr;
    // GetEnv does not attach the thread; on an unattached one it fails and the caller gets
    // nullptr.
    if (s_vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return static_cast<JNIEnv*>(env);
}

jstring newString(JNIEnv* env, const std::string& utf8) {
    const std::u16string text = utf8ToUtf16(utf8);
    jstring result =
        env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return result;
}

std::string toUtf8(JNIEnv* env, jstring text) {
    if (!text) return {};
    const jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    // Copies the units into our own buffer, so there is nothing to release afterwards.
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return {};
    }
    return utf16ToUtf8(units);
}

// Keeps the two name pointers without copying them, so the strings must outlive the object;
// literals do.
StaticMethod::StaticMethod(const char* className_, const char* method_, const char* signature)
    : env(jni::env()), className(className_), method(method_) {
    if (!env) return;
    cls = env->FindClass(className);
    if (!cls) {
        logMissingOnce(std::string("class ") + className, describeAndClear(env));
        return;
    }
    id = env->GetStaticMethodID(cls, method, signature);
    // cls stays set when only the method is missing, so the destructor still releases it.
    if (!id) logMissingOnce(std::string(className) + "." + method + signature, describeAndClear(env));
}

StaticMethod::~StaticMethod() {
    if (env && cls) env->DeleteLocalRef(cls);
}

bool StaticMethod::threw() {
    // Needs a non-null env, so call it only after a lookup that succeeded.
    if (!env->ExceptionCheck()) return false;
    const std::string description = describeAndClear(env);
    engine::logf("[kyx] host method %s.%s threw %s", className, method, description.c_str());
    return true;
}

}  // namespace jni
