// Address conversion of the appliance's network helper library: family 2 is
// IPv4, 23 IPv6 (the appliance's own numbers).
#pragma once

#include <cstddef>

enum { QVNET_AF_INET = 2, QVNET_AF_INET6 = 23 };

// 1 when `text` is a valid address of the family (the bytes written to
// `out`, 4 or 16 bytes in network order); 0 otherwise, -1 for an unknown
// family.
int qvnet_inet_pton(int family, const char *text, void *out);
// `buffer` holding the text of the address, or nullptr.
const char *qvnet_inet_ntop(int family, const void *address, char *buffer, size_t size);
