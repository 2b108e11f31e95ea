// SPDX-License-Identifier: GPL-3.0-or-later
// Opens one .onto chooser and prints what it returned, for the Xvfb test that drives it
// with xdotool (a second argument is the folder it opens in): "PATH:<path>" or "CANCEL", then a number printed after GTK started and
// the locale GTK chose, to see that numbers keep their point.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/file_dialog.h"

int main(int argc, char** argv) {
    const bool save = argc > 1 && std::strcmp(argv[1], "save") == 0;
    const std::string folder = argc > 2 ? argv[2] : "";
    const veltrano::ChooserResult chosen =
        save ? veltrano::chooseOntoSavePath(folder) : veltrano::chooseOntoOpenPath(folder);
    const auto& path = chosen.path;
    std::printf("%s%s\n", path ? "PATH:" : "CANCEL", path ? path->c_str() : "");
    std::printf("NUM:%.6f\n", 445.3125);
    std::printf("CTYPE:%s\n", std::setlocale(LC_CTYPE, nullptr));
    std::printf("CLOSED:%d\n", chosen.closed ? 1 : 0);
    return 0;
}
