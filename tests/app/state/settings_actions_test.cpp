// SPDX-License-Identifier: GPL-3.0-or-later
// The settings as the tool uses them: taken from and given to the state, held within the
// panel's bounds, "Ripristina predefiniti", and the keeper with explicit times.
#include "app/state/settings_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <cstdio>
#include <string>
#include <type_traits>

#include "app/state/audio_file_actions.h"
#include "app/state/listen_actions.h"
#include "persist/onto_test_util.h"

namespace veltrano {
namespace {

using Clock = SettingsKeeper::Clock;
using std::chrono::milliseconds;

// Every kept value away from its factory value, through the state as the panel sets it.
void changeEverything(AppState& app) {
    // The formula holds a line break; StateGoesIntoSettingsAndBack checks that it comes back with
    // the break after takeSettings and applySettings.
    app.setFormula("e * 160\n+ 1");
    app.sampleRateSetting = 44100;
    app.scopeZoom = 300;
    app.radarCycles = 120;
    app.showRadarTable = true;
    app.exportSeconds = 2.5f;
    app.exportLoop = true;
    // A formula, not a number: after applySettings the state holds it evaluated, so referenceHz
    // becomes 432.5.
    app.referenceFormula = "432 + 1/2";
    app.listenSeconds = 2.5f;
    app.scopeView = ScopeView::Strobe;
    app.spectrumZoom = true;
    // The device names, the folders, the recent files and the card clock record below are what
    // restoreDefaultSettings leaves in place, as
    // RestoringDefaultsResetsThePanelAndKeepsFilesFoldersAndDevices checks.
    app.outputDeviceName = "Uscita USB";
    app.inputDeviceName = "Microfono";
    app.ontoFolder = "/onde";
    app.audioFolder = "/suoni";
    app.sequenceFolder = "/sequenze";
    app.recentFiles = {"/onde/a.onto", "/suoni/b.wav"};
    app.calibrationSeconds = 30;
    app.clockCorrection = true;
    // One record whose third field is the ratioPpm that placeText prints; its output and input
    // names match the devices set above.
    app.cardClocks = {{"Uscita USB", "Microfono", 50.04, 0.17, -12.5, 3.9, 10.0, "2026-12-14 04:50"}};
    // The Locked value lives to the end of the function, so one lock covers every write to the
    // shared sound state below.
    const SoundState::Locked s = app.sound.lock();
    s->visualSpeed = 7;
    s->output.volume = 0.8f;
    s->output.fades = false;
    s->generator.gainFundamental = 0.5f;
    s->generator.gainOctave = 0.25f;
    s->generator.gainFifth = 0.125f;
    s->generator.gainPhi = 0.75f;
    s->generator.binauralDeltaHz = 4.5f;
}

// A file as people's files hold it, every key away from its factory value and inside the
// panel's bounds. Read, given to a fresh state, taken back and written, it must come out line
// for line: a key the table forgets to read, give, take or write loses its line.
const std::string kEveryKeyFile = R"(veltrano-impostazioni = 1
formula = "e * 160 + 1"
clock_sr_hz = 44100
velocita_visiva = 7
zoom_asse = 300
volume_puntina = 0.8
dissolvenza_anti_click = 0
peso_fondamentale = 0.5
peso_ottava = 0.25
peso_quinta = 0.125
peso_phi = 0.75
delta_binaurale_hz = 4.5
cicli_radar = 120
tabella_radar = 1
durata_esportazione_s = 2.5
ciclo_esatto = 1
la4_hz = "432 + 1/2"
finestra_ascolto_s = 2.5
durata_calibrazione_s = 30
correggi_clock = 1
vista = 1
zoom_spettro = 1
dispositivo_uscita = "Uscita USB"
dispositivo_ingresso = "Microfono"
cartella_onto = "/onde"
cartella_audio = "/suoni"
cartella_sequenze = "/sequenze"
scala = "/scale/just12.scl"
mappa_tastiera = "/scale/la440.kbm"
cartella_scale = "/scale"
finestra_x = 90
finestra_y = 60
finestra_larghezza = 1200
finestra_altezza = 800
file_recente = "/onde/a.onto"
file_recente = "/suoni/b.wav"
clock_scheda = "Uscita USB" "Microfono" 50.04 0.17 -12.5 3.9 10 "2026-12-14 04:50"
)";

// Reads the file, gives it to a fresh state, takes it back and writes it; any key lost or changed
// on the way makes the written text differ from kEveryKeyFile.
TEST(SettingsActions, APeoplesFileComesBackLineForLine) {
    // Keys the file leaves out take their factorySettings values, and at most kMaxRecentFiles
    // recent files are kept.
    const SettingsRead read = parseSettings(kEveryKeyFile, factorySettings(), kMaxRecentFiles);
    ASSERT_FALSE(read.damaged) << read.reason;
    AppState app;
    applySettings(app, read.settings);
    Settings taken = takeSettings(app);
    // takeSettings reads only the state, and the window's four lines are in kEveryKeyFile, so
    // without this copy those lines would be missing from the output.
    taken.window = read.settings.window;  // the window's, not the state's
    const std::string written = formatSettings(taken);
    EXPECT_EQ(written, kEveryKeyFile);
    // Each line differs from what a fresh state writes, or the check above proves nothing.
    const std::string fresh = formatSettings(factorySettings());
    // Walks kEveryKeyFile one line at a time; each piece keeps its '\n' so a search cannot match
    // the start of a longer line in the factory text.
    std::size_t start = 0;
    for (std::size_t end; (end = kEveryKeyFile.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = kEveryKeyFile.substr(start, end - start + 1);
        // The first line is the version mark, which the factory text writes too.
        if (start == 0) continue;  // the mark
        // For example "zoom_asse = 300\n" must not occur in the factory text, or that key could be
        // dropped and the round trip above would still pass.
        EXPECT_EQ(fresh.find(line), std::string::npos) << line;
    }
}

TEST(SettingsActions, StateGoesIntoSettingsAndBack) {
    AppState changed;
    changeEverything(changed);
    const Settings taken = takeSettings(changed);
    // Guards the round trip below: if changeEverything changed nothing it would compare factory
    // text with factory text.
    EXPECT_NE(formatSettings(taken), formatSettings(factorySettings()));

    AppState fresh;
    applySettings(fresh, taken);
    // Compares the written texts rather than each field, so every kept value is covered at once.
    EXPECT_EQ(formatSettings(takeSettings(fresh)), formatSettings(taken));
    EXPECT_EQ(fresh.formula(), "e * 160\n+ 1");
    // La4's formula comes back evaluated.
    EXPECT_EQ(fresh.referenceHz, 432.5);
    EXPECT_EQ(fresh.scopeView, ScopeView::Strobe);
    // The oscilloscope's ring follows the zoom, as the slider rebuilds it.
    EXPECT_EQ(fresh.sound.lock()->generator.scopeRing.size(), 300u);
}

// What the table's place holds, as text to compare and print.
std::string placeText(AppState& app, const KeptSetting& kept) {
    // Turns whatever the table's place points at into text, with one branch for each kind of value
    // a place can hold.
    const auto show = [](auto* value) {
        using Value = std::remove_pointer_t<decltype(value)>;
        std::string text;
        if constexpr (std::is_same_v<Value, std::string>) {
            text = *value;
        } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
            for (const std::string& item : *value) text += item + "|";
        } else if constexpr (std::is_same_v<Value, std::vector<CardClockRecord>>) {
            for (const CardClockRecord& r : *value) {
                // Only the two device names, ratioPpm and the date are compared; the record's
                // other numbers play no part here.
                text += r.outputDevice + "|" + r.inputDevice + "|" + std::to_string(r.ratioPpm) + "|" + r.date + "|";
            }
        } else if constexpr (std::is_same_v<Value, ScopeView>) {
            text = std::to_string(static_cast<int>(*value));
        } else if constexpr (std::is_arithmetic_v<Value>) {
            // std::to_string prints six decimals, so two floats that differ only below that show
            // as the same text.
            text = std::to_string(*value);
        } else {
            // The remaining kind is a character buffer, read up to its first null.
            text = std::string(value->data());
        }
        return text;
    };
    // A place is reached by one of two kinds of function pointer: one that takes the AppState, or
    // one that takes the shared sound state.
    if (const auto* at = std::get_if<StatePlace (*)(AppState&)>(&kept.place)) return std::visit(show, (*at)(app));
    // The pointer leads into the shared sound state, so the lock is taken first and held until the
    // text has been returned.
    const SoundState::Locked sound = app.sound.lock();
    return std::visit(show, std::get<StatePlace (*)(SoundShared&)>(kept.place)(*sound));
}

// Puts a value away from the factory's and inside the bounds at the table's place; `index`
// makes texts differ from line to line, so two lines sharing one place show.
void changePlace(AppState& app, const KeptSetting& kept, int index) {
    // Writes a value of the right kind through the place's pointer, one branch for each kind of
    // value that showText prints.
    const auto change = [&](auto* value) {
        using Value = std::remove_pointer_t<decltype(value)>;
        const std::string text = "/valore " + std::to_string(index);
        // A flag is flipped, so it differs from the factory value whichever way that value is.
        if constexpr (std::is_same_v<Value, bool>) {
            *value = !*value;
        } else if constexpr (std::is_same_v<Value, std::string>) {
            *value = text;
        } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
            *value = {text + ".onto", text + ".wav"};
        } else if constexpr (std::is_same_v<Value, std::vector<CardClockRecord>>) {
            *value = {{text, "", 1.5, 0.25, -2.0, 0.5, 10.0, "2026-12-14 04:50"}};
        } else if constexpr (std::is_same_v<Value, ScopeView>) {
            *value = *value == ScopeView::Spectrum ? ScopeView::Strobe : ScopeView::Spectrum;
        } else if constexpr (std::is_arithmetic_v<Value>) {
            // The bounds' middle, or a step off the factory's value when there are none.
            const Value middle = kept.bounds ? static_cast<Value>((kept.bounds->low + kept.bounds->high) / 2) : *value;
            *value = middle != *value ? middle : static_cast<Value>(middle + 1);
        } else {
            // snprintf cuts "/valore N * 2" to fit the buffer and still ends it with a null, so
            // placeText can read it back.
            std::snprintf(value->data(), value->size(), "%s * 2", text.c_str());
        }
    };
    // The same two ways to reach a place as in placeText; the sound lock is held only while the
    // value is written.
    if (const auto* at = std::get_if<StatePlace (*)(AppState&)>(&kept.place)) {
        std::visit(change, (*at)(app));
    } else {
        const SoundState::Locked sound = app.sound.lock();
        std::visit(change, std::get<StatePlace (*)(SoundShared&)>(kept.place)(*sound));
    }
}

