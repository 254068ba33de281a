/*
 * Loads the key that signs test purchases and builds the signed receipts. load() hands out a
 * signer only for a usable key, so receiptFor() can rely on key_, which the signer owns and frees.
 */
#include "host/desktop/StoreSigner.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>

std::unique_ptr<StoreSigner> StoreSigner::load(const std::string& path, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        error = "cannot read the store key \"" + path + "\"";
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    // The key must exist before its type is asked for. EVP_PKEY_free accepts null, so one path
    // serves both failures.
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        error = "the store key \"" + path + "\" is no Ed25519 private key (PEM)";
        return nullptr;
    }
    return std::unique_ptr<StoreSigner>(new StoreSigner(key));
}

StoreSigner::~StoreSigner() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::string StoreSigner::receiptFor(int product) const {
    // The order id is unique across runs and machines, as a store's is: not
    // from the game's seeded random source, which repeats with the seed.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char digits[] = "0123456789abcdef";
    receipt::Purchase purchase;
    purchase.order = "test.";
    // Each byte gives two digits, high half first: 0xA7 becomes "a7". With the prefix an order id
    // has 37 characters.
    for (unsigned char b : bytes) {
        purchase.order += digits[b >> 4];
        purchase.order += digits[b & 15];
    }
    purchase.product = product;
    purchase.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    // The signature covers this encoded text, not the payload behind it, so a check must use the
    // part before the dot exactly as it was sent.
    const std::string signedPart = receipt::base64url(receipt::payloadText(purchase));
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool good =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
        EVP_DigestSign(ctx, signature, &size, reinterpret_cast<const unsigned char*>(signedPart.data()),
                       signedPart.size()) == 1;
    EVP_MD_CTX_free(ctx);
    // The context is already freed here, on success and failure alike.
    if (!good) return {};
    return signedPart + "." +
           receipt::base64url(std::string_view(reinterpret_cast<const char*>(signature), size));
}
