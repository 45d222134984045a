// Database files are the server user's alone.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace vor::db {

// SQLite creates a database file with the mode of the process's umask (usually world-readable)
// and gives its -wal and -shm files the mode of the database file: a file that does not exist
// yet is created here first, readable and writable by its owner only. An existing file keeps its
// mode; any other failure shows when SQLite opens the path.
inline void createOwnerOnly(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace vor::db