TEST(SettingsActions, EveryTableValueSurvivesTheFile) {
    AppState changed;
    AppState factory;
    int index = 0;
    // Only `changed` is touched; `factory` stays fresh, for comparison. The indexes start at 1.
    for (const KeptSetting& kept : keptSettings()) changePlace(changed, kept, ++index);

    // The changed state goes out as text and comes back through parseSettings and applySettings,
    // as a new run would read it.
    const std::string text = formatSettings(takeSettings(changed));
    const SettingsRead read = parseSettings(text, factorySettings(), kMaxRecentFiles);
    ASSERT_FALSE(read.damaged) << read.reason;
    AppState next;
    applySettings(next, read.settings);
    index = 0;
    for (const KeptSetting& kept : keptSettings()) {
        SCOPED_TRACE("riga " + std::to_string(++index) + " della tabella");
        // The change must have taken; otherwise the check on the next line would pass with no
        // value kept.
        EXPECT_NE(placeText(changed, kept), placeText(factory, kept));
        // On failure the whole written file is printed, to show which key is missing or wrong.
        EXPECT_EQ(placeText(next, kept), placeText(changed, kept)) << text;
    }
}

TEST(SettingsActions, ValuesAreHeldWithinThePanelsBounds) {
    const struct {
        const char* line;
        // Every field is read as a double, so ints, floats and the view's enum can share one table
        // of cases.
        std::function<double(AppState&)> value;
        double expected;
    } cases[] = {
        {"clock_sr_hz = 0", [](AppState& a) { return a.sampleRateSetting; }, kMinSampleRate},
        {"clock_sr_hz = 2000000000", [](AppState& a) { return a.sampleRateSetting; }, kMaxSampleRate},
        {"velocita_visiva = -5", [](AppState& a) { return a.sound.lock()->visualSpeed; }, kMinVisualSpeed},
        {"velocita_visiva = 151", [](AppState& a) { return a.sound.lock()->visualSpeed; }, kMaxVisualSpeed},
        {"zoom_asse = 1", [](AppState& a) { return a.scopeZoom; }, kMinScopeZoom},
        {"vista = 7", [](AppState& a) { return static_cast<double>(a.scopeView); }, 3.0},
        {"vista = -1", [](AppState& a) { return static_cast<double>(a.scopeView); }, 0.0},
        {"zoom_asse = 99999", [](AppState& a) { return a.scopeZoom; }, kMaxScopeZoom},
        {"cicli_radar = 9", [](AppState& a) { return a.radarCycles; }, kMinRadarCycles},
        {"cicli_radar = 501", [](AppState& a) { return a.radarCycles; }, kMaxRadarCycles},
        {"volume_puntina = 3.5", [](AppState& a) { return a.sound.lock()->output.volume; }, 1.0},
        {"volume_puntina = -0.1", [](AppState& a) { return a.sound.lock()->output.volume; }, 0.0},
        {"peso_fondamentale = 2", [](AppState& a) { return a.sound.lock()->generator.gainFundamental; }, 1.0},
        {"peso_ottava = -1", [](AppState& a) { return a.sound.lock()->generator.gainOctave; }, 0.0},
        {"peso_quinta = 1e30", [](AppState& a) { return a.sound.lock()->generator.gainFifth; }, 1.0},
        {"peso_phi = -1e-30", [](AppState& a) { return a.sound.lock()->generator.gainPhi; }, 0.0},
        {"durata_esportazione_s = -4", [](AppState& a) { return a.exportSeconds; }, 0.0},
        {"durata_esportazione_s = 1e9", [](AppState& a) { return a.exportSeconds; }, kMaxExportSeconds},
        {"finestra_ascolto_s = 0", [](AppState& a) { return a.listenSeconds; }, kMinListenSeconds},
        {"finestra_ascolto_s = 60", [](AppState& a) { return a.listenSeconds; }, kMaxListenSeconds},
        {"la4_hz = \"0\"", [](AppState& a) { return a.referenceHz; }, kDefaultReferencePitch},
        {"la4_hz = \"2 * 216\"", [](AppState& a) { return a.referenceHz; }, 432.0},
    };
    // Each case is a file with only the mark and one key, so every other value is a factory value
    // and cannot affect the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const SettingsRead read =
            parseSettings(std::string("veltrano-impostazioni = 1\n") + c.line + "\n", factorySettings(), kMaxRecentFiles);
        ASSERT_FALSE(read.damaged) << read.reason;
        AppState app;
        applySettings(app, read.settings);
        // An exact match: an out-of-range value is set to the bound itself. For example "vista =
        // 7" becomes 3, and "la4_hz = \"0\"" falls back to kDefaultReferencePitch.
        EXPECT_EQ(c.value(app), c.expected);
    }

    // These lengths are cut by applySettings itself, not by the parser: 3 recent files past
    // kMaxRecentFiles leave exactly kMaxRecentFiles.
    Settings longOnes = factorySettings();
    longOnes.formula.assign(kMaxFormulaLength + 50, '1');
    longOnes.recentFiles.assign(kMaxRecentFiles + 3, "/a.onto");
    AppState app;
    applySettings(app, longOnes);
    EXPECT_EQ(app.formula().size(), kMaxFormulaLength);
    EXPECT_EQ(app.recentFiles.size(), kMaxRecentFiles);
}

