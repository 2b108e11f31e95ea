// "SALVA .ONTO" and "CARICA .ONTO" with a fixed path in place of the chooser.
#include "app/persist_actions.h"

#include <gtest/gtest.h>

#include "persist/onto_test_util.h"

namespace veltrano {
namespace {

class PersistActionsTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    AppState app;

    // Builds a chooser that always gives path. An empty optional stands for a cancelled dialog.
    static PathChooser returns(std::optional<std::string> path) {
        return [path] { return path; };
    }
};

TEST_F(PersistActionsTest, CancelOrEmptyPathDoesNothing) {
    // The generator is locked so that saving would have something to write: only the choice can
    // stop it.
    app.generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    for (const auto& choice : {std::optional<std::string>(), std::optional<std::string>("")}) {
        saveOntoAction(app, returns(choice));
        loadOntoAction(app, returns(choice));
        EXPECT_EQ(app.statusLog, kStartupStatus);
        EXPECT_EQ(app.numeratorText, "");
    }
    // Neither a cancel nor an empty path may create a file.
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(PersistActionsTest, SaveReportsSuccessWithThePath) {
    const std::string path = dir.file("onda_ontologica.onto");
    app.generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    saveOntoAction(app, returns(path));
    EXPECT_EQ(app.statusLog, "File .onto salvato: " + path);
    // The bytes on disk must equal the v2 fraction layout for 432/1 at 48000.
    EXPECT_EQ(test::readBytes(path), test::v2Fraction("432", "1", 48000));
}

TEST_F(PersistActionsTest, SavingAnIdleGeneratorFailsAndCreatesNothing) {
    // An idle generator has nothing to save, so the save reports an error instead of writing an
    // empty file.
    saveOntoAction(app, returns(dir.file("idle.onto")));
    EXPECT_EQ(app.statusLog, "Errore salvataggio file .onto.");
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(PersistActionsTest, LoadFillsThePanelAndTheRateSetting) {
    struct Case {
        std::uint64_t fileRate;
        // The rate that reaches the setting: 2^32 + 96000 keeps 96000, and a file rate of 0 gives
        // 1.
        std::int32_t setting;  // the low 32 bits of the generator's rate
    };
    for (const Case& c : {Case{44100, 44100}, Case{(1ULL << 32) + 96000, 96000}, Case{0, 1}}) {
        SCOPED_TRACE(c.fileRate);
        const std::string path = dir.file("in.onto");
        test::writeBytes(path, test::v2Fraction("864", "2", c.fileRate));
        // The scope ring is expected to be resized to scopeZoom when a file loads.
        app.scopeZoom = 600;
        loadOntoAction(app, returns(path));
        EXPECT_EQ(app.statusLog, "File .onto caricato: " + path);
        EXPECT_EQ(app.sampleRateSetting, c.setting);
        EXPECT_EQ(app.numeratorText, "864");
        EXPECT_EQ(app.denominatorText, "2");
        // 864/2 is shown reduced in value as 432.0.
        EXPECT_EQ(app.frequencyText, "432.0");
        EXPECT_EQ(app.generator.scopeRing.size(), 600u);
    }
}

TEST_F(PersistActionsTest, FailedLoadKeepsEverything) {
    const std::string path = dir.file("bad.onto");
    // An unknown header must be refused before anything in the app changes.
    test::writeBytes(path, {'V', 'T', '_', 'O', 'N', 'T', 'O', '3'});
    app.generator = test::lockedGenerator();
    app.numeratorText = "7";
    app.sampleRateSetting = 22050;
    loadOntoAction(app, returns(path));
    EXPECT_EQ(app.statusLog, "Formato .onto non valido.");
    EXPECT_EQ(app.numeratorText, "7");
    EXPECT_EQ(app.sampleRateSetting, 22050);
    // The whole generator, not just the panel texts, must be left as it was.
    test::expectSameGenerator(app.generator, test::lockedGenerator());
}

TEST_F(PersistActionsTest, SavedTraceLoadsBack) {
    app.generator.loadTrace({0.5f, -0.5f, 0.25f}, 16000);
    const std::string path = dir.file("trace.onto");
    saveOntoAction(app, returns(path));
    // The generator is reset first, so the trace can come back only from the file.
    app.generator = GeneratorState();
    loadOntoAction(app, returns(path));
    EXPECT_EQ(app.statusLog, "File .onto caricato: " + path);
    EXPECT_EQ(app.generator.trace, (std::vector<float>{0.5f, -0.5f, 0.25f}));
    EXPECT_EQ(app.sampleRateSetting, 16000);
    // A loaded trace has no fraction, so the numerator field names it with its sample count.
    EXPECT_EQ(app.numeratorText, "TRACCIA PUNTINA REALE (3 campioni)");
}

}  // namespace
}  // namespace veltrano
