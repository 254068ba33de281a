// The JNI side of the bridge: the JavaVM the library was loaded into, the
// one lookup-and-call helper every outgoing call goes through, and the text
// conversions in both directions.
//
// Texts cross as UTF-16 (NewString, GetStringChars) rather than as the JVM's
// modified UTF-8, so that characters outside the basic plane and bytes that
// are not valid UTF-8 can never produce a string the JVM rejects: invalid
// input becomes U+FFFD. Main thread only, like the rest of the game.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>

#include "base/Utf8.h"

namespace jni {

// Kept by JNI_OnLoad; nullptr when the library runs without a JVM.
void setJavaVM(JavaVM* vm);
JavaVM* javaVM();
// The environment of the calling thread, or nullptr when it is not attached.
JNIEnv* env();

// A new Java string from UTF-8 (bad bytes become U+FFFD); nullptr when the
// JVM cannot allocate it.
jstring newString(JNIEnv* env, const std::string& utf8);
// UTF-8 of a Java string; "" for null. Lone surrogates become U+FFFD.
std::string toUtf8(JNIEnv* env, jstring text);

// The converters, on the one UTF-8 policy of base/Utf8.h.
using base::utf16ToUtf8;
using base::utf8ToUtf16;

// A static method of a host class, looked up for one call. When the class
// or the method is missing, `id` is null, the pending exception has been
// cleared and the miss logged once per method.
struct StaticMethod {
    JNIEnv* env = nullptr;
    jclass cls = nullptr;
    jmethodID id = nullptr;

    StaticMethod(const char* className, const char* method, const char* signature);
    ~StaticMethod();
    StaticMethod(const StaticMethod&) = delete;
    StaticMethod& operator=(const StaticMethod&) = delete;
    explicit operator bool() const { return id != nullptr; }

    // After the call: clears and logs an exception the host method threw;
    // true when there was one (the caller then uses its default).
    bool threw();

    const char* className;
    const char* method;
};

// A local reference released at the end of the scope.
class LocalRef {
  public:
    LocalRef(JNIEnv* env, jobject object) : env_(env), object_(object) {}
    ~LocalRef() {
        if (env_ && object_) env_->DeleteLocalRef(object_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    jobject get() const { return object_; }

  private:
    JNIEnv* env_;
    jobject object_;
};

}  // namespace jni
