// The kit's set-up on a device or a desktop.
#include <curl/curl.h>

#include "netsdk/detail/CacheStore.h"
#include "netsdk/detail/Http.h"

namespace tavi {

void startTransport() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void stopTransport() {
    curl_global_cleanup();
}

// The file is on the device's own disk, synced by SQLite.
void cacheFileCommitted() {}

}  // namespace tavi
