/*
 * Writes the library's files through a replaceable table of system calls, and names, locks and
 * clears the hidden temporaries beside a save's target. The name is a prefix computed from the
 * target's file name plus random letters, so a later run can rebuild the prefix and recognise what
 * a killed save left. A saver must take the lock with file_hold_temporary once the file exists,
 * since the removal deletes files whose lock is free. Locking, listing and removal call the system
 * directly, not the table.
 */
#include "mgmtapi/core/support/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mgmtapi/core/state/library.h"

namespace {

// The system's open takes variable arguments, so its address does not fit the table's
// three-argument pointer.
int system_open(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int system_rename(const char *from, const char *to) { return std::rename(from, to); }

// Filled by position: the order must follow file_operations, and fsync and close share a
// signature, so a swap of the two would still compile.
const file_operations kSystem = {
    system_open, ::write, ::fsync, ::close, system_rename, ::mkstemp, ::fchmod, ::linkat,
};

}  // namespace

const file_operations &system_file_ops() { return kSystem; }

const file_operations &file_ops() {
    const file_operations *chosen = library().file_ops;
    return chosen != nullptr ? *chosen : kSystem;
}

// After a write of 4 out of 10 bytes the loop goes on at byte 4 with 6 left. A size of 0 succeeds
// without any write.
bool file_write_all(int fd, const void *data, size_t size) {
    const char *at = static_cast<const char *>(data);
    const file_operations &ops = file_ops();
    while (size > 0) {
        ssize_t n = ops.write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes nothing sets no errno and would keep this loop turning forever.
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

namespace {

constexpr char kTemporaryMarker[] = ".mgmtapi-save-";
constexpr size_t kTemporaryLetters = 12;
constexpr char kTemporaryAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// strchr also finds the terminating zero of the alphabet, hence the separate test for it.
bool temporary_letter(char c) { return c != '\0' && std::strchr(kTemporaryAlphabet, c) != nullptr; }

// ".NAME.mgmtapi-save-" for the target `path`. A file name too long to take
// the rest is cut short and ends in a digest of the whole, so that the
// temporaries of two targets never share their form.
std::string temporary_prefix(const std::string &path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // With a NAME_MAX of 255 this leaves 255 - 1 - 14 - 12 = 228 characters for the name.
    const size_t room = NAME_MAX - 1 - (sizeof kTemporaryMarker - 1) - kTemporaryLetters;
    if (name.size() > room) {
        uint64_t digest = 14695981039346656037ull;  // FNV-1a
        for (unsigned char c : name) digest = (digest ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        // The "~" and 16 hex digits take 17 characters, so the shortened name fills the room
        // exactly.
        name = name.substr(0, room - 17) + "~" + hex;
    }
    return "." + name + kTemporaryMarker;
}

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary `name` of the folder `dir` when it is stale: a
// regular file of this user with one link, that this process can lock
// (no live process holds it) and that is still the file at that name.
void remove_if_stale(int dir, const char *name) {
    struct stat named, opened, now;
    if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid() || named.st_nlink != 1)
        return;
    // The name may have been replaced since the check above: O_NOFOLLOW refuses a link, and
    // O_NONBLOCK keeps a FIFO from stalling the open.
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // The name is looked up again once the lock is held, because its owner may have renamed or
    // replaced the file before letting go.
    if (fstat(fd, &opened) == 0 && same_file(opened, named) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened))
        unlinkat(dir, name, 0);
    ::close(fd);  // the lock goes with it
}

}  // namespace

std::string file_save_temporary_name(const std::string &path, bool for_mkstemp) {
    const size_t slash = path.rfind('/');
    std::string name = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + temporary_prefix(path);
    std::random_device source;
    // Both bounds are inclusive: the array's size less its terminator and less one is the last
    // letter's index.
    std::uniform_int_distribution<size_t> letter(0, sizeof kTemporaryAlphabet - 2);
    // mkstemp fills in six letters itself, so both kinds end in twelve, the length the removal
    // looks for.
    const size_t drawn = for_mkstemp ? kTemporaryLetters - 6 : kTemporaryLetters;
    for (size_t i = 0; i < drawn; ++i) name += kTemporaryAlphabet[letter(source)];
    if (for_mkstemp) name += "XXXXXX";
    return name;
}

bool file_hold_temporary(int fd, const char *name) {
    // EWOULDBLOCK means somebody else holds the lock; another error is taken as a file system
    // without locks.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    if (name == nullptr) return true;
    struct stat opened, named;
    if (fstat(fd, &opened) != 0) return true;
    // A removal may have unlinked the name between the file's creation and the lock.
    if (lstat(name, &named) != 0) return errno != ENOENT;
    return same_file(opened, named);
}

void file_remove_stale_temporaries(const std::string &path) {
    const std::string prefix = temporary_prefix(path);
    const int dir = ::open(file_directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    // The names first, then the removals: the listing is not changed while
    // it is read.
    std::vector<std::string> stale;
    // closedir closes the descriptor it reads from, while `dir` is still needed for the removals.
    const int listed = dup(dir);
    if (DIR *folder = listed >= 0 ? fdopendir(listed) : nullptr) {
        while (const struct dirent *entry = readdir(folder)) {
            const char *name = entry->d_name;
            const size_t length = std::strlen(name);
            if (length != prefix.size() + kTemporaryLetters || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
                continue;
            bool letters = true;
            for (size_t i = prefix.size(); i < length && letters; ++i) letters = temporary_letter(name[i]);
            if (letters) stale.emplace_back(name);
        }
        closedir(folder);
    } else if (listed >= 0) {
        ::close(listed);
    }
    for (const std::string &name : stale) remove_if_stale(dir, name.c_str());
    ::close(dir);
}
