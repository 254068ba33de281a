// The page's test store signs nothing: no private key is ever given to a
// browser, and a game server takes no unsigned purchase, so a page's test
// purchases stay on the device as the desktop's do without --store-key.
#include "host/desktop/StoreSigner.h"

std::unique_ptr<StoreSigner> StoreSigner::load(const std::string&, std::string& error) {
    error = "a page holds no store key";
    return nullptr;
}

StoreSigner::~StoreSigner() = default;

std::string StoreSigner::receiptFor(int) const {
    return {};
}
