// The desktop test store's signature on its receipts: an Ed25519 private key
// read from a file (made with `vortalin-server admin store-key PRIVATE
// PUBLIC`), so that a game server given the public key takes the test
// store's purchases. The receipt's format is base/StoreReceipt.h.
#pragma once

#include <memory>
#include <string>

#include "base/StoreReceipt.h"

class StoreSigner {
  public:
    // Reads the private key (PEM); null and why when it is no Ed25519 key.
    static std::unique_ptr<StoreSigner> load(const std::string& path, std::string& error);
    ~StoreSigner();
    StoreSigner(const StoreSigner&) = delete;
    StoreSigner& operator=(const StoreSigner&) = delete;

    // The signed receipt of a purchase of `product` now, under a new random
    // order id; empty when signing fails.
    std::string receiptFor(int product) const;

  private:
    explicit StoreSigner(void* key) : key_(key) {}
    void* key_;  // EVP_PKEY
};
