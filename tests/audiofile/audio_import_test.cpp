// SPDX-License-Identifier: GPL-3.0-or-later
// Reading audio files as traces: the common encodings, channels mixed to mono, and the
// files that are cut off, not audio, empty or at a rate out of bounds.
#include "audiofile/audio_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audiofile/sndfile_util.h"

namespace veltrano {
namespace {

using test::TempDir;
using test::writeFloats;

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 128.0f;
    return v;
}

TEST(ReadAudioFile, CommonEncodingsBecomeTheTraceAtTheirOwnRate) {
    struct Case {
        const char* name;
        int format;
        int rate;
        float tolerance;
    };
    const Case cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0.0f},  // k/128 is exact in 16 bits
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 0.0f},
        {"c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 0.0f},
        {"d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 0.0f},
    };
    TempDir tmp;
    const std::vector<float> samples = ramp(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFloats(tmp.file(c.name), c.format, c.rate, 1, samples));
        const ImportedAudio a = readAudioFile(tmp.file(c.name));
        ASSERT_TRUE(a.ok) << a.message;
        EXPECT_EQ(a.rate, static_cast<std::uint64_t>(c.rate));
        EXPECT_EQ(a.message, "");
        ASSERT_EQ(a.samples.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(a.samples[i], samples[i], c.tolerance) << i;
    }
}

TEST(ReadAudioFile, ChannelsAreAveragedIntoOne) {
    TempDir tmp;
    const std::vector<float> stereo = {0.5f, -0.25f, 1.0f, 1.0f, -0.5f, 0.0f, 0.125f, 0.375f};
    ASSERT_TRUE(writeFloats(tmp.file("s.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, stereo));
    const ImportedAudio a = readAudioFile(tmp.file("s.wav"));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.samples, (std::vector<float>{0.125f, 1.0f, -0.25f, 0.25f}));
}

TEST(ReadAudioFile, CutOffFileGivesWhatIsThere) {
    TempDir tmp;
    ASSERT_TRUE(writeFloats(tmp.file("cut.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, ramp(1000)));
    // 44-byte header, then 2000 bytes of samples: keep 600 samples.
    std::filesystem::resize_file(tmp.file("cut.wav"), 44 + 1200);
    const ImportedAudio a = readAudioFile(tmp.file("cut.wav"));
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_EQ(a.samples.size(), 600u);
    const std::vector<float> full = ramp(1000);
    EXPECT_EQ(a.samples, std::vector<float>(full.begin(), full.begin() + 600));
}

TEST(ReadAudioFile, UnreadableFilesGiveAReasonAndNoSamples) {
    TempDir tmp;
    std::ofstream(tmp.file("text.wav")) << "questo non e' un file audio, solo testo\n";
    std::ofstream(tmp.file("empty.wav")).close();
    ASSERT_TRUE(writeFloats(tmp.file("header.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, {}));
    // Nobody writes to the pipe: opening it for reading the usual way would wait for ever.
    ASSERT_EQ(::mkfifo(tmp.file("pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp.file("folder.wav"));
    const char* notRegular = "File audio non leggibile: serve un file regolare, non una cartella, una pipe o un dispositivo.";
    const std::pair<std::string, const char*> cases[] = {
        {tmp.file("text.wav"), "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
        {tmp.file("empty.wav"), "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
        {tmp.file("missing.wav"), "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
        {tmp.file("header.wav"), "Il file audio non contiene campioni leggibili."},
        {tmp.file("pipe.wav"), notRegular},
        {tmp.file("folder.wav"), notRegular},
        {"/dev/zero", notRegular},  // a device that never ends
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        const ImportedAudio a = readAudioFile(path);
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.samples.empty());
        EXPECT_EQ(a.message, message);
    }
}

// The header's rate is named even where libsndfile will not open the file (0, past 2^31 - 1),
// wherever "fmt " stands among the chunks.
TEST(ReadAudioFile, RateOutOfBoundsIsNamedFromTheHeader) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::string before;   // chunks ahead of "fmt "
        const char* message;  // "" when read
    };
    const std::string junk = std::string("JUNK") + '\x03' + std::string(3, '\0') + "abc" + '\0';  // odd: one pad byte
    const Case cases[] = {
        {"zero", 0, "", "File audio non accettato: campionamento di 0 Hz fuori dai limiti (1..384000 Hz)."},
        {"zero after junk", 0, junk, "File audio non accettato: campionamento di 0 Hz fuori dai limiti (1..384000 Hz)."},
        {"2^32 - 1", 4294967295u, junk,
         "File audio non accettato: campionamento di 4294967295 Hz fuori dai limiti (1..384000 Hz)."},
        {"just above", 384001, junk,
         "File audio non accettato: campionamento di 384001 Hz fuori dai limiti (1..384000 Hz)."},
        {"within, after junk", 44100, junk, ""},
        // A chunk longer than the file hides "fmt ": nothing to name.
        {"zero behind a long chunk", 0, std::string("JUNK") + "\xff\xff\xff\x7f",
         "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeWav16Bytes(tmp.file("r.wav"), c.rate, 1, {100, -100, 200}, c.before));
        const ImportedAudio a = readAudioFile(tmp.file("r.wav"));
        EXPECT_EQ(a.ok, *c.message == '\0');
        EXPECT_EQ(a.message, c.message);
        if (!a.ok) EXPECT_TRUE(a.samples.empty());
    }
}

}  // namespace
}  // namespace veltrano
