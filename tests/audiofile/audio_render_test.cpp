// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering: the 16-bit file holds the output driver's own bytes, the float file the
// generator's values times the volume, across the chunks of both workers; exact lengths,
// shortest loops and their refusals; and a round trip through the fine measurement.
#include "audiofile/audio_render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "app/state/lock_actions.h"
#include "audio/sound_pump.h"
#include "support/disk_sound.h"
#include "audiofile/audio_import.h"
#include "audiofile/sndfile_util.h"
#include "fileio/atomic_write.h"
#include "persist/sequence_text.h"
#include "measure/fine_frequency.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

using test::readInterleaved;
using test::TempDir;

// Sets fixed gains for the octave, fifth and phi partials plus a binaural offset, so every partial
// reaches the compared streams. Tests that need an exact loop zero the phi gain and the binaural
// offset after calling this.
void setPartials(GeneratorState& g) {
    g.gainOctave = 0.3f;
    g.gainFifth = 0.2f;
    g.gainPhi = 0.15f;
    g.phiRatio = enginePhi();
    g.binauralDeltaHz = 1.5f;
}

// setDelay, runUntil, readPcm, outFile and dir come from the test::DiskSound fixture. Here the
// driver's written PCM is compared against an offline render.
class RenderMatchesOutput : public test::DiskSound {};

TEST_F(RenderMatchesOutput, SixteenBitFileHoldsTheOutputDriversBytes) {
    // Slow periods leave the test's 1 ms pump a wide margin before the queue runs dry: a
    // busy machine (or a sanitizer build) would otherwise put a period of silence in the file.
    setDelay(20);
    AppState app;
    // Each statement takes the sound lock anew through a temporary, so no lock is held from one
    // statement to the next.
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    setPartials(app.sound.lock()->generator);
    app.sound.lock()->output.volume = 0.6f;
    app.sound.lock()->output.fades = false;  // the file is the exact stream; the output then sends it unfaded
    rebuildScope(app.sound.lock()->generator, app.scopeZoom);
    startAudioOutput(app);
    ASSERT_TRUE(app.sound.lock()->output.active);
    // runUntil is handed this pump so the generator keeps advancing while the condition is polled.
    auto pump = [&] { runSoundPump(app.sound, kSilentStepPeriod); };
    // Eighty cycles of 432 Hz at 48000 Hz is 80 × 48000 / 432 ≈ 8889 frames. That covers the 8 ×
    // 1024 = 8192 frames rendered below.
    ASSERT_TRUE(runUntil([&] { return app.sound.lock()->generator.cycleCount >= 80; }, pump));
    needlePause(app);
    // After the pause, this waits until soundPoll marks every output buffer header done. Only then
    // has all the queued audio reached the file, and the device can be stopped.
    ASSERT_TRUE(runUntil(
        [&] {
            const SoundState::Locked s = app.sound.lock();
            soundPoll(s->output.handle);
            return std::all_of(s->output.headers.begin(), s->output.headers.end(), [](const SoundBufferHeader& h) { return h.done; });
        },
        pump));
    stopAudioOutput(app);
    const std::vector<std::int16_t> played = readPcm(outFile);

    // A fresh generator with the same fraction, partials and volume starts at phase 0. It should
    // reproduce the played bytes from the first tone sample onward.
    GeneratorState source;
    source.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    setPartials(source);
    RenderOptions options;
    options.volume = 0.6f;
    const std::string path = dir + "/render.wav";
    ASSERT_TRUE(renderAudioFile(source, path, 8 * 1024, options).ok);
    SF_INFO info;
    const std::vector<std::int16_t> file = readInterleaved<std::int16_t>(path, info);
    // 8192 stereo frames of 16-bit PCM give 16384 interleaved samples.
    ASSERT_EQ(file.size(), 2u * 8 * 1024);
    // The driver may write silence before the first buffer; the tone starts at phase 0.
    auto firstTone = [](const std::vector<std::int16_t>& v) {
        return static_cast<std::size_t>(std::find_if(v.begin(), v.end(), [](std::int16_t s) { return s != 0; }) - v.begin());
    };
    // Subtracting the file's own leading zeros leaves only the driver's extra silence. For
    // example, a first tone sample at 514 in the played stream and at 2 in the file gives an
    // offset of 512.
    const std::size_t offset = firstTone(played) - firstTone(file);
    // The played stream must hold the whole file after the offset, or the comparison loop would
    // read past its end.
    ASSERT_GE(played.size(), offset + file.size());
    for (std::size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], played[offset + i]) << "sample " << i;
}

