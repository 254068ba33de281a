// The kit's set-up in the browser, and the operation cache kept there.
#include <emscripten.h>

#include "netsdk/detail/CacheStore.h"
#include "netsdk/detail/Http.h"

namespace tavi {

// fetch and WebSocket need no set-up.
void startTransport() {}
void stopTransport() {}

// The cache's file lives in the page's writable folder, which the page
// copies to IndexedDB when asked: its vortalin_web_persist (the engine's
// web backend) asks for a copy soon, coalescing them. Reached through the
// page's exports, so that a program without that backend links the kit too.
void cacheFileCommitted() {
    // clang-format off
    EM_ASM({
        if (typeof Module._vortalin_web_persist === 'function') Module._vortalin_web_persist();
    });
    // clang-format on
}

}  // namespace tavi
