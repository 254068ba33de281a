// The automation script, run on an empty scene with no game behind it: the
// parser, the usage errors and the commands that need no game.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "desktop/Automation.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    // Long waits are a script's right but only slow the search down: numbers
    // of three digits or more, and long scripts, are skipped.
    if (size > 4096) return 0;
    int digits = 0;
    for (char c : script) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 2) return 0;
    }
    engine::LogCapture quiet;
    engine::Director& director = engine::Director::instance();
    director.reset();
    director.runWithScene(engine::Scene::create());
    std::ostringstream out, err;
    // The clock is no input: a wait runs at the frames' own speed.
    desktop::Automation::Services services;
    services.clockPaced = false;
    desktop::Automation automation(services, out);
    automation.run(script, "fuzz.txt", err);
    director.reset();
    return 0;
}