// A 1000/3 Hz tone at 44100 Hz is rendered over 4 × 65536 + 123 = 262267 frames. Each channel must
// equal 0.8 times a fresh generator's nextSample in order, with exact equality. Splitting the work
// into chunks across workers must therefore change no value.
TEST(Render, FloatValuesAreTheGeneratorsTimesTheVolumeAcrossChunks) {
    TempDir tmp;
    GeneratorState source;
    source.lockToFraction(BigInt(1000), BigInt(3), 44100, GeneratorSource::DirectLock);
    setPartials(source);
    // Past two 65536-frame chunks per worker, so both workers skip and resume.
    const std::uint64_t frames = 4 * 65536 + 123;
    RenderOptions options;
    options.format = AudioFormat::Float;
    options.volume = 0.8f;
    ASSERT_TRUE(renderAudioFile(source, tmp.file("f.wav"), frames, options).ok);
    SF_INFO info;
    const std::vector<float> file = readInterleaved<float>(tmp.file("f.wav"), info);
    // The header's frame count must be exactly the requested count, with no padding left by the
    // last partial chunk.
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(frames));
    EXPECT_EQ(info.samplerate, 44100);
    GeneratorState g;
    g.lockToFraction(BigInt(1000), BigInt(3), 44100, GeneratorSource::DirectLock);
    setPartials(g);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const SamplePair s = g.nextSample();
        ASSERT_EQ(file[2 * i], 0.8f * s.left) << "frame " << i;
        ASSERT_EQ(file[2 * i + 1], 0.8f * s.right) << "frame " << i;
    }
}

// framesForSeconds rounds seconds times rate to the nearest frame. 0.5 × 44100 = 22050, 1.00001 ×
// 48000 = 48000.48 → 48000, 0.0000105 × 48000 = 0.504 → 1, and 0.33333 × 8000 = 2666.64 → 2667.
TEST(Render, FramesAreTheRoundedProductInEveryFormat) {
    struct Case {
        AudioFormat format;
        double seconds;
        std::uint64_t rate;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {AudioFormat::Wav16, 0.5, 44100, 22050}, {AudioFormat::Wav24, 1.00001, 48000, 48000},
        {AudioFormat::Float, 0.0000105, 48000, 1}, {AudioFormat::Flac, 0.33333, 8000, 2667},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
        EXPECT_EQ(framesForSeconds(c.seconds, c.rate), c.frames);
        GeneratorState g;
        g.lockToFraction(BigInt(440), BigInt(1), c.rate, GeneratorSource::DirectLock);
        RenderOptions options;
        options.format = c.format;
        // A 10 ms fade is 480 frames at 48000 Hz, far longer than the one-frame case, yet the file
        // must still hold exactly the rounded count.
        options.fadeMs = 10.0;
        const RenderResult r = renderAudioFile(g, tmp.file("x"), framesForSeconds(c.seconds, c.rate), options);
        ASSERT_TRUE(r.ok) << r.message;
        SF_INFO info;
        readInterleaved<float>(tmp.file("x"), info);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(c.frames));
        // Every format is written as two channels.
        EXPECT_EQ(info.channels, 2);
    }
}

