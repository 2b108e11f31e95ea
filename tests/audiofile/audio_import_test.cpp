// SPDX-License-Identifier: GPL-3.0-or-later
// Reading audio files as traces: the common encodings, channels mixed to mono, the files
// that are cut off, cut at the hour, not audio, empty or at a rate out of bounds, and the
// memory the reader takes for what a file holds.
#include "audiofile/audio_import.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audiofile/sndfile_util.h"
#include "support/address_space.h"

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

// Kept apart on request: each channel as read, over more frames than one read block holds,
// beside the same mix; a mono file, or a read that does not ask, keeps none.
TEST(ReadAudioFile, ChannelsAreKeptApartWhenAsked) {
    TempDir tmp;
    constexpr std::size_t kFrames = 70001;
    std::vector<std::vector<float>> channels(3, std::vector<float>(kFrames));
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < kFrames; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            channels[c][i] = static_cast<float>((static_cast<double>((i * (c + 3)) % 1000) - 500.0) / 1024.0);
            interleaved.push_back(channels[c][i]);
        }
    }
    ASSERT_TRUE(writeFloats(tmp.file("three.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 3, interleaved));
    const ImportedAudio apart = readAudioFile(tmp.file("three.wav"), ChannelLayout::MixedAndApart);
    ASSERT_TRUE(apart.ok) << apart.message;
    EXPECT_EQ(apart.channels, channels);
    const ImportedAudio mixed = readAudioFile(tmp.file("three.wav"));
    EXPECT_EQ(apart.samples, mixed.samples);
    EXPECT_TRUE(mixed.channels.empty());
    EXPECT_EQ(mixed.channelCount, 3u);

    ASSERT_TRUE(writeFloats(tmp.file("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, channels[0]));
    const ImportedAudio mono = readAudioFile(tmp.file("mono.wav"), ChannelLayout::MixedAndApart);
    ASSERT_TRUE(mono.ok);
    EXPECT_EQ(mono.samples, channels[0]);
    EXPECT_TRUE(mono.channels.empty());
    EXPECT_EQ(mono.channelCount, 1u);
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
        if (!a.ok) {
            EXPECT_TRUE(a.samples.empty());
        }
    }
}

// The cut is said only when the file holds a frame past the hour, whether or not its
// header states the length. At 1 Hz the hour is 3600 samples.
TEST(ReadAudioFile, OnlyAFileLongerThanTheHourIsCut) {
    struct Case {
        const char* name;
        bool flacWithoutLength;
        std::size_t samples;
        bool cut;
    };
    const Case cases[] = {
        {"hour.wav", false, 3600, false},
        {"longer.wav", false, 3601, true},
        {"hour.flac", true, 3600, false},
        {"longer.flac", true, 3601, true},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = ramp(c.samples);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(c.flacWithoutLength ? test::writeFlacWithTotal(path, 1, 1, samples)
                                        : writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, samples));
        const ImportedAudio a = readAudioFile(path);
        ASSERT_TRUE(a.ok) << a.message;
        EXPECT_EQ(a.samples, std::vector<float>(samples.begin(), samples.begin() + 3600));
        EXPECT_EQ(a.message, c.cut ? "File audio troncato: raggiunta la durata massima (un'ora, al massimo 172 800 000 "
                                     "campioni)."
                                   : "");
    }
}

// Reads `path` with at most 64 MB of address space more than in use now; run in a child,
// since the limit holds for the whole process.
bool readsWithin64MB(const std::string& path, std::size_t samples) {
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = test::addressSpaceInUse() + (std::size_t{64} << 20);
    if (::setrlimit(RLIMIT_AS, &cap) != 0) return false;
    const ImportedAudio a = readAudioFile(path);
    std::fprintf(stderr, "ok %d, %zu samples, \"%s\"\n", a.ok, a.samples.size(), a.message.c_str());
    return a.ok && a.samples.size() == samples && a.message.empty();
}

// Memory follows what the file holds: a wide frame does not widen the read block, and a
// length the file does not state, or states far past its bytes, reserves nothing ahead.
TEST(ReadAudioFile, WideAndUnstatedFilesReadUnderAMemoryShortage) {
    TempDir tmp;
    // 1 MB of 16-bit PCM in 1024 channels: 512 frames.
    const std::string wide = tmp.file("wide.wav");
    ASSERT_TRUE(writeFloats(wide, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1024, ramp(512 * 1024)));
    // Ten seconds of tone, compressed to a few tens of kB.
    std::vector<float> tone(480000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.0576f * static_cast<float>(i % 109));
    const std::string unstated = tmp.file("unstated.flac");
    const std::string overstated = tmp.file("overstated.flac");
    ASSERT_TRUE(test::writeFlacWithTotal(unstated, 48000, 1, tone));
    ASSERT_TRUE(test::writeFlacWithTotal(overstated, 48000, 1, tone, (std::uint64_t{1} << 36) - 1));
    SF_INFO info{};
    SNDFILE* f = sf_open(unstated.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    ASSERT_EQ(info.frames, SF_COUNT_MAX) << "libsndfile found a length in the FLAC";
    const std::pair<std::string, std::size_t> cases[] = {{wide, 512}, {unstated, tone.size()}, {overstated, tone.size()}};
    for (const auto& [path, samples] : cases) {
        SCOPED_TRACE(path + " (" + std::to_string(std::filesystem::file_size(path)) + " bytes)");
        EXPECT_EXIT(std::exit(readsWithin64MB(path, samples) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace veltrano
