/*
 * Looks up static host methods by name and converts text between UTF-8 and Java's UTF-16. A
 * StaticMethod takes the calling thread's environment from the stored JavaVM, finds the class and
 * then the method, and is tested before the call; threw() has to follow the call. Failed lookups
 * and thrown exceptions both pass through describeAndClear, so that no Java exception stays
 * pending when later JNI calls are made. The JavaVM must be set first, otherwise env() yields
 * nullptr and each lookup comes out empty.
 */
#include "native/jni/JniHelper.h"

#include <set>
#include <utility>

#include "engine/Log.h"

namespace jni {
namespace {

JavaVM* s_vm = nullptr;

constexpr char32_t kReplacement = 0xFFFD;

// Logs a Java exception's own description ("java.lang.Foo: message") and
// leaves no exception pending.
std::string describeAndClear(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the lookups below, because FindClass and GetMethodID may not be called while
    // an exception is pending. The local reference in thrown keeps the object usable.
    env->ExceptionClear();
    if (!thrown) return {};
    std::string text = "an exception";
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (throwable) {
        jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
        if (toString) {
            auto description = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
            // toString() is host code and may throw as well; the text then stays "an exception".
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
            } else if (description) {
                text = toUtf8(env, description);
                env->DeleteLocalRef(description);
            }
        }
        env->DeleteLocalRef(throwable);
    }
    // Catches what a failed FindClass or GetMethodID above left pending.
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(thrown);
    return text;
}

void logMissingOnce(const std::string& what, const std::string& why) {
    static std::set<std::string> logged;
    // Only what is the key: a second miss of the same method stays silent even if its reason
    // differs.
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
    // GetEnv does not attach a thread; on one the JVM does not know it fails, and the caller gets
    // nullptr.
    if (s_vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return static_cast<JNIEnv*>(env);
}

std::u16string utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t c = *p;
        int extra = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, which is below 0x80, and is replaced.
        char32_t min = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, min = 0x10000;
        } else {
            out.push_back(static_cast<char16_t>(kReplacement));
            ++p;
            continue;
        }
        int taken = 1;
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            // Stops at the first byte that is no continuation. E2 82 41 gives one U+FFFD for the
            // first two bytes, and 41 is then read as "A".
            if (p + i >= end || (p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
            ++taken;
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // A bad sequence costs its lead byte and the continuation bytes
            // that were read, never a byte that may start the next character.
            p += taken;
            continue;
        }
        if (c >= 0x10000) {
            // Splits the 20 bits left over into two surrogates: U+1F600 becomes 0xF600, giving
            // D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        p += taken;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // The bound on i + 1 comes first, so a high surrogate at the very end falls through to the
        // replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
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
    // Copies into our own buffer, so there are no JVM characters to release afterwards.
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return {};
    }
    return utf16ToUtf8(units);
}

// className and method are kept as pointers, not copied, so the strings must outlive this object.
// The qualified jni::env() is needed because the member env hides the function.
StaticMethod::StaticMethod(const char* className_, const char* method_, const char* signature)
    : env(jni::env()), className(className_), method(method_) {
    if (!env) return;
    cls = env->FindClass(className);
    if (!cls) {
        // describeAndClear runs as an argument, so the exception is cleared even when this miss
        // has already been logged.
        logMissingOnce(std::string("class ") + className, describeAndClear(env));
        return;
    }
    id = env->GetStaticMethodID(cls, method, signature);
    if (!id) logMissingOnce(std::string(className) + "." + method + signature, describeAndClear(env));
}

StaticMethod::~StaticMethod() {
    // Freed here because native code that runs long without returning to Java would otherwise pile
    // up local references.
    if (env && cls) env->DeleteLocalRef(cls);
}

bool StaticMethod::threw() {
    // Uses env unchecked, so ask only after the object has tested true.
    if (!env->ExceptionCheck()) return false;
    const std::string description = describeAndClear(env);
    engine::logf("[kyx] host method %s.%s threw %s", className, method, description.c_str());
    return true;
}

}  // namespace jni