TEST(SettingsActions, RestoringDefaultsResetsThePanelAndKeepsFilesFoldersAndDevices) {
    AppState app;
    changeEverything(app);
    // Every value was moved away from the factory first, so the check below shows which values the
    // restore replaced and which it kept.
    restoreDefaultSettings(app);
    EXPECT_EQ(app.statusLog, kDefaultsRestoredStatus);

    Settings expected = factorySettings();
    expected.recentFiles = {"/onde/a.onto", "/suoni/b.wav"};
    expected.ontoFolder = "/onde";
    expected.audioFolder = "/suoni";
    expected.sequenceFolder = "/sequenze";
    // Taken from the state after the restore and then required to hold one entry, so the record is
    // shown to have survived without comparing each of its fields.
    expected.cardClocks = takeSettings(app).cardClocks;
    ASSERT_EQ(expected.cardClocks.size(), 1u);
    expected.outputDevice = "Uscita USB";
    expected.inputDevice = "Microfono";
    EXPECT_EQ(formatSettings(takeSettings(app)), formatSettings(expected));
    EXPECT_EQ(app.formula(), "432 * Phi / rad2");
    // changeEverything turned the fades off; the restore turns them back on.
    EXPECT_TRUE(app.sound.lock()->output.fades);
}

// "Annulla ripristino" brings back every value the restore replaced, once; a change made
// after the restore withdraws the offer, so an undo never throws that change away.
TEST(SettingsActions, RestoringDefaultsCanBeUndoneUntilAValueChanges) {
    AppState app;
    changeEverything(app);
    const std::string changed = formatSettings(takeSettings(app));
    // There is nothing to offer before any restore has happened.
    EXPECT_FALSE(defaultsUndoOffered(app));
    restoreDefaultSettings(app);
    ASSERT_TRUE(defaultsUndoOffered(app));
    // One undo brings back the exact text written before the restore, and then withdraws the
    // offer.
    undoDefaultSettings(app);
    EXPECT_EQ(app.statusLog, kDefaultsUndoneStatus);
    EXPECT_EQ(formatSettings(takeSettings(app)), changed);
    EXPECT_FALSE(defaultsUndoOffered(app));

    restoreDefaultSettings(app);
    // A change after the restore withdraws the offer, so the undo that follows does nothing: the
    // formula stays 441 and the status stays the restore's.
    app.setFormula("441");
    EXPECT_FALSE(defaultsUndoOffered(app));
    undoDefaultSettings(app);
    EXPECT_EQ(app.formula(), "441");
    EXPECT_EQ(app.statusLog, kDefaultsRestoredStatus);
}

