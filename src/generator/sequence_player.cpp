// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/sequence_player.h"
