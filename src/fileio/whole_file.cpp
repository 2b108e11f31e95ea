// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file from outside: regular files only, within a bound known before the
// first byte is read.
#include "fileio/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace veltrano {

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes) {
    // Non-blocking, so that opening a named pipe returns at once and fstat can refuse it;
    // reads from a regular file never block anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= maxBytes;
    std::vector<std::uint8_t> data;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t r = ::read(fd, data.data() + done, data.size() - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                ok = false;  // an error, or the file shrank under us
            } else {
                done += static_cast<std::size_t>(r);
            }
        }
    }
    ::close(fd);
    if (ok) bytes = std::move(data);
    return ok;
}

}  // namespace veltrano