TEST(SettingsActions, FolderOfAChosenFile) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {{"/a/b/c.onto", "/a/b"}, {"/c.onto", "/"}, {"c.onto", ""}, {"/a/b/", "/a/b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A bare name has an empty folder, a file at the root gives "/", and a trailing slash is
        // dropped.
        EXPECT_EQ(folderOf(c.path), c.folder);
    }
}

TEST(SettingsActions, APlacementOpensOnAMonitorOrNotAtAll) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // A primary with a top bar, a second to its right, a third left of the primary.
    const MonitorArea primary{0, 30, 1920, 1050};
    const MonitorArea right{1920, 0, 1280, 1024};
    const MonitorArea left{-1280, 0, 1280, 1024};
    const std::vector<MonitorArea> one{primary};
    const std::vector<MonitorArea> three{primary, right, left};
    const struct {
        const char* name;
        WindowPlacement last;
        std::vector<MonitorArea> monitors;
        // Tracing the cases: 1500 + 800 passes 1920, so x goes to 1920 - 800 = 1120; a window 920
        // wide on the primary and 80 on the second stays on the primary, at 920.
        std::optional<WindowPlacement> opens;  // nothing: centred by the window
    } cases[] = {
        {"inside one", {100, 50, 1200, 800}, one, WindowPlacement{100, 50, 1200, 800}},
        {"filling the area", {0, 30, 1920, 1050}, one, WindowPlacement{0, 30, 1920, 1050}},
        {"edge past the int range", {2147446784, 40, 40000, 800}, one, std::nullopt},
        {"every number the largest", {kMax, kMax, kMax, kMax}, three, std::nullopt},
        {"far off to the top left", {kMin, kMin, 800, 600}, three, std::nullopt},
        {"off every monitor", {5000, 5000, 800, 600}, three, std::nullopt},
        {"touching the area's edge only", {1920, 100, 800, 600}, one, std::nullopt},
        {"under the top bar", {100, 0, 800, 600}, one, WindowPlacement{100, 30, 800, 600}},
        {"partly past the right edge", {1500, 100, 800, 600}, one, WindowPlacement{1120, 100, 800, 600}},
        {"partly past the bottom left", {-300, 900, 800, 600}, one, WindowPlacement{0, 480, 800, 600}},
        {"wider than its monitor", {0, 30, 2000, 600}, one, std::nullopt},
        {"below the minimum size", {10, 40, 719, 600}, one, std::nullopt},
        {"inside the second monitor", {2000, 100, 1000, 700}, three, WindowPlacement{2000, 100, 1000, 700}},
        {"inside the one left of the primary", {-1200, 50, 1000, 700}, three, WindowPlacement{-1200, 50, 1000, 700}},
        {"across two, mostly on the second", {1800, 100, 1000, 700}, three, WindowPlacement{1920, 100, 1000, 700}},
        {"across two, mostly on the first", {1000, 100, 1000, 700}, three, WindowPlacement{920, 100, 1000, 700}},
        {"no monitor reported", {100, 50, 1200, 800}, {}, std::nullopt},
        {"a monitor of no size", {100, 50, 1200, 800}, {MonitorArea{0, 0, 0, 0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 720 is the least width allowed, as the 719-wide case shows; any placement refused gives
        // no value, and the window is centred instead.
        const std::optional<WindowPlacement> opens = placementOnMonitors(c.last, c.monitors, 720, 480);
        // Asserted first, so the fields are read only when a value is there.
        ASSERT_EQ(opens.has_value(), c.opens.has_value());
        if (!opens) continue;
        EXPECT_EQ(opens->x, c.opens->x);
        EXPECT_EQ(opens->y, c.opens->y);
        EXPECT_EQ(opens->width, c.opens->width);
        EXPECT_EQ(opens->height, c.opens->height);
    }
}

class SettingsKeeperTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    // The folders above the file do not exist yet; the keeper must create them when it first
    // writes the file.
    std::string path = dir.file("config/veltrano/impostazioni.conf");
    AppState app;
    SettingsKeeper keeper;
    // An hour after the clock's epoch, so each time passed to tick is well after a
    // default-constructed time point.
    const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

    void SetUp() override { keeper.path = path; }

    bool fileExists() const { return std::filesystem::exists(path); }
    std::string fileText() const {
        const test::Bytes bytes = test::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    void writeText(const std::string& text) {
        // Makes the folders first, since the fixture's path starts out with none.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::writeBytes(path, test::Bytes(text.begin(), text.end()));
    }
    // A run that starts with `text` in the file.
    void startWith(const std::string& text) {
        writeText(text);
        keeper.load(app);
    }
    // What a new run would read from the file.
    std::string formulaOnNextRun() const {
        // A fresh state and keeper on the same path, so the answer comes only from what is on
        // disk.
        AppState next;
        SettingsKeeper again;
        again.path = path;
        again.load(next);
        return next.formula();
    }
    // Frames 16 ms apart from `from`, through `until`.
    void frames(Clock::time_point from, Clock::time_point until) {
        // Includes `until` when a step lands on it: from t0 to t0 + 1 s this gives 63 ticks, from
        // 0 ms to 992 ms.
        for (Clock::time_point t = from; t <= until; t += milliseconds(16)) keeper.tick(app, t);
    }
};

TEST_F(SettingsKeeperTest, MissingFileGivesTheDefaultsSilentlyAndIsNotCreatedUntilAChange) {
    keeper.load(app);
    EXPECT_EQ(app.statusLog, kStartupStatus);
    EXPECT_EQ(formatSettings(takeSettings(app)), formatSettings(factorySettings()));
    // Where the window first shows is no change of the user's.
    keeper.window = WindowPlacement{80, 40, 1440, 920};
    frames(t0, t0 + std::chrono::seconds(3));
    EXPECT_FALSE(fileExists());

    // A change is written in its own time, never later than a second after it.
    app.setFormula("Pi * 100");
    // The first tick after a change does not write; the next second of frames must.
    keeper.tick(app, t0 + std::chrono::seconds(4));
    EXPECT_FALSE(fileExists()) << "written at once, not after the short wait";
    frames(t0 + std::chrono::seconds(4), t0 + std::chrono::seconds(5));
    ASSERT_TRUE(fileExists());
    EXPECT_EQ(formulaOnNextRun(), "Pi * 100");
}

TEST_F(SettingsKeeperTest, ValuesChangingEveryFrameAreStillWrittenWithinASecond) {
    keeper.load(app);
    // 63 frames 16 ms apart, with the volume different on each one; the keeper must write within
    // that time even though no value holds still.
    for (int frame = 0; frame <= 62; ++frame) {  // a slider dragged for a second
        app.sound.lock()->output.volume = 0.01f * static_cast<float>(frame);
        keeper.tick(app, t0 + milliseconds(16 * frame));
    }
    ASSERT_TRUE(fileExists());
    const SettingsFileRead read = readSettingsFile(path, factorySettings(), kMaxRecentFiles);
    // Frame 0 sets the volume to 0, so a value above 0 shows that the file holds a value set
    // during the drag.
    EXPECT_GT(read.read.settings.volume, 0.0f);
}

TEST_F(SettingsKeeperTest, ClosingWritesAChangeNotYetWritten) {
    keeper.load(app);
    app.sound.lock()->output.fades = false;
    // One tick so soon after the change is too early to write.
    keeper.tick(app, t0);
    EXPECT_FALSE(fileExists());
    // Closing writes the pending change at once, with no further ticks.
    keeper.close(app);
    ASSERT_TRUE(fileExists());
    AppState next;
    SettingsKeeper again;
    again.path = path;
    again.load(next);
    EXPECT_FALSE(next.sound.lock()->output.fades);
}

TEST_F(SettingsKeeperTest, AFileReadIsNotRewrittenWithoutAChange) {
    // A hand-written comment and a zoom past its bound: the state holds kMaxScopeZoom, but that
    // clamping does not count as a change.
    const std::string text = "veltrano-impostazioni = 1\n# scritto a mano\nformula = \"432\"\nzoom_asse = 9999\n"
                             "finestra_x = 5\nfinestra_y = 6\nfinestra_larghezza = 800\nfinestra_altezza = 600\n";
    writeText(text);
    keeper.load(app);
    EXPECT_EQ(app.formula(), "432");
    EXPECT_EQ(app.scopeZoom, kMaxScopeZoom);
    ASSERT_TRUE(keeper.window.has_value());
    EXPECT_EQ(keeper.window->width, 800);
    frames(t0, t0 + std::chrono::seconds(2));
    keeper.close(app);
    // Byte for byte as written, comment and 9999 included, after frames and a close.
    EXPECT_EQ(fileText(), text);

    // The window moved: that is kept too.
    keeper.window->x = 40;
    frames(t0 + std::chrono::seconds(3), t0 + std::chrono::seconds(4));
    const SettingsFileRead read = readSettingsFile(path, factorySettings(), kMaxRecentFiles);
    ASSERT_TRUE(read.read.settings.window.has_value());
    EXPECT_EQ(read.read.settings.window->x, 40);
}

TEST_F(SettingsKeeperTest, ADamagedFileIsCopiedSaidOnceAndKeptUntilTheUserChangesSomething) {
    const std::string damaged = "veltrano-impostazioni = 1\nformula = \"432\nzoom_asse = 300\n"
                                "file_recente = \"/onde/cara.onto\"\n";
    startWith(damaged);
    // Nothing from the damaged file is used, not even the valid lines that follow the bad one.
    EXPECT_EQ(formatSettings(takeSettings(app)), formatSettings(factorySettings()));
    const std::string backup = path + ".bak";
    EXPECT_EQ(app.statusLog, "Impostazioni non leggibili (" + path +
                                 ": valore non valido per formula alla riga 2): uso i valori predefiniti e conservo "
                                 "il file in " + backup + ".");
    ASSERT_TRUE(std::filesystem::exists(backup));
    const test::Bytes kept = test::readBytes(backup);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), damaged);

    // Frames, a window that settles or is moved, closing: the file stays as it was.
    keeper.window = WindowPlacement{10, 20, 1440, 920};
    frames(t0, t0 + std::chrono::seconds(2));
    keeper.window = WindowPlacement{30, 40, 1000, 700};
    frames(t0 + std::chrono::seconds(2), t0 + std::chrono::seconds(4));
    keeper.close(app);
    EXPECT_EQ(fileText(), damaged);

    // A change by the user replaces it with a good file, the window included; the copy stays.
    app.radarCycles = 200;
    frames(t0 + std::chrono::seconds(5), t0 + std::chrono::seconds(6));
    const SettingsFileRead read = readSettingsFile(path, factorySettings(), kMaxRecentFiles);
    ASSERT_EQ(read.state, SettingsFileState::Read) << read.read.reason;
    EXPECT_EQ(read.read.settings.radarCycles, 200);
    ASSERT_TRUE(read.read.settings.window.has_value());
    EXPECT_EQ(read.read.settings.window->x, 30);
    EXPECT_EQ(test::readBytes(backup), kept);
}

