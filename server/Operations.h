// The cached operations the game posts for every change of its record: each
// one changes the server's copy as its fields say, then every member of its
// "Result" must equal the copy.
#pragma once

#include <string>
#include <string_view>

#include "base/Record.h"

namespace server {

struct OperationOutcome {
    enum Kind { Applied, Mismatch, Invalid } kind = Applied;
    std::string reason;  // for Mismatch and Invalid: what did not fit
};

// Applies the operation at `path` with the JSON text `body` to `copy`. The copy
// changes only when the outcome is Applied.
OperationOutcome applyOperation(record::Record& copy, std::string_view path, std::string_view body,
                                const record::Limits& limits);

}  // namespace server
