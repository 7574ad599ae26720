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

// The temporaries of a save of `path` that has no unnamed file (or before
// the unnamed one takes the target's name) are hidden beside the target
// and named from its file name, a marker no user file has by chance and
// random letters: DIR/.NAME.mgmtapi-save-LLLLLLLLLLLL. The saving process
// holds an advisory lock (flock) on its temporary while it lives, so that
// one a killed save left is known from one a save is writing.
// A fresh such name, its letters from the system's random source; with
// `for_mkstemp` the last six are "XXXXXX", for mkstemp to choose.
std::string file_save_temporary_name(const std::string &path, bool for_mkstemp);
// Takes the lock of the temporary open as `fd` (named `name`, nullptr while
// it has none): true when it is held, or when the file system has no such
// locks; false when a removal of stale temporaries took it first (`name`
// then names no more this file: another is to be made).
bool file_hold_temporary(int fd, const char *name);
// Removes the temporaries of saves of `path` that no live process holds:
// names of that form alone, in the target's folder, each a regular file of
// this user with one link whose lock can be taken; a symbolic link is never
// followed. What cannot be checked is left as it is.
void file_remove_stale_temporaries(const std::string &path);
