// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads of files that come from outside (a .onto file, say): a named pipe or a
// device is refused before anything is read, and a file longer than its bound is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrano {

// Reads the whole file at `path`; false, before reading a byte, if it is not a regular
// file (a named pipe is never waited on) or is longer than `maxBytes`, and false if it
// cannot be opened or read. Throws std::bad_alloc when the bytes do not fit in memory.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes);

// Opens `path` as readWholeFile does (a regular file within `maxBytes`, nothing waited on)
// and hands its descriptor and size to `read`, which reads what it needs; false when the file
// is refused or `read` fails. For a reader that puts the bytes straight where they belong.
bool readRegularFile(const std::string& path, std::uint64_t maxBytes,
                     const std::function<bool(int fd, std::uint64_t size)>& read);
// Exactly `n` bytes from `offset`; false on an error or a file that ends sooner.
bool readBytesAt(int fd, std::uint8_t* p, std::size_t n, std::uint64_t offset);

// Whether a file handed over from outside (a command line, a drop) can be read at all.
enum class FileAccess { Readable, Missing, Folder, NotRegular, Denied, Unreadable };

struct FileStart {
    FileAccess access = FileAccess::Unreadable;
    std::vector<std::uint8_t> bytes;  // Readable: the first bytes, fewer when the file is shorter
};

// The first `count` bytes of a regular file, or why it cannot be read; like readWholeFile,
// a named pipe or a device is refused without waiting on it.
FileStart readFileStart(const std::string& path, std::size_t count);

// Whether two paths name the same file (device and inode, links followed), so that an output
// is never written over an input whatever its name; false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// Why a file named from outside cannot be read, in the status line's words.
std::string fileAccessMessage(FileAccess access, const std::string& path);

}  // namespace veltrano
