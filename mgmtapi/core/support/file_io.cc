#include "mgmtapi/core/support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "mgmtapi/core/state/library.h"

namespace {

int system_open(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int system_rename(const char *from, const char *to) { return std::rename(from, to); }

const file_operations kSystem = {
    system_open, ::write, ::fsync, ::close, system_rename, ::mkstemp, ::fchmod, ::linkat,
};

}  // namespace

const file_operations &system_file_ops() { return kSystem; }

const file_operations &file_ops() {
    const file_operations *chosen = library().file_ops;
    return chosen != nullptr ? *chosen : kSystem;
}

bool file_write_all(int fd, const void *data, size_t size) {
    const char *at = static_cast<const char *>(data);
    const file_operations &ops = file_ops();
    while (size > 0) {
        ssize_t n = ops.write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string file_directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
