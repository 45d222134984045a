// Database files are the server user's alone.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The files of the SQLite database at path (the file, its -wal and -shm) that exist and that
// users other than the owner may read or write.
[[nodiscard]] inline std::vector<std::string> readableByOthers(const std::string& path) {
    std::vector<std::string> open;
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return open;
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) open.push_back(file);
    }
    return open;
}

}  // namespace vor::db
