// SPDX-License-Identifier: GPL-3.0-or-later
// The address space a test process holds now, for the tests that cap it (RLIMIT_AS) just
// above what they use so that a large allocation fails at once instead of taking memory.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace veltrano::test {

// Bytes of address space the process holds now (VmSize in /proc/self/status); 0 if unknown.
inline std::size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

}  // namespace veltrano::test
