// SPDX-License-Identifier: GPL-3.0-or-later
// A lock button pressed as the window presses it (startLock, with its check for a lock made
// stale meanwhile), its evaluation waited for and applied as the next frame would.
#pragma once

#include <gtest/gtest.h>

#include "app/jobs/lock_job.h"

namespace veltrano::test {

inline void pressLock(AppState& app, LockKind kind = LockKind::Direct) {
    ASSERT_TRUE(startLock(app, kind)) << app.statusLog;
    waitForLock(app);
    ASSERT_TRUE(finishLock(app));
}

}  // namespace veltrano::test