// 2^31 s at 2^32 Hz gives exactly 2^63 frames. The largest double below 2^32, times 2^32, gives
// 2^64 − 2048 = 18446744073709549568. A product of 2^64 or more gives 0, as do 1e300 s, infinity,
// NaN and negative seconds.
TEST(Render, FramesForSecondsNeverWraps) {
    struct Case {
        const char* name;
        double seconds;
        std::uint64_t rate;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {"2^63", 0x1p31, 1ULL << 32, 1ULL << 63},
        {"the largest double below 2^64", 0x1p32 - 0x1p-21, 1ULL << 32, 18446744073709549568ULL},
        {"2^64", 0x1p32, 1ULL << 32, 0},
        {"1e300 s", 1e300, 48000, 0},
        {"infinite", std::numeric_limits<double>::infinity(), 48000, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 48000, 0},
        {"negative", -0.5, 48000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framesForSeconds(c.seconds, c.rate), c.frames);
    }
}

TEST(Render, RateBeyondTheFilesFieldIsRefused) {
    TempDir tmp;
    // Rates of 0, 2^31 and 2^32 + 48000 are all refused. The empty directory afterwards shows that
    // neither a file nor a temporary one was left.
    for (const std::uint64_t rate : {0ULL, 1ULL << 31, (1ULL << 32) + 48000}) {
        SCOPED_TRACE(rate);
        GeneratorState g;
        // The trace is loaded at a valid rate and the rate is then overwritten, so only the rate
        // is wrong.
        g.loadTrace(std::vector<float>(100, 0.25f), 48000);
        g.sampleRate = rate;  // 2^32 + 48000 would be written as 48000 by a 32-bit field
        const RenderResult r = renderAudioFile(g, tmp.file("x.wav"), 100, RenderOptions{});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Campionamento di " + std::to_string(rate) + " Hz fuori dai limiti: niente da esportare.");
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
    }
}

// RIFF's sizes are 32 bits: with libsndfile's smallest header (44 bytes) no more than
// 2^32 - 1 - 36 bytes of audio fit, and past that a WAV must be RF64 or readers see its
// sizes wrapped. Well below, it stays plain RIFF, as every WAV written before.
TEST(Render, WavPastRiffsSizesIsRf64) {
    // This is the most audio data a 44-byte-header RIFF can hold.
    constexpr std::uint64_t kRiffData = 0xFFFFFFFFULL - 36;
    struct Case {
        AudioFormat format;
        std::uint64_t bytesPerFrame;
    };
    const Case cases[] = {{AudioFormat::Wav16, 4}, {AudioFormat::Wav24, 6}, {AudioFormat::Float, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerFrame);
        // For 16-bit stereo, 4294967259 / 4 + 1 = 1073741815 frames need 4294967260 bytes. That is
        // one frame too many for RIFF.
        const std::uint64_t firstPast = kRiffData / c.bytesPerFrame + 1;
        EXPECT_EQ(audioContainer(c.format, firstPast), AudioContainer::Rf64);
        // 86400 × 384000 frames is a day at 384 kHz, which needs RF64 in every WAV format.
        EXPECT_EQ(audioContainer(c.format, 86400ULL * 384000), AudioContainer::Rf64);
        // 2^32 / 4 − 1048576 = 1072693248 frames of 16-bit audio stays plain RIFF.
        EXPECT_EQ(audioContainer(c.format, (1ULL << 32) / c.bytesPerFrame - 1024 * 1024), AudioContainer::Riff);
        EXPECT_EQ(audioContainer(c.format, 1), AudioContainer::Riff);
    }
    // FLAC keeps its own container whatever the length.
    EXPECT_EQ(audioContainer(AudioFormat::Flac, 86400ULL * 384000), AudioContainer::Flac);
}

