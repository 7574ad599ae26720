// The one rule for secrets: every secret text that a write links into the
// configuration is stored in enciphered form, whatever road wrote it (an
// item, a list, a section, the whole configuration, a handler's or a
// conversion step's nested write). The hooks encipher their own sections
// first; this net leaves what is already in stored form as it is.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

// The password cipher: direction 0 enciphers, 1 deciphers (the platform's
// numbers); nullopt when it gives nothing.
using secret_cipher_fn = std::optional<std::string> (*)(const char *text, int direction);
// The platform's entry, or the cipher put in its place.
std::optional<std::string> secret_cipher(const char *text, int direction);
// Puts `cipher` in the place of the platform's entry; nullptr restores it.
// For tests.
void secret_cipher_override(secret_cipher_fn cipher);

// A stored form: "+" and a text the cipher deciphers.
bool secret_in_stored_form(const char *text);
// The stored form of a secret; a text already in stored form stays as it is.
std::optional<std::string> secret_encipher(const char *text);
// The secret of a stored text. A text not in stored form (written before its
// field was enciphered) is its own secret; one in stored form that the
// cipher refuses gives nothing.
std::optional<std::string> secret_decipher(const char *text);

// Whether the element at the end of `path` ("a/b/c", element names) holds a
// secret wherever such a path ends in the configuration.
bool secret_path_known(const std::string &path);

// Enciphers the secret texts inside `node`, just linked into the
// configuration. A secret the cipher refuses stays and is remembered: the
// end-state check of the call refuses the call.
void secret_net_linked(xmlNodePtr node);
// Whether `node` holds a secret not in stored form that the cipher would
// change: its next write enciphers it.
bool secret_net_holds_clear(xmlNodePtr node);
// Refuses (-1, explained) when a secret of the call could not be enciphered.
int secret_net_check(int session_id);
// Forgets what an earlier call left (the start of a caller's call).
void secret_net_reset();
