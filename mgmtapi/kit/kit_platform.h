// The appliance's platform entries, its password cipher and encoding.
//  - the queries answer 0, or nothing for a text query, off the appliance;
//  - the cipher gives the stored form of a secret or the secret of a stored
//    text, nothing when it cannot convert; callers encipher a secret the
//    platform gives in clear before storing it; a stand-in cipher is for
//    tests.
#pragma once

#include <optional>
#include <string>

namespace kit {

// Platform entries (answer 0 off the appliance).
int platform_query_int(int query, const char *argument);
// The answer of a query without argument that holds for the process once
// the platform gives it (not 0): asked until it does, then kept.
int platform_query_int_kept(int query);
// Tests: `answer` stands for that query's kept answer; a negative one
// removes the stand-in.
void platform_query_int_stand_in(int query, int answer);
int platform_is_10g(int port);
int platform_media_speed(const char *link_speed);
// The index-th text of the session's platform list, or nullptr.
const char *platform_list_text(int session, int index);
// 1 for the family names of the virtual appliance lines.
int model_is_virtual(const char *family);

// A port of the session's interface-module table.
struct interface_port {
    int number;
    int module_type;  // 0 8x1G copper, 1 8x1G SFP, 2 4x10G SFP+, 3 8x10G SFP+
    int kind;         // 1 built-in port, 2 port of a swappable module
    int configured;   // 1 when its module is configured
};
std::optional<interface_port> interface_port_find(int session, int number);

// ---- platform text queries

// The platform's answer to a text query (query 2: an interface's address,
// asked with its number in decimal); nullopt when it answers nothing, as it
// always does off the appliance.
std::optional<std::string> platform_query_text(int query, const char *argument);

// ---- Secrets -----------------------------------------------------------------

enum cipher_direction { ENCIPHER = 0, DECIPHER = 1 };
// The password-cipher entry: the stored form of a secret (a text already in
// stored form, "+" and deciphered, stays), or the secret of a stored text (a
// text not in stored form, from a file written before its field was
// enciphered, is its own secret); nullopt when it cannot be converted.
std::optional<std::string> password_crypt(const char *text, cipher_direction direction);
// The platform's password encoding; nullopt when it fails, and then, with a
// session, an entry naming the platform entry that gave no encoding.
std::optional<std::string> password_encode(const char *text);
std::optional<std::string> password_encode(int session, const char *text);

// The pre-shared key of the built-in default IKEv2 gateway as the platform's
// setting gives it (in clear: callers encipher it before storing it).
std::string default_ikev2_psk();

// ---- password cipher stand-in

// A cipher that password_crypt (and password_encode, as ENCIPHER) use in the
// place of the platform's entries, so that tests can tell a stored form from
// its secret; nullptr restores the entries. For tests.
using cipher_fn = std::optional<std::string> (*)(const char *text, cipher_direction direction);
void password_cipher_override(cipher_fn cipher);
cipher_fn password_cipher_stand_in();
// An encoding that password_encode uses in the place of the platform's
// one-way entry (when no stand-in cipher is in place); nullptr restores the
// entry. For tests.
using encode_fn = std::optional<std::string> (*)(const char *text);
void password_encode_override(encode_fn encode);

}  // namespace kit