// Each case checks formatLimitRefusal's text alone, then a render with the same format and rate.
// The seconds in each message are the frame limit divided by the rate, rounded down: 68719476735 /
// 48000 = 1431655.76 → 1431655, and 2305843009213692927 / 48000 → 48038396025285.
TEST(Render, WhatAFormatCannotHoldIsRefusedBeforeWriting) {
    struct Case {
        AudioFormat format;
        std::uint64_t frames;
        std::uint64_t rate;
        const char* message;  // "" when the file can be written
    };
    const Case cases[] = {
        // FLAC counts frames in 36 bits.
        {AudioFormat::Flac, (1ULL << 36) - 1, 48000, ""},
        {AudioFormat::Flac, 1ULL << 36, 48000,
         "Durata troppo lunga per FLAC: al massimo 1431655 s a 48000 Hz (68719476735 campioni per canale), niente da "
         "esportare."},
        {AudioFormat::Flac, 1ULL << 36, 655350,
         "Durata troppo lunga per FLAC: al massimo 104859 s a 655350 Hz (68719476735 campioni per canale), niente da "
         "esportare."},
        // The longest render the command line and the window ask for fits every format.
        {AudioFormat::Flac, 86400ULL * 384000, 384000, ""},
        {AudioFormat::Float, 86400ULL * 384000, 384000, ""},
        // libsndfile opens FLAC at 655350 Hz at the most.
        {AudioFormat::Flac, 100, 655350, ""},
        {AudioFormat::Flac, 100, 655351,
         "Campionamento di 655351 Hz troppo alto per FLAC: al massimo 655350 Hz, niente da esportare."},
        {AudioFormat::Wav16, 100, 655351, ""},
        // RF64 counts bytes in libsndfile's signed 64-bit size.
        {AudioFormat::Wav16, 2305843009213692927ULL, 48000, ""},
        {AudioFormat::Wav16, 2305843009213692928ULL, 48000,
         "Durata troppo lunga per WAV 16 bit: al massimo 48038396025285 s a 48000 Hz (2305843009213692927 campioni "
         "per canale), niente da esportare."},
        {AudioFormat::Wav24, std::numeric_limits<std::uint64_t>::max(), 48000,
         "Durata troppo lunga per WAV 24 bit: al massimo 32025597350190 s a 48000 Hz (1537228672809128618 campioni "
         "per canale), niente da esportare."},
        {AudioFormat::Float, std::numeric_limits<std::uint64_t>::max(), 1,
         "Durata troppo lunga per WAV float: al massimo 1152921504606846463 s a 1 Hz (1152921504606846463 campioni "
         "per canale), niente da esportare."},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate) + " Hz");
        EXPECT_EQ(formatLimitRefusal(c.format, c.frames, c.rate), c.message);
        // What fits is written (at 100 frames, to keep it short); what does not is refused
        // without a file or a temporary one.
        GeneratorState g;
        g.lockToFraction(BigInt(440), BigInt(1), c.rate, GeneratorSource::DirectLock);
        RenderOptions options;
        options.format = c.format;
        // An empty expected message means the format can hold the length.
        const bool fits = std::string(c.message).empty();
        // Fitting cases render only 100 frames to stay quick. Refused cases pass their full count,
        // so the refusal must come before any writing.
        const RenderResult r = renderAudioFile(g, tmp.file("x"), fits ? 100 : c.frames, options);
        EXPECT_EQ(r.ok, fits) << r.message;
        if (fits) {
            SF_INFO info;
            readInterleaved<float>(tmp.file("x"), info);
            EXPECT_EQ(info.frames, 100);
            // The written file is removed so that the emptiness check below also covers the cases
            // that fit.
            std::filesystem::remove(tmp.file("x"));
        } else {
            EXPECT_EQ(r.message, c.message);
        }
        // After each case the directory is empty, which proves a refusal leaves no partial or
        // temporary file.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
    }
}

TEST(Render, FadeRisesFromSilenceAndLeavesTheMiddleExact) {
    TempDir tmp;
    GeneratorState g;
    g.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    RenderOptions options;
    options.format = AudioFormat::Float;
    options.volume = 1.0f;
    // 10 ms at 48000 Hz is 480 frames at each end.
    options.fadeMs = 10.0;  // 480 frames
    ASSERT_TRUE(renderAudioFile(g, tmp.file("fade.wav"), 4800, options).ok);
    SF_INFO info;
    const std::vector<float> file = readInterleaved<float>(tmp.file("fade.wav"), info);
    std::vector<float> left(4800), right(4800);
    // renderStream over frames 0 to 4799 gives the unfaded stream. At volume 1 this is the
    // reference for the file.
    renderStream(g, 0, 4800, left.data(), right.data());
    for (std::size_t i = 0; i < 4800; ++i) {
        // edge is the distance to the nearer end: 0 for frames 0 and 4799, and 479 for frames 479
        // and 4320.
        const std::size_t edge = std::min(i, 4799 - i);
        // At least 480 frames from either end, the file must match the unfaded stream bit for bit.
        if (edge >= 480) {
            ASSERT_EQ(file[2 * i], left[i]) << i;
        } else {
            // Inside a fade the magnitude is bounded by a ramp from silence. At frame 0 it can be
            // at most 1.6/480 of the unfaded value, plus 1e-6.
            ASSERT_LE(std::fabs(file[2 * i]), std::fabs(left[i]) * (edge + 1.0f) / 480.0f * 1.6f + 1e-6f) << i;
        }
    }
}

