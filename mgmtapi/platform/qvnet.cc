#include "mgmtapi/platform/qvnet.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

int system_family(int family) {
    if (family == QVNET_AF_INET) return AF_INET;
    if (family == QVNET_AF_INET6) return AF_INET6;
    return -1;
}

}  // namespace

int qvnet_inet_pton(int family, const char *text, void *out) {
    int af = system_family(family);
    if (af < 0 || text == nullptr || out == nullptr) return -1;
    return inet_pton(af, text, out);
}

const char *qvnet_inet_ntop(int family, const void *address, char *buffer, size_t size) {
    int af = system_family(family);
    if (af < 0 || address == nullptr || buffer == nullptr) return nullptr;
    return inet_ntop(af, address, buffer, static_cast<socklen_t>(size));
}
