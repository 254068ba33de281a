// The kit's own log lines ("[tavi] …" on standard error): faults only, never
// a header value or a body, so no credential reaches a log.
#pragma once

#include <string>

namespace tavi {

void logLine(const std::string& line);

}  // namespace tavi