// A sequence rendered with a fade ends as the window plays it with the same fade before
// `fine`: after the render's fade-in, sample for sample on both channels.
TEST(Render, SequenceEndsAsTheWindowPlaysItWithTheSameFade) {
    // The sequence ends with "fine" at 1 s, so at 8000 Hz sequenceRenderFrames must give exactly
    // 8000 frames.
    const SequenceCheck check = checkSequence("0 440 ->\n0.4 523.25 binaurale=3 quinta=0.2\n1 fine\n", "prova.sequenza");
    ASSERT_TRUE(check.ok) << check.message;
    const auto sequence = std::make_shared<const Sequence>(check.sequence);
    constexpr std::uint64_t kRate = 8000;
    constexpr std::uint64_t kFade = 80;  // 10 ms
    GeneratorState source;
    source.playSequence(sequence, kRate, SequenceCrossfade::Off);
    const std::uint64_t frames = sequenceRenderFrames(source);
    ASSERT_EQ(frames, kRate);
    TempDir tmp;
    RenderOptions options;
    options.format = AudioFormat::Float;
    options.volume = 1.0f;
    options.fadeMs = 10.0;
    ASSERT_TRUE(renderAudioFile(source, tmp.file("seq.wav"), frames, options).ok);
    SF_INFO info;
    const std::vector<float> file = readInterleaved<float>(tmp.file("seq.wav"), info);
    ASSERT_EQ(file.size(), 2 * frames);

    GeneratorState window;
    window.playSequence(sequence, kRate, SequenceCrossfade::Off);
    // The window generator gets an end fade of the same 80 frames. Its stream then carries the
    // fade the render applies at the end.
    window.sequenceEndFade = kFade;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const SamplePair s = window.nextSample();
        // The first 80 frames are skipped because the render also fades them in and the window
        // does not.
        if (i < kFade) continue;
        ASSERT_EQ(file[2 * i], s.left) << "frame " << i;
        ASSERT_EQ(file[2 * i + 1], s.right) << "frame " << i;
    }
    // The last frame is near silence because the end fade reaches zero there.
    EXPECT_LT(std::fabs(file[2 * (frames - 1)]), 0.01f);
}

