/*
 * Turns printf-style or ready-made text into one line and hands it first to the tap, then to the
 * installed sink, or to standard error when there is none. The tap and the sink are shared by the
 * whole process, and a capture works by putting itself in the sink's place and giving the old one
 * back at its end. Nested captures must therefore end in reverse order.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>

namespace engine {

namespace {

bool& debugShown() {
    static bool shown = false;
    return shown;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

LogSink& currentTap() {
    static LogSink tap;
    return tap;
}

std::string formatv(const char* format, va_list args) {
    // Measuring uses up a va_list, so the first pass runs on a copy and the second on the
    // original.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Zero is an empty text and a negative value a formatting failure; both give an empty line.
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is for the terminator, which lands on the string's own: "abc" measures 3 and
    // is written with room for 4.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

}  // namespace

void log(LogLevel level, const std::string& line) {
    if (currentTap()) currentTap()(level, line);
    if (currentSink()) {
        currentSink()(level, line);
        return;
    }
    // Debug lines are for whoever asks for them; the console stays readable.
    if (level == LogLevel::Debug && !debugShown()) return;
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

void logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatv(format, args);
    va_end(args);
    log(LogLevel::Info, line);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatv(format, args);
    va_end(args);
    log(LogLevel::Error, line);
}

void logDebug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatv(format, args);
    va_end(args);
    log(LogLevel::Debug, line);
}

void showDebugLines(bool show) {
    debugShown() = show;
}

void setLogTap(LogSink tap) {
    currentTap() = std::move(tap);
}

LogSink setLogSink(LogSink sink) {
    // The old sink is moved out before the slot is overwritten, so the caller can put it back
    // later.
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = setLogSink([this](LogLevel, const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() {
    setLogSink(std::move(previous_));
}

int LogCapture::count(const std::string& fragment) const {
    int n = 0;
    for (const auto& line : lines_)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
