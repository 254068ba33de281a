// Logging for every layer of the game. One line per call, written to the
// current sink (standard error unless a test or the runner installs another).
// Callers put their own prefix in the text ("[hGameControl] ...") so a log
// reads the same on every platform.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

// Writes one line. The text carries no trailing newline.
// Debug lines reach standard error only after showDebugLines(true) (the
// application decides when, e.g. from its environment); an installed sink
// gets every line.
void log(LogLevel level, const std::string& line);
void showDebugLines(bool show);

// printf-style convenience; the result is one line at Info level.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A developer's trace line (Debug level): kept out of a normal run's console.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink and returns the previous one; an empty sink restores
// standard error.
LogSink setLogSink(LogSink sink);

// Sees every line before the sink does, whichever sink is installed (the
// crash reporter keeps the last lines this way); empty removes it.
void setLogTap(LogSink tap);

// Collects the lines logged while it lives, for tests that count log lines.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    // Lines that contain the fragment.
    int count(const std::string& fragment) const;

  private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace engine
