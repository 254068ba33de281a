// The receipt of a store purchase, as the store hands it to the game and the
// game passes it to the server with the purchase's cached operation:
//
//   base64url(payload) "." base64url(Ed25519 signature of the text before the dot)
//
// The payload is the JSON object {"order":ORDER,"product":P,"time":MS}: the
// store's id of the order (1 to 64 of [A-Za-z0-9._-]), the product (1 … 10,
// base/Economy.h) and when it was bought. The store signs; the server holds
// only the verifying key and takes each order once. Header-only and free of
// the engine and of the cryptography, which each side does with OpenSSL.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace receipt {

struct Purchase {
    std::string order;
    int product = 0;
    std::int64_t timeMs = 0;
};

inline constexpr std::size_t kMaxOrder = 64;
inline constexpr std::size_t kMaxReceipt = 1024;

inline bool isOrderId(std::string_view order) {
    if (order.empty() || order.size() > kMaxOrder) return false;
    for (char c : order)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// The payload's JSON text; the order must be an order id.
inline std::string payloadText(const Purchase& p) {
    return "{\"order\":\"" + p.order + "\",\"product\":" + std::to_string(p.product) +
           ",\"time\":" + std::to_string(p.timeMs) + "}";
}

// Reads a payload; answers why it is none.
inline std::optional<std::string> readPayload(std::string_view text, Purchase& out) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return std::string("the payload is not a JSON object");
    auto order = doc.FindMember("order");
    auto product = doc.FindMember("product");
    auto time = doc.FindMember("time");
    if (order == doc.MemberEnd() || !order->value.IsString() ||
        !isOrderId(std::string_view(order->value.GetString(), order->value.GetStringLength())))
        return std::string("the payload names no order");
    if (product == doc.MemberEnd() || !product->value.IsInt() || product->value.GetInt() < 1 ||
        product->value.GetInt() > 10)
        return std::string("the payload names no product");
    if (time == doc.MemberEnd() || !time->value.IsInt64() || time->value.GetInt64() < 0)
        return std::string("the payload has no time");
    out.order.assign(order->value.GetString(), order->value.GetStringLength());
    out.product = product->value.GetInt();
    out.timeMs = time->value.GetInt64();
    return std::nullopt;
}

// Base64 with the URL alphabet and no padding.
inline std::string base64url(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += digits[(bits >> count) & 63];
        }
    }
    if (count > 0) text += digits[(bits << (6 - count)) & 63];
    return text;
}

// The reverse, strict: only the URL alphabet, no padding, no stray bits.
inline std::optional<std::string> fromBase64url(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '-'             ? 62
                : c == '_'             ? 63
                                       : -1;
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 255);
        }
    }
    if (count >= 6 || (bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return bytes;
}

}  // namespace receipt
