# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by shell tests and the fuzz script: .onto fields written byte by byte,
# little-endian, to standard output.
u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
u64() { u32 "$1"; u32 $(($1 >> 32)); }
text() { u32 "${#1}"; printf '%s' "$1"; }
