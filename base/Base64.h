// Base64 with the standard alphabet and padding (RFC 4648, section 4), as
// the replay files keep bytes on a line of text.
#pragma once

#include <string>

namespace base {

std::string toBase64(const std::string& bytes);
// False, with `out` unspecified, for text that is not whole padded base64.
bool fromBase64(const std::string& text, std::string& out);

}  // namespace base
