// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and file actions meet a running capture, through SDL's file-backed driver:
// the radar lock and loading end it first, saving leaves it running.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/state/audio_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/radar_actions.h"
#include "support/disk_sound.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

class RadarLockWhileCapturing : public test::DiskSound {};

TEST_F(RadarLockWhileCapturing, ClosesTheCaptureFirst) {
    writePcm(inFile, std::vector<std::int16_t>(48000, 0));
    AppState app;
    app.setFormula("432");
    startCapture(app);
    ASSERT_TRUE(app.sound.lock()->input.recording);
    test::pressLock(app, LockKind::Radar);
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
    EXPECT_EQ(app.sound.lock()->generator.source, GeneratorSource::RadarLock);
}

// A capture runs through SDL's file-backed driver: loading stops it, saving leaves it.
class PersistWithCaptureTest : public test::DiskSound {};

TEST_F(PersistWithCaptureTest, LoadStopsACaptureAndSaveDoesNot) {
    writePcm(inFile, std::vector<std::int16_t>(48000, 1000));
    AppState app;
    ASSERT_TRUE(app.sound.lock()->input.open(48000));
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    const std::string path = dir + "/cattura.onto";
    saveOntoAction(app, [&path] { return std::optional<std::string>(path); });
    EXPECT_EQ(app.statusLog, "File .onto salvato: " + path);
    EXPECT_TRUE(app.sound.lock()->input.recording);

    loadOntoAction(app, [] { return std::optional<std::string>(); });  // even when cancelled
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
}

}  // namespace
}  // namespace veltrano