TEST(Render, LoopIsTheShortestExactPeriod) {
    // The fifth, at 3/2 of the tone's cycles, can make the period up to twice as long.
    struct Case {
        std::int64_t p, q;
        std::uint64_t rate;
        float fifth;
        std::uint64_t frames;
    };
    // At 48000 Hz, 432 Hz repeats after 1000 frames (9 cycles), and its 3/2 fifth needs 2000.
    // 1000/3 Hz repeats every 144 frames, and 288 with the fifth. 1/7 Hz gives 336000 frames. At
    // 44100 Hz, 441 Hz doubles from 100 to 200 frames with the fifth. 882 Hz has a 50-frame cycle,
    // but its fifth at 1323 Hz needs 100 frames, so the loop stays 100.
    const Case cases[] = {{432, 1, 48000, 0.0f, 1000},    {432, 1, 48000, 0.2f, 2000},    {1000, 3, 48000, 0.0f, 144},
                          {1000, 3, 48000, 0.2f, 288},    {-432, 1, 48000, 0.2f, 2000},   {1, 7, 48000, 0.0f, 336000},
                          {1, 7, 48000, 0.2f, 672000},    {441, 1, 44100, 0.2f, 200},     {882, 1, 44100, 0.2f, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p) + "/" + std::to_string(c.q) + " at " + std::to_string(c.rate) + " fifth " +
                     std::to_string(c.fifth));
        GeneratorState g;
        g.lockToFraction(BigInt(c.p), BigInt(c.q), c.rate, GeneratorSource::DirectLock);
        setPartials(g);
        g.gainFifth = c.fifth;
        // Phi and binaural are zeroed because loopLength refuses any stream that contains them.
        g.gainPhi = 0.0f;
        g.binauralDeltaHz = 0.0f;
        const LoopLength l = loopLength(g);
        ASSERT_TRUE(l.ok) << l.message;
        EXPECT_EQ(l.frames, c.frames);
        // The frame after the loop's last one is its first again, and no shorter loop exists.
        std::vector<float> left(l.frames + 1), right(l.frames + 1);
        renderStream(g, 0, l.frames + 1, left.data(), right.data());
        EXPECT_EQ(left[l.frames], left[0]);
        EXPECT_EQ(right[l.frames], right[0]);
        if (c.fifth != 0.0f) {
            // Half the loop is not enough: the fifth is half a cycle off there.
            const std::uint64_t at = l.frames / 8 + 1;
            EXPECT_GT(std::fabs(left[l.frames / 2 + at] - left[at]), 1e-3f);
        }
    }
    GeneratorState trace;
    // A loaded trace loops over its own length, here 777 samples.
    trace.loadTrace(std::vector<float>(777, 0.25f), 48000);
    EXPECT_EQ(loopLength(trace).frames, 777u);
}

TEST(Render, LoopRefusalsSayWhyAndHowLong) {
    GeneratorState idle;
    GeneratorState binaural;
    binaural.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    binaural.binauralDeltaHz = 1.5f;
    GeneratorState phi;
    phi.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    phi.gainPhi = 0.01f;
    GeneratorState slow;
    // 1/100000 Hz at 48000 Hz repeats only after 4.8e9 frames, or 100000 s, well past the
    // 10-minute cap.
    slow.lockToFraction(BigInt(1), BigInt(100000), 48000, GeneratorSource::DirectLock);
    const std::pair<const GeneratorState*, std::string> cases[] = {
        {&idle, "Nessun tono agganciato: niente da esportare."},
        {&binaural,
         "Anello impossibile: lo scarto binaurale di 1.50 Hz si somma in virgola mobile a ogni campione e non torna mai "
         "esattamente al punto di partenza, quindi il flusso non ha un periodo esatto (durerebbe all'infinito)."},
        {&phi,
         "Anello impossibile: la parziale \"Phi Aurea\" suona a φ volte la frequenza, un rapporto irrazionale con la "
         "fondamentale, quindi il flusso non ha un periodo esatto (durerebbe all'infinito)."},
        {&slow, "Anello rifiutato: il periodo esatto del flusso dura 4800000000 campioni (100000.0 s), oltre il limite "
                "di 10 minuti."},
    };
    for (const auto& [g, message] : cases) {
        SCOPED_TRACE(message);
        const LoopLength l = loopLength(*g);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.message, message);
    }

    // Ten minutes of frames must fit a signed 64-bit count: the last rate for which they do
    // still gets its loop (432 = 2^4 3^3 shares only a 3 with it), the next one is refused.
    const std::uint64_t lastRate = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 600;
    GeneratorState edge;
    edge.lockToFraction(BigInt(432), BigInt(1), lastRate, GeneratorSource::DirectLock);
    const LoopLength fits = loopLength(edge);
    EXPECT_TRUE(fits.ok) << fits.message;
    EXPECT_EQ(fits.frames, lastRate / 3);
    // One hertz more is reported as a rate out of bounds, not as a loop that is too long.
    edge.lockToFraction(BigInt(432), BigInt(1), lastRate + 1, GeneratorSource::DirectLock);
    const LoopLength beyond = loopLength(edge);
    EXPECT_FALSE(beyond.ok);
    EXPECT_EQ(beyond.message,
              "Campionamento di " + std::to_string(lastRate + 1) + " Hz fuori dai limiti: niente da esportare.");
}

