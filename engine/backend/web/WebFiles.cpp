/*
 * Keeps a mounted folder in step with IndexedDB through asynchronous FS.syncfs calls, which report
 * back through the exported C functions. Mounting first loads the stored files, and only a
 * successful load lets persist() copy anything out. The flags then keep one copy running at a
 * time, with at most one more queued.
 */
#include <emscripten.h>

#include <string>
#include <utility>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/backend/web/WebBackend.h"

namespace engine::web {
namespace {

std::function<void(bool)> s_ready;
bool s_mounted = false, s_syncing = false, s_again = false;

void startCopy() {
    s_syncing = true;
    // Cleared before the copy starts, so a write made while it runs can ask for another.
    s_again = false;
    EM_ASM({
        FS.syncfs(
            false, function(error) {
                if (error) err("[web] cannot keep the saved files in IndexedDB: " + error);
                Module._vortalin_web_persisted(error ? 0 : 1);
            });
    });
}

}  // namespace

void mountPersistentFolder(const std::string& dir, std::function<void(bool ok)> ready) {
    s_ready = std::move(ready);
    EM_ASM(
        {
            var dir = UTF8ToString($0);
            try {
                FS.mkdirTree(dir);
                FS.mount(IDBFS, {}, dir);
            } catch (e) {
                err("[web] cannot mount " + dir + ": " + e);
                // Deferred so that ready does not run before mountPersistentFolder has returned.
                setTimeout(
                    function() { Module._vortalin_web_mounted(0); }, 0);
                return;
            }
            FS.syncfs(
                true, function(error) {
                    if (error) err("[web] IndexedDB gave no saved files: " + error);
                    Module._vortalin_web_mounted(error ? 0 : 1);
                });
        },
        dir.c_str());
}

void persist() {
    if (!s_mounted) return;
    if (s_syncing) {
        // Five requests during one copy set the same flag and lead to one further copy.
        s_again = true;
        return;
    }
    startCopy();
}

bool persisting() {
    return s_syncing || s_again;
}

}  // namespace engine::web

extern "C" EMSCRIPTEN_KEEPALIVE void vortalin_web_mounted(int ok) {
    using namespace engine::web;
    s_mounted = ok != 0;
    // Every durable write of the game goes on to IndexedDB.
    if (s_mounted) engine::FileUtil::instance().setAfterWrite([] { persist(); });
    if (auto ready = std::exchange(s_ready, {})) ready(ok != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void vortalin_web_persist(void) {
    engine::web::persist();
}

// A failed copy ends here too, and is repeated only if a request came meanwhile.
extern "C" EMSCRIPTEN_KEEPALIVE void vortalin_web_persisted(int) {
    using namespace engine::web;
    s_syncing = false;
    if (s_again) startCopy();
}
