// SPDX-License-Identifier: GPL-3.0-or-later
// Files named from outside the choosers (command line, drop, "File recenti") without a
// window: how a file is told apart, that it opens as its button opens it, the messages for
// files that cannot be read, and the recent list that every open and save feeds; then the
// list's button through the panel on a bare ImGui context.
#include "app/state/open_file_actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/state/audio_file_actions.h"
#include "app/state/listen_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/scale_actions.h"
#include "app/state/settings_actions.h"
#include "audiofile/sndfile_util.h"
#include "persist/onto_test_util.h"
#include "support/panel_harness.h"

namespace veltrano {
namespace {

PathChooser returns(const std::string& path) {
    return [path] { return std::optional<std::string>(path); };
}

// What a load leaves in the panel and the generator.
struct Loaded {
    std::string numerator, denominator, frequency, formula;
    GeneratorMode mode = GeneratorMode::Idle;
    std::uint64_t rate = 0;
    std::int32_t rateSetting = 0;
    bool operator==(const Loaded& o) const {
        return numerator == o.numerator && denominator == o.denominator && frequency == o.frequency &&
               formula == o.formula && mode == o.mode && rate == o.rate && rateSetting == o.rateSetting;
    }
};

Loaded loadedOf(AppState& app) {
    const SoundState::Locked s = app.sound.lock();
    return {app.numeratorText, app.denominatorText, app.frequencyText, app.formula(),
            s->generator.mode, s->generator.sampleRate, app.sampleRateSetting};
}

class OpenFileTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    AppState app;
};

TEST_F(OpenFileTest, KindByHeaderFirstThenExtension) {
    const std::vector<std::uint8_t> v1 = {'V', 'T', '_', 'O', 'N', 'T', 'O', '1', 0};
    const std::vector<std::uint8_t> v2 = {'V', 'T', '_', 'O', 'N', 'T', 'O', '2'};
    const std::vector<std::uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    const std::vector<std::uint8_t> cut = {'V', 'T', '_', 'O', 'N', 'T', 'O'};
    const std::vector<std::uint8_t> v3 = {'V', 'T', '_', 'O', 'N', 'T', 'O', '3'};
    struct Case {
        const char* path;
        std::vector<std::uint8_t> start;
        FileKind kind;
    };
    const Case cases[] = {
        {"/a/onda.onto", v2, FileKind::Onto},
        {"/a/onda.wav", v1, FileKind::Onto},  // the content wins over the name
        {"/a/senza_estensione", v2, FileKind::Onto},
        {"/a/ONDA.ONTO", riff, FileKind::Onto},  // the name alone: its load then says it is not valid
        {"/a/onda.onto", {}, FileKind::Onto},
        {"/a/onda.wav", riff, FileKind::Audio},
        {"/a/onda.wav", cut, FileKind::Audio},
        {"/a/onda.wav", v3, FileKind::Audio},
        {"/a/onto", riff, FileKind::Audio},
        {"/a/.onto", riff, FileKind::Audio},  // a hidden file named "onto", no extension
        {"/a.onto/onda", riff, FileKind::Audio},
        {"/a/rilassamento.sequenza", {'#', ' '}, FileKind::Sequence},  // plain text: the name tells
        {"/a/RILASSAMENTO.SEQUENZA", {}, FileKind::Sequence},
        {"/a/finta.sequenza", v2, FileKind::Onto},
        {"/a/.sequenza", {'#'}, FileKind::Audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileKindOf(c.path, c.start), c.kind);
    }
}

// Each file opens exactly as its button opens it once chosen.
TEST_F(OpenFileTest, OpensAsItsButtonDoes) {
    const std::string onto = dir.file("onda.onto");
    const std::string headered = dir.file("onda_senza_nome");
    const std::string audio = dir.file("tono.wav");
    test::writeBytes(onto, test::v2Fraction("864", "2", 44100));
    test::writeBytes(headered, test::v2Fraction("1000", "3", 96000));
    ASSERT_TRUE(test::writeToneWav(audio));
    struct Case {
        std::string path;
        void (*button)(AppState&, const PathChooser&);
        std::string status;
    };
    const Case cases[] = {
        {onto, loadOntoAction, "File .onto caricato: " + onto},
        {headered, loadOntoAction, "File .onto caricato: " + headered},
        {audio, loadAudioAction, "File audio caricato: " + audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AppState opened;
        openFileAction(opened, c.path);
        settleJobs(opened);
        AppState pressed;
        c.button(pressed, returns(c.path));
        settleJobs(pressed);
        EXPECT_EQ(opened.statusLog, c.status);
        EXPECT_EQ(pressed.statusLog, c.status);
        EXPECT_TRUE(loadedOf(opened) == loadedOf(pressed));
        EXPECT_FALSE(opened.frequencyText.empty());
        EXPECT_EQ(opened.recentFiles, std::vector<std::string>{c.path});
    }
}

TEST_F(OpenFileTest, UnreadableFileLeavesAllButTheStatus) {
    std::filesystem::create_directory(dir.file("cartella"));
    ASSERT_EQ(::mkfifo(dir.file("tubo").c_str(), 0600), 0);
    test::writeBytes(dir.file("rotto.onto"), {'V', 'T', '_', 'O', 'N', 'T', 'O', '2', 1});
    test::writeBytes(dir.file("nota.wav"), {'n', 'o', 'n', ' ', 's', 'u', 'o', 'n', 'o'});
    test::writeBytes(dir.file("vuoto.wav"), {});
    test::writeBytes(dir.file("chiuso.onto"), test::v2Fraction("432", "1", 48000));
    ::chmod(dir.file("chiuso.onto").c_str(), 0);
    const bool root = ::geteuid() == 0;  // reads whatever the permissions say
    struct Case {
        std::string name;
        std::string status;
    };
    std::vector<Case> cases = {
        {"manca.onto", "File non trovato: "},
        {"manca/tono.wav", "File non trovato: "},
        {"cartella", "È una cartella, non un file: "},
        {"tubo", "Non è un file ordinario: "},
        {"rotto.onto", "Formato .onto non valido."},
        {"nota.wav", "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
        {"vuoto.wav", "File audio non leggibile: formato sconosciuto, file vuoto o danneggiato."},
    };
    if (!root) cases.push_back({"chiuso.onto", "File non leggibile (permesso negato): "});
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    app.frequencyText = "432.0";
    const Loaded before = loadedOf(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        openFileAction(app, path);
        settleJobs(app);
        // Messages ending in ": " name the file.
        EXPECT_EQ(app.statusLog, c.status.back() == ' ' ? c.status + path : c.status);
        EXPECT_TRUE(loadedOf(app) == before);
        EXPECT_TRUE(app.recentFiles.empty());
    }
}

TEST_F(OpenFileTest, RelativePathIsTakenFromTheWorkingFolder) {
    test::writeBytes(dir.file("onda.onto"), test::v2Fraction("432", "1", 48000));
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(dir.path / "");
    openFileAction(app, "./../" + dir.path.filename().string() + "/onda.onto");
    settleJobs(app);
    std::filesystem::current_path(kept);
    EXPECT_EQ(app.statusLog, "File .onto caricato: " + dir.file("onda.onto"));
    EXPECT_EQ(app.recentFiles, std::vector<std::string>{dir.file("onda.onto")});
}

TEST_F(OpenFileTest, SecondFileWhileOneLoadsIsRefusedWithItsName) {
    test::writeBytes(dir.file("a.onto"), test::v2Fraction("432", "1", 48000));
    test::writeBytes(dir.file("b.onto"), test::v2Fraction("440", "1", 48000));
    openFileAction(app, dir.file("a.onto"));
    ASSERT_TRUE(app.jobs.load.busy());  // until the frame takes its result
    openFileAction(app, dir.file("b.onto"));
    EXPECT_EQ(app.statusLog, "Un caricamento è già in corso: " + dir.file("b.onto") + " non è stato aperto.");
    settleJobs(app);
    EXPECT_EQ(app.frequencyText, "432.0");
    EXPECT_EQ(app.recentFiles, std::vector<std::string>{dir.file("a.onto")});
}

TEST_F(OpenFileTest, RecentListIsNewestFirstWithoutRepeatsAndAtMostTen) {
    std::vector<std::string> used;
    for (int i = 0; i < 12; ++i) used.push_back("/musica/f" + std::to_string(i) + ".wav");
    for (const std::string& path : used) rememberFile(app, path);
    rememberFile(app, used[5]);  // used again: moves to the front, not added twice
    rememberFile(app, "/musica/./sub/../f7.wav");  // the same file under another spelling
    const std::vector<std::string> expected = {used[7], used[5], used[11], used[10], used[9],
                                               used[8], used[6], used[4],  used[3],  used[2]};
    EXPECT_EQ(app.recentFiles, expected);
    EXPECT_EQ(app.recentFiles.size(), kMaxRecentFiles);
    // The desktop gets each use, in order, at most the last ten kept for it.
    ASSERT_EQ(app.recentFilesForDesktop.size(), kMaxRecentFiles);
    EXPECT_EQ(app.recentFilesForDesktop.back(), used[7]);
    EXPECT_EQ(app.recentFilesForDesktop.front(), used[4]);
}

// Every way a file is opened or saved ends in the list; a failed one does not.
TEST_F(OpenFileTest, EveryOpenAndSaveJoinsTheList) {
    const std::string saved = dir.file("salvata.onto");
    const std::string exported = dir.file("esportata.wav");
    const std::string dropped = dir.file("trascinata.wav");
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    saveOntoAction(app, returns(saved));
    app.exportSeconds = 0.5f;
    exportAudioAction(app, returns(exported));
    finishAudioExport(app);
    ASSERT_EQ(app.statusLog.rfind("File audio esportato: ", 0), 0u) << app.statusLog;
    ASSERT_TRUE(test::writeToneWav(dropped));
    loadAudioAction(app, returns(dropped));
    settleJobs(app);
    loadOntoAction(app, returns(saved));
    settleJobs(app);
    openFileAction(app, exported);
    settleJobs(app);
    saveOntoAction(app, returns(dir.file("manca/x.onto")));  // fails: no folder
    openFileAction(app, dir.file("manca.wav"));
    loadOntoAction(app, returns(exported));  // not a .onto file
    settleJobs(app);
    EXPECT_EQ(app.recentFiles, (std::vector<std::string>{exported, saved, dropped}));
}

TEST_F(OpenFileTest, VanishedRecentFileLeavesTheListWithAMessage) {
    const std::string kept = dir.file("resta.onto");
    const std::string gone = dir.file("sparita.onto");
    test::writeBytes(kept, test::v2Fraction("432", "1", 48000));
    test::writeBytes(gone, test::v2Fraction("440", "1", 48000));
    for (const std::string& path : {kept, gone}) {
        openFileAction(app, path);
        settleJobs(app);
    }
    ASSERT_EQ(app.recentFiles, (std::vector<std::string>{gone, kept}));
    std::filesystem::remove(gone);
    openRecentFile(app, gone);
    settleJobs(app);
    EXPECT_EQ(app.statusLog, "File non più presente, tolto da File recenti: " + gone);
    EXPECT_EQ(app.recentFiles, std::vector<std::string>{kept});
    EXPECT_EQ(app.frequencyText, "440.0");  // what played still plays

    // A file still there but no longer readable as what it was stays in the list.
    test::writeBytes(kept, {'x'});
    openRecentFile(app, kept);
    settleJobs(app);
    EXPECT_EQ(app.statusLog, "Formato .onto non valido.");
    EXPECT_EQ(app.recentFiles, std::vector<std::string>{kept});
}

// The panel's button: disabled while the list is empty, a list of the paths once pressed,
// and a pick opens the file or drops it.
TEST(RecentFilesPanel, PickOpensOrDropsTheFile) {
    test::ScratchDir dir;
    const std::string kept = dir.file("resta.onto");
    const std::string gone = dir.file("sparita##2.onto");  // "##" would cut an ImGui label
    test::writeBytes(kept, test::v2Fraction("432", "1", 48000));
    PanelHarness panel;
    ASSERT_NE(panel.find("File recenti"), nullptr);
    EXPECT_TRUE(panel.click("File recenti"));
    EXPECT_EQ(panel.find(kept), nullptr);  // disabled: nothing opens
    panel.app->recentFiles = {gone, kept};

    ASSERT_TRUE(panel.click("File recenti"));
    panel.frame();
    ASSERT_NE(panel.find(kept), nullptr);
    ASSERT_TRUE(panel.click(gone));
    EXPECT_EQ(panel.app->statusLog, "File non più presente, tolto da File recenti: " + gone);
    EXPECT_EQ(panel.app->recentFiles, std::vector<std::string>{kept});

    ASSERT_TRUE(panel.click("File recenti"));
    panel.frame();
    ASSERT_TRUE(panel.click(kept));
    settleJobs(*panel.app);
    EXPECT_EQ(panel.app->statusLog, "File .onto caricato: " + kept);
    EXPECT_EQ(panel.app->frequencyText, "432.0");
}

TEST_F(OpenFileTest, AScaleOpensInTheScaleViewAndItsKeysLockExactly) {
    const std::string scl = dir.writeText("just12.scl", "! just12.scl\n\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n");
    const std::string kbm = dir.writeText("la440.kbm", "12\n0\n127\n60\n69\n440\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    openFileAction(app, scl);
    ASSERT_TRUE(app.shownScale) << app.statusLog;
    EXPECT_EQ(app.scopeView, ScopeView::Scale);
    EXPECT_EQ(scaleTrailText(app), "Scala: just12.scl · 12 note · periodo 2/1");
    EXPECT_EQ(app.recentFiles.front(), scl);
    openFileAction(app, kbm);
    ASSERT_TRUE(app.shownScale->map);

    // Key 67 is 3/2 above 264 Hz: exactly 396, locked as the direct lock locks.
    lockScaleKey(app, 67);
    EXPECT_EQ(app.numeratorText, "396");
    EXPECT_EQ(app.denominatorText, "1");
    EXPECT_EQ(app.statusLog, "Tasto 67 (3/2) agganciato: frazione esatta.");
    {
        const SoundState::Locked s = app.sound.lock();
        EXPECT_EQ(s->generator.mode, GeneratorMode::Fraction);
    }
    // A live reading near Sol names that degree, its cents to what its uncertainty allows.
    app.listenFine.status = FineStatus::Measured;
    app.listenFine.frequency = 396.0622217787354573;  // 396 Hz and 0.272 cent
    app.listenFine.uncertainty = 0.00002;
    EXPECT_EQ(scaleListenText(app), "Ascolto: grado 7 (3/2) +0.272000 cent");
    app.listenFine = FineEstimate();
    EXPECT_EQ(scaleListenText(app), "");

    const std::vector<std::string> beats = beatTexts(app);
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[3], "quinta (tasto 74, 3/2 pura): 0 Hz esatti");

    // A faulty file leaves the scale as it was and names its line.
    openFileAction(app, dir.writeText("bad.scl", "x\n3\n3/2\n-3/2\n"));
    EXPECT_EQ(app.statusLog, "bad.scl: Riga 4: rapporto non positivo: -3/2");
    EXPECT_EQ(app.shownScale->name, "just12.scl");

    // The settings keep the scale and its map, and bring them back.
    const Settings kept = takeSettings(app);
    EXPECT_EQ(kept.scale, scl);
    EXPECT_EQ(kept.keyboardMap, kbm);
    AppState fresh;
    applySettings(fresh, kept);
    ASSERT_TRUE(fresh.shownScale);
    EXPECT_EQ(fresh.shownScale->summary, app.shownScale->summary);
    EXPECT_TRUE(fresh.shownScale->map);
}

TEST_F(OpenFileTest, ABuiltInTemperamentFollowsLa4) {
    selectTemperament(app, 0);
    ASSERT_TRUE(app.shownScale);
    EXPECT_EQ(app.shownScale->keys[69].frequency.value.toDecimalString(10), "440.0");
    // Text still being typed in "La4 (Hz)" tunes nothing; the formula once applied does.
    app.referenceFormula = "4";
    retuneShownScale(app);
    EXPECT_EQ(app.shownScale->keys[69].frequency.value.toDecimalString(10), "440.0");
    app.referenceFormula = "432";
    applyReferenceFormula(app);
    retuneShownScale(app);
    EXPECT_EQ(app.shownScale->keys[69].frequency.value.toDecimalString(10), "432.0");
    EXPECT_EQ(takeSettings(app).scale, "Equabile 12");
}

}  // namespace
}  // namespace veltrano