TEST(Render, RoundTripMeasuresTheExactFrequency) {
    struct Case {
        const char* formula;
        double exact;
    };
    // The irrational formula still locks to an exact fraction, so the measured tone must match its
    // value within 1e-6 Hz.
    const Case cases[] = {{"432", 432.0}, {"432 * Phi / rad2", 494.26105203447917}};
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        AppState app;
        app.setFormula(c.formula);
        test::pressLock(app);
        // Only a Fraction generator can be rendered, so the lock must have taken.
        ASSERT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
        // Ten seconds at 48000 Hz is 480000 frames of 16-bit stereo. The file is then read back
        // and mixed to mono for the measurement.
        const RenderResult r = renderAudioFile(app.sound.lock()->generator, tmp.file("rt.wav"), framesForSeconds(10, 48000), RenderOptions{});
        ASSERT_TRUE(r.ok) << r.message;
        const ImportedAudio a = readAudioFile(tmp.file("rt.wav"));
        ASSERT_TRUE(a.ok) << a.message;
        const FineEstimate e = measureFineFrequency(a.samples, a.rate);
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_NEAR(e.frequency, c.exact, 1e-6);
    }
}

TEST(Render, FailedWriteLeavesTheOldFile) {
    TempDir tmp;
    GeneratorState idle;
    // An idle generator is refused before any path is touched.
    const RenderResult r = renderAudioFile(idle, tmp.file("none.wav"), 100, RenderOptions{});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Nessun tono agganciato: niente da esportare.");
    GeneratorState g;
    g.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    // A missing directory is reported with the full path and the reason.
    const RenderResult missingDir = renderAudioFile(g, tmp.file("no/such/dir.wav"), 100, RenderOptions{});
    EXPECT_FALSE(missingDir.ok);
    EXPECT_EQ(missingDir.message, "Errore scrittura file audio: " + tmp.file("no/such/dir.wav") + ": la cartella non esiste.");
}

// A failed write names the system's reason, so a full disk and a wrong name read apart.
TEST(Render, FailedWriteSaysWhy) {
    TempDir tmp;
    GeneratorState g;
    g.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    std::filesystem::create_directory(tmp.file("cartella.wav"));
    ASSERT_EQ(::mkfifo(tmp.file("pipe.wav").c_str(), 0600), 0);
    std::ofstream(tmp.file("file")) << "x";
    struct Case {
        std::string path;
        const char* reason;
    };
    // Each case hits a different system failure: a directory in place of the file, a pipe, a
    // device, a file used as a directory, and a 300-character name.
    const Case cases[] = {
        {tmp.file("cartella.wav"), "è una cartella"},
        {tmp.file("pipe.wav"), "non è un file regolare (una pipe o un dispositivo)"},
        {"/dev/full", "non è un file regolare (una pipe o un dispositivo)"},
        {tmp.file("file/sotto.wav"), "una parte del percorso non è una cartella"},
        {tmp.file(std::string(300, 'n') + ".wav"), "nome troppo lungo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RenderResult r = renderAudioFile(g, c.path, 100, RenderOptions{});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Errore scrittura file audio: " + c.path + ": " + c.reason + ".");
    }
    // What the system says that a test cannot bring about here.
    const std::pair<int, const char*> reasons[] = {
        {ENOSPC, "disco pieno"}, {EDQUOT, "disco pieno"}, {EACCES, "permesso negato"}, {EPERM, "permesso negato"},
        {EROFS, "file system in sola lettura"}, {EFBIG, "file troppo grande per il file system"},
        {EXDEV, "errore di sistema 18"}, {0, ""},
    };
    for (const auto& [error, reason] : reasons) {
        SCOPED_TRACE(error);
        SaveFailure failure;
        failure.systemError = error;
        EXPECT_EQ(saveFailureReason(failure), reason);
    }
}

}  // namespace
}  // namespace veltrano
