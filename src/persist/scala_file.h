// SPDX-License-Identifier: GPL-3.0-or-later
// Scala files on disk: a scale by its path or by a built-in tuning's name, a keyboard map, and
// both written back, with the refusals any file named from outside gets.
#pragma once

#include <string>

#include "persist/scala_text.h"

namespace veltrano {

bool isScalaPath(const std::string& path);        // .scl, .ascl
bool isKeyboardMapPath(const std::string& path);  // .kbm

ScalaRead readScalaFile(const std::string& path);
KeyboardMapRead readKeyboardMapFile(const std::string& path);

// A built-in tuning by its name ("vallotti", "Equabile 31") unless a file of that name exists,
// else the file.
ScalaRead openScale(const std::string& nameOrPath);

// Writes `text` to `path` atomically; empty on success, else the Italian reason.
std::string writeScalaText(const std::string& path, const std::string& text);

}  // namespace veltrano
