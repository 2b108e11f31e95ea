// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file from outside: regular files only, within a bound known before the
// first byte is read.
#include "fileio/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace veltrano {

namespace {

// Non-blocking, so that opening a named pipe returns at once and fstat can refuse it;
// reads from a regular file never block anyway. The descriptor (or -1) and, when it is a
// regular file, its size.
int openRegular(const std::string& path, FileAccess& access, std::uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        access = errno == ENOENT || errno == ENOTDIR ? FileAccess::Missing
                 : errno == EACCES || errno == EPERM ? FileAccess::Denied
                                                      : FileAccess::Unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        access = FileAccess::Unreadable;
    } else if (S_ISDIR(st.st_mode)) {
        access = FileAccess::Folder;
    } else if (!S_ISREG(st.st_mode)) {
        access = FileAccess::NotRegular;
    } else {
        access = FileAccess::Readable;
        size = static_cast<std::uint64_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

// Reads exactly bytes.size() bytes; false on an error or a file that ends sooner.
bool readFully(int fd, std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // an error, or the file shrank under us
        done += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes) {
    FileAccess access = FileAccess::Unreadable;
    std::uint64_t size = 0;
    const int fd = openRegular(path, access, size);
    if (fd < 0) return false;
    bool ok = size <= maxBytes;
    std::vector<std::uint8_t> data;
    if (ok) {
        data.resize(static_cast<std::size_t>(size));
        ok = readFully(fd, data);
    }
    ::close(fd);
    if (ok) bytes = std::move(data);
    return ok;
}

bool readRegularFile(const std::string& path, std::uint64_t maxBytes,
                     const std::function<bool(int fd, std::uint64_t size)>& read) {
    FileAccess access = FileAccess::Unreadable;
    std::uint64_t size = 0;
    const int fd = openRegular(path, access, size);
    if (fd < 0) return false;
    bool ok = false;
    try {
        ok = size <= maxBytes && read(fd, size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return ok;
}

bool readBytesAt(int fd, std::uint8_t* p, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // an error, or the file shrank under us
        done += static_cast<std::size_t>(r);
    }
    return true;
}

FileStart readFileStart(const std::string& path, std::size_t count) {
    FileStart start;
    std::uint64_t size = 0;
    const int fd = openRegular(path, start.access, size);
    if (fd < 0) return start;
    start.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, count)));
    if (!readFully(fd, start.bytes)) {
        start.access = FileAccess::Unreadable;
        start.bytes.clear();
    }
    ::close(fd);
    return start;
}

std::string fileAccessMessage(FileAccess access, const std::string& path) {
    switch (access) {
        case FileAccess::Missing:
            return "File non trovato: " + path;
        case FileAccess::Folder:
            return "È una cartella, non un file: " + path;
        case FileAccess::NotRegular:
            return "Non è un file ordinario: " + path;
        case FileAccess::Denied:
            return "File non leggibile (permesso negato): " + path;
        case FileAccess::Readable:
        case FileAccess::Unreadable:
            break;
    }
    return "File non leggibile: " + path;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace veltrano
