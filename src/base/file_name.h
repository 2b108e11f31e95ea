// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the tool tells its kinds of file apart: by the extension of the name's
// last part, in any case.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrano {

// Whether the file's name ends in `extension` (lower case, with its point) after at least
// one other character: ".onto" alone is a hidden file's name, not an extension.
inline bool hasExtension(const std::string& path, std::string_view extension) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.size() <= extension.size()) return false;
    return std::equal(extension.rbegin(), extension.rend(), name.rbegin(),
                      [](char e, char c) { return e == std::tolower(static_cast<unsigned char>(c)); });
}

}  // namespace veltrano
