// The kit's set-up in the browser, and the operation cache kept there.
#include <emscripten.h>

#include "netsdk/detail/CacheStore.h"
#include "netsdk/detail/Http.h"

namespace tavi {

// fetch and WebSocket need no set-up.
void startTransport() {}
void stopTransport() {}

// The cache's file lives in the page's writable folder, which the page
// copies to IndexedDB when asked: Module.vortalinPersist, when the page
// defines it, asks for a copy soon (the page coalesces them).
void cacheFileCommitted() {
    // clang-format off
    EM_ASM({
        if (typeof Module.vortalinPersist === 'function') Module.vortalinPersist();
    });
    // clang-format on
}

}  // namespace tavi
