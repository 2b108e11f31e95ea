// SPDX-License-Identifier: GPL-3.0-or-later
// "SALVA .ONTO" and "CARICA .ONTO" with a fixed path in place of the chooser.
#include "app/state/persist_actions.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "persist/onto_test_util.h"
#include "support/address_space.h"

namespace veltrano {
namespace {

// Caps this process's address space at what it uses now plus `headroom` while alive, so a
// large allocation fails at once instead of taking the memory.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom) {
        EXPECT_EQ(::getrlimit(RLIMIT_AS, &saved_), 0);
        const std::size_t used = test::addressSpaceInUse();
        EXPECT_GT(used, 0u);
        struct rlimit small = saved_;
        small.rlim_cur = static_cast<rlim_t>(used + headroom);
        EXPECT_EQ(::setrlimit(RLIMIT_AS, &small), 0);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    struct rlimit saved_ {};
};

class PersistActionsTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    AppState app;

    static PathChooser returns(std::optional<std::string> path) {
        return [path] { return path; };
    }
};

TEST_F(PersistActionsTest, CancelOrEmptyPathDoesNothing) {
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    for (const auto& choice : {std::optional<std::string>(), std::optional<std::string>("")}) {
        saveOntoAction(app, returns(choice));
        loadOntoAction(app, returns(choice));
        settleJobs(app);
        EXPECT_EQ(app.statusLog, kStartupStatus);
        EXPECT_EQ(app.numeratorText, "");
    }
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(PersistActionsTest, SaveReportsSuccessWithThePath) {
    const std::string path = dir.file("onda_ontologica.onto");
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    saveOntoAction(app, returns(path));
    EXPECT_EQ(app.statusLog, "File .onto salvato: " + path);
    EXPECT_EQ(test::readBytes(path), test::v2Fraction("432", "1", 48000));
}

// Nothing to save is said before any chooser opens.
TEST_F(PersistActionsTest, SavingAnIdleGeneratorSaysSoWithoutAChooser) {
    bool asked = false;
    saveOntoAction(app, [&] {
        asked = true;
        return std::optional<std::string>(dir.file("idle.onto"));
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(app.statusLog, kNothingToSaveStatus);
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(PersistActionsTest, LoadFillsThePanelAndTheRateSetting) {
    struct Case {
        std::uint64_t fileRate;
        std::int32_t setting;
        const char* warning;  // after the status, for a tone above half the file's rate
    };
    for (const Case& c : {Case{44100, 44100, ""}, Case{1, 1, " · Attenzione: 432 Hz supera metà del campionamento (0.5 Hz): si sente 0 Hz."},
                          Case{384000, 384000, ""}}) {
        SCOPED_TRACE(c.fileRate);
        const std::string path = dir.file("in.onto");
        test::writeBytes(path, test::v2Fraction("864", "2", c.fileRate));
        app.scopeZoom = 600;
        loadOntoAction(app, returns(path));
        settleJobs(app);
        EXPECT_EQ(app.statusLog, "File .onto caricato: " + path + c.warning);
        EXPECT_EQ(app.sampleRateSetting, c.setting);
        EXPECT_EQ(app.numeratorText, "864");
        EXPECT_EQ(app.denominatorText, "2");
        EXPECT_EQ(app.frequencyText, "432.0");
        EXPECT_EQ(app.sound.lock()->generator.scopeRing.size(), 600u);
    }
}

// A load says what the file's tone makes above half its rate with the panel's partials, and a
// zero denominator, which the format reads as 1, is said as such.
TEST_F(PersistActionsTest, LoadSaysWhatIsHeardAndAZeroDenominator) {
    struct Case {
        const char* num;
        const char* den;
        float octave;
        const char* after;  // what the status says after the path
    };
    const Case cases[] = {
        {"15000", "1", 0.0f, ""},
        {"15000", "1", 0.5f,
         " · Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz."},
        {"440", "0", 0.0f, " (denominatore 0 letto come 1)"},
        {"30000", "0", 1.0f,
         " (denominatore 0 letto come 1) · Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente "
         "18000 Hz. (e un altro avviso)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den);
        const std::string path = dir.file("in.onto");
        test::writeBytes(path, test::v2Fraction(c.num, c.den, 48000));
        app.sound.lock()->generator.gainOctave = c.octave;
        loadOntoAction(app, returns(path));
        settleJobs(app);
        EXPECT_EQ(app.statusLog, "File .onto caricato: " + path + c.after);
        EXPECT_EQ(app.denominatorText, c.den);
    }
}

// After a load the formula field shows what plays: a short fraction in lowest terms (ready to
// be locked again), or else the file's name
// (a trace's name until its fine figure comes in; this one has no tone).
TEST_F(PersistActionsTest, LoadShowsWhatPlaysInTheFormulaField) {
    const std::string longDigits(121, '7');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string formula;
    };
    const Case cases[] = {
        {"whole.onto", test::v2Fraction("432", "1", 48000), "432"},
        {"fraction.onto", test::v2Fraction("864", "7", 48000), "864/7"},
        {"reducible.onto", test::v2Fraction("8640", "20", 48000), "432"},
        {"old.onto",
         test::OntoBuilder().text("VT_ONTO1").i32(1).i32(44100).lengthText("432.5").lengthText("1").i32(200).b,
         "865/2"},
        // Too long to read in the field: the field stays as it was, the status names the file.
        {"long.onto", test::v2Fraction(longDigits, "1", 48000), "1/3"},
        {"just.onto", test::v2Fraction(std::string(120, '7'), "1", 48000), std::string(120, '7')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.setFormula("1/3");
        test::writeBytes(dir.file(c.name), c.bytes);
        loadOntoAction(app, returns(dir.file(c.name)));
        settleJobs(app);
        EXPECT_EQ(app.formula(), c.formula);
    }
    app.sound.lock()->generator.loadTrace({0.5f, -0.5f, 0.25f}, 16000);
    saveOntoAction(app, returns(dir.file("trace.onto")));
    app.setFormula("1/3");
    loadOntoAction(app, returns(dir.file("trace.onto")));
    settleJobs(app);
    // A trace: the field keeps its formula, which locks again (a file name would not).
    EXPECT_EQ(app.formula(), "1/3");
    EXPECT_EQ(app.statusLog, "File .onto caricato: " + dir.file("trace.onto"));
}

TEST_F(PersistActionsTest, FailedLoadKeepsEverything) {
    const std::string path = dir.file("bad.onto");
    const std::pair<const char*, test::Bytes> cases[] = {
        {"wrong magic", {'V', 'T', '_', 'O', 'N', 'T', 'O', '3'}},
        // Rates the panel cannot set: 2^32 + 96000 is 96000 to a reader that keeps 32 bits.
        {"rate 2^32 + 96000", test::v2Fraction("864", "2", (1ULL << 32) + 96000)},
        {"rate 0", test::v2Fraction("864", "2", 0)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        test::writeBytes(path, bytes);
        app.sound.lock()->generator = test::lockedGenerator();
        app.numeratorText = "7";
        app.sampleRateSetting = 22050;
        loadOntoAction(app, returns(path));
        settleJobs(app);
        EXPECT_EQ(app.statusLog, "Formato .onto non valido.");
        EXPECT_EQ(app.numeratorText, "7");
        EXPECT_EQ(app.sampleRateSetting, 22050);
        test::expectSameGenerator(app.sound.lock()->generator, test::lockedGenerator());
    }
}

TEST_F(PersistActionsTest, PipesHugeFilesAndMemoryShortageKeepEverything) {
    ASSERT_EQ(::mkfifo(dir.file("pipe.onto").c_str(), 0600), 0);  // would block a plain open
    test::writeSparseTrace(dir.file("huge.onto"), 64ULL << 30);
    // Legal, but under an address space of 256 MB more than the test holds it cannot be read.
    test::writeSparseTrace(dir.file("big.onto"), 400ULL << 20);
    struct Case {
        const char* name;
        const char* status;
    };
    const Case cases[] = {
        {"pipe.onto", "Formato .onto non valido."},
        {"huge.onto", "Formato .onto non valido."},
        {"big.onto", "Memoria insufficiente: il file .onto non entra in memoria."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.sound.lock()->generator = test::lockedGenerator();
        app.numeratorText = "7";
        app.sampleRateSetting = 22050;
        {
            const AddressSpaceLimit limit(256u << 20);
            loadOntoAction(app, returns(dir.file(c.name)));
            settleJobs(app);
        }
        EXPECT_EQ(app.statusLog, c.status);
        EXPECT_EQ(app.numeratorText, "7");
        EXPECT_EQ(app.sampleRateSetting, 22050);
        test::expectSameGenerator(app.sound.lock()->generator, test::lockedGenerator());
    }
}

// A save that fails says why, as the system reports it.
TEST_F(PersistActionsTest, FailedSaveSaysWhy) {
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    std::filesystem::create_directory(dir.path / "cartella.onto");
    struct Case {
        std::string path;
        const char* status;
    };
    const Case cases[] = {
        {dir.file("cartella.onto"), "Errore salvataggio file .onto: è una cartella."},
        {dir.file("manca/x.onto"), "Errore salvataggio file .onto: la cartella non esiste."},
        {"/dev/null", "Errore salvataggio file .onto: non è un file regolare (una pipe o un dispositivo)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        saveOntoAction(app, returns(c.path));
        EXPECT_EQ(app.statusLog, c.status);
    }
}

TEST_F(PersistActionsTest, SavingThroughALinkLoopSaysSo) {
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    std::filesystem::create_symlink("loop.onto", dir.path / "loop.onto");
    saveOntoAction(app, returns(dir.file("loop.onto")));
    EXPECT_EQ(app.statusLog, "Errore salvataggio file .onto: collegamento simbolico circolare.");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "loop.onto"));
}

TEST_F(PersistActionsTest, SavedTraceLoadsBack) {
    app.sound.lock()->generator.loadTrace({0.5f, -0.5f, 0.25f}, 16000);
    const std::string path = dir.file("trace.onto");
    saveOntoAction(app, returns(path));
    app.sound.lock()->generator = GeneratorState();
    loadOntoAction(app, returns(path));
    settleJobs(app);
    EXPECT_EQ(app.statusLog, "File .onto caricato: " + path);
    EXPECT_EQ(app.sound.lock()->generator.trace, (std::vector<float>{0.5f, -0.5f, 0.25f}));
    EXPECT_EQ(app.sampleRateSetting, 16000);
    EXPECT_EQ(app.numeratorText, "TRACCIA PUNTINA REALE (3 campioni)");
}

}  // namespace
}  // namespace veltrano
