// SPDX-License-Identifier: GPL-3.0-or-later
// Sends a window the close request a window manager would, for the shell window tests that
// end the program the way a user does: window_close DISPLAY WINDOW-ID.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace veltrano {
bool requestWindowClose(const std::string& display, unsigned long window);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Uso: window_close DISPLAY ID-FINESTRA\n", stderr);
        return 2;
    }
    return veltrano::requestWindowClose(argv[1], std::strtoul(argv[2], nullptr, 0)) ? 0 : 1;
}
