// The durable file write: the bytes go to a fresh temporary beside the file
// (created exclusively, never through a link, named uniquely so that two
// writers never share one), are synced, and replace the file by rename; the
// folder is synced after. A reader sees the old file or the new one, never a
// part, and a crash or power loss after success keeps the new one.
#pragma once

#include <string>
#include <string_view>

namespace base {

// "" on success, else what failed (the system's reason).
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

// The parts, for a caller that stops a write halfway on purpose (a test of
// what an interrupted write leaves): a new temporary beside `path` and its
// descriptor, -1 with errno set when none can be made; and every byte to a
// descriptor.
int createTemporaryBeside(const std::string& path, std::string& temporary);
bool writeAll(int fd, std::string_view bytes);

}  // namespace base
