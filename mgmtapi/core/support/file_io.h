// The file operations the library's own files go through (the atomic save,
// the private copy of a file start-up): the system's calls, or the table a
// test puts in place (library().file_ops) to fail one of them. Each helper
// keeps errno as the failing call left it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct file_operations {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*mkstemp)(char *pattern);
    int (*fchmod)(int fd, mode_t mode);
    int (*linkat)(int from_dir, const char *from, int to_dir, const char *to, int flags);
};

// The table in use: the one tests put in place, else the system's.
const file_operations &file_ops();
const file_operations &system_file_ops();

// Writes all of `data` (a short write is retried; EINTR too); false with
// errno set (ENOSPC for a write that took nothing).
bool file_write_all(int fd, const void *data, size_t size);

// The folder of a path ("." for a bare name).
std::string file_directory_of(const std::string &path);
