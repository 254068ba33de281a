// The store's receipts on the server: the verifying key given as
// --store-key, and the operator's command that makes a key pair for the
// desktop test store. The receipt's format is base/StoreReceipt.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/StoreReceipt.h"

namespace server {

class StoreKey {
  public:
    // Reads an Ed25519 public key (PEM). Null and why when it is none.
    static std::unique_ptr<StoreKey> load(const std::string& path, std::string& error);
    ~StoreKey();
    StoreKey(const StoreKey&) = delete;
    StoreKey& operator=(const StoreKey&) = delete;

    // Checks a receipt's signature and reads its payload; answers why not.
    std::optional<std::string> verify(std::string_view text, receipt::Purchase& out) const;

  private:
    explicit StoreKey(void* key) : key_(key) {}
    void* key_;  // EVP_PKEY
};

// Writes a new Ed25519 key pair: the private key (PEM, mode 0600) for the
// store that signs, the public key (PEM) for --store-key. Answers why not.
std::optional<std::string> writeStoreKeyPair(const std::string& privatePath, const std::string& publicPath);

}  // namespace server
