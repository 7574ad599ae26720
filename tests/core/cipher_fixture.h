// The test cipher: a stored form that is visibly not the secret, so that a
// test can tell what was enciphered from what was stored as it came.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/kit/handler_kit.h"

// Stored form "+enc[" + the secret reversed + "]", "+" leading as the
// platform's stored forms do. A secret starting "refused" cannot be
// enciphered, and a stored form not of that shape cannot be deciphered.
inline std::optional<std::string> test_cipher(const char *text, kit::cipher_direction direction) {
    std::string value = text ? text : "";
    if (direction == kit::ENCIPHER) {
        if (value.rfind("refused", 0) == 0) return std::nullopt;
        return "+enc[" + std::string(value.rbegin(), value.rend()) + "]";
    }
    if (value.size() < 6 || value.rfind("+enc[", 0) != 0 || value.back() != ']') return std::nullopt;
    value = value.substr(5, value.size() - 6);
    return std::string(value.rbegin(), value.rend());
}

// The stored form test_cipher gives a secret.
inline std::string enciphered(const std::string &secret) {
    return "+enc[" + std::string(secret.rbegin(), secret.rend()) + "]";
}

// A cipher that can convert nothing.
inline std::optional<std::string> failing_cipher(const char *, kit::cipher_direction) { return std::nullopt; }

// Puts the test cipher (or another) in place of the platform's entries for
// its scope.
class cipher_scope {
public:
    explicit cipher_scope(kit::cipher_fn cipher = test_cipher) { kit::password_cipher_override(cipher); }
    ~cipher_scope() { kit::password_cipher_override(nullptr); }
    cipher_scope(const cipher_scope &) = delete;
    cipher_scope &operator=(const cipher_scope &) = delete;
};
