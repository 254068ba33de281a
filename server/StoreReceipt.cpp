/*
 * Loads an Ed25519 public key, checks signed receipts against it, and writes new key pairs. A
 * receipt passes through size check, split at the dot, base64url decoding and signature check, and
 * its payload is parsed only after the signature holds. Errors come back as text, with nullopt for
 * success, except in load(), which answers null and fills `error`.
 */
#include "server/StoreReceipt.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>

namespace server {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct FileClose {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileClose>;

}  // namespace

std::unique_ptr<StoreKey> StoreKey::load(const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "r"));
    if (!file) {
        error = "cannot read the store key " + path;
        return nullptr;
    }
    Key key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
    // PEM_read_PUBKEY accepts other key types too, such as RSA, so the type is checked before the
    // key is kept.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        error = "the store key " + path + " is no Ed25519 public key (PEM)";
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. release() hands the key to the
    // StoreKey, whose destructor frees it.
    return std::unique_ptr<StoreKey>(new StoreKey(key.release()));
}

StoreKey::~StoreKey() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::optional<std::string> StoreKey::verify(std::string_view text, receipt::Purchase& out) const {
    if (text.size() > receipt::kMaxReceipt) return std::string("too long");
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::string("not PAYLOAD.SIGNATURE");
    // The signature covers the encoded text before the dot, not the decoded bytes: for "abc.xyz"
    // the signed message is "abc".
    const std::string_view signedPart = text.substr(0, dot);
    auto payload = receipt::fromBase64url(signedPart);
    auto signature = receipt::fromBase64url(text.substr(dot + 1));
    if (!payload || !signature) return std::string("not base64url");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return std::string("no memory");
    // Ed25519 hashes internally, so no digest is named and the message goes in one call. OpenSSL
    // can answer 0 or a negative number on failure; only 1 counts as valid.
    const bool good =
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!good) return std::string("the store's signature does not hold");
    return receipt::readPayload(*payload, out);
}

std::optional<std::string> writeStoreKeyPair(const std::string& privatePath, const std::string& publicPath) {
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &raw) == 1;
    EVP_PKEY_CTX_free(ctx);
    Key key(raw);
    if (!made) return std::string("cannot make an Ed25519 key");
    // The private key is the store's alone: created for the owner only, never
    // over an existing file.
    const int fd = ::open(privatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return "cannot create " + privatePath + " (it must not exist yet)";
    // From here the FILE owns the descriptor; only when fdopen fails is it closed by hand.
    File priv(::fdopen(fd, "w"));
    if (!priv) {
        ::close(fd);
        return "cannot write " + privatePath;
    }
    // The flush brings a write error, such as a full disk, to light here, since the closing
    // deleter ignores the result of fclose.
    if (PEM_write_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        std::fflush(priv.get()) != 0)
        return "cannot write " + privatePath;
    // Unlike the private file, this one replaces whatever the path held.
    File pub(std::fopen(publicPath.c_str(), "w"));
    if (!pub || PEM_write_PUBKEY(pub.get(), key.get()) != 1 || std::fflush(pub.get()) != 0)
        return "cannot write " + publicPath;
    return std::nullopt;
}

}  // namespace server
