/*
 * Measures text by laying it out and keeping the size.
 */
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/detail/Fonts.h"

namespace engine {

Size SdlTextMeasurer::measure(const TextDraw& text) const {
    return sdl::layoutText(text).size;
}

void installSdlTextMeasurer() {
    // Static, so the pointer handed over stays valid after this returns.
    static const SdlTextMeasurer measurer;
    setTextMeasurer(&measurer);
    sdl::preloadSystemFonts();
}

}  // namespace engine
