// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's usage errors in Italian: the parser's own failures are worded in
// English, and are rewritten here from their kind and their fixed phrasing.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace veltrano {

// The text after "Errore: " for a usage error; the parser's text as it is for a failure
// this does not know.
std::string usageErrorText(const CLI::ParseError& error);

}  // namespace veltrano