TEST_F(SettingsKeeperTest, ADamagedFileThatCannotBeCopiedIsNeverRewritten) {
    const std::string damaged = "veltrano-impostazioni = 1\nzoom_asse = molto\n";
    writeText(damaged);
    // A folder at the copy's path makes the copy fail; then the damaged file is never overwritten,
    // even after a user change and a close.
    std::filesystem::create_directories(path + ".bak");  // the copy's place is taken
    keeper.load(app);
    EXPECT_EQ(app.statusLog, "Impostazioni non leggibili (" + path +
                                 ": valore non valido per zoom_asse alla riga 2): uso i valori predefiniti e lascio "
                                 "il file com'è (copia in " + path + ".bak non riuscita).");
    app.radarCycles = 200;
    frames(t0, t0 + std::chrono::seconds(2));
    keeper.close(app);
    EXPECT_EQ(fileText(), damaged);
}

TEST_F(SettingsKeeperTest, ANewerVersionsKeysAndCommentsOutliveARewrite) {
    // Version 2 with keys this reader does not know and a comment: the values it knows are read,
    // and no damage is reported.
    const std::string newer = "veltrano-impostazioni = 2\n# scritto a mano\nformula = \"432\"\n"
                              "tema = \"scuro\"\nfile_recente = \"/a.onto\"\nscala_preferita = 12 \"tet\"\n";
    startWith(newer);
    EXPECT_EQ(app.formula(), "432");
    EXPECT_EQ(app.statusLog, kStartupStatus);

    app.setFormula("Pi * 100");
    frames(t0, t0 + std::chrono::seconds(1));
    const std::string text = fileText();
    // rfind from 0 tests the prefix: the mark, the comment, the unknown keys and their order
    // survive, and only the formula line is replaced in place.
    EXPECT_EQ(text.rfind("veltrano-impostazioni = 2\n# scritto a mano\nformula = \"Pi * 100\"\ntema = \"scuro\"\n"
                         "file_recente = \"/a.onto\"\nscala_preferita = 12 \"tet\"\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(formulaOnNextRun(), "Pi * 100");

    // A second change keeps them too.
    app.radarCycles = 200;
    frames(t0 + std::chrono::seconds(2), t0 + std::chrono::seconds(3));
    EXPECT_NE(fileText().find("tema = \"scuro\"\n"), std::string::npos) << fileText();
    EXPECT_NE(fileText().find("cicli_radar = 200\n"), std::string::npos) << fileText();
}

TEST_F(SettingsKeeperTest, AFileThatCannotBeWrittenIsSaidOnce) {
    // The folder's place is taken by a file.
    test::writeBytes(dir.file("config"), {'x'});
    keeper.load(app);
    app.setFormula("432");
    frames(t0, t0 + std::chrono::seconds(1));
    EXPECT_EQ(app.statusLog, "Impostazioni non salvate in " + path + ".");
    // The status is overwritten, to show that two more seconds of failing writes do not report the
    // failure again.
    app.statusLog = "altro";
    frames(t0 + std::chrono::seconds(1), t0 + std::chrono::seconds(3));
    EXPECT_EQ(app.statusLog, "altro");
}

TEST_F(SettingsKeeperTest, NoPathKeepsNothing) {
    // With an empty path nothing is read or written: the folder stays empty and the status is
    // untouched.
    keeper.path.clear();
    keeper.load(app);
    app.setFormula("432");
    frames(t0, t0 + std::chrono::seconds(2));
    keeper.close(app);
    EXPECT_EQ(dir.entryCount(), 0u);
    EXPECT_EQ(app.statusLog, kStartupStatus);
}

}  // namespace
}  // namespace veltrano
