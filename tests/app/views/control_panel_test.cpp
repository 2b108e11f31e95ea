// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel on a bare ImGui context (no window, no renderer): the mouse is placed
// on widgets found by label in the frame's trail, as a user's click would.
#include "app/views/control_panel.h"
#include "audio/sound_pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/state/lock_actions.h"
#include "support/panel_harness.h"

namespace veltrano {
namespace {

struct Panel : testing::Test, PanelHarness {
    void click(const std::string& name, float fx = 0.5f, const std::function<void()>& beforeRelease = {}) {
        ASSERT_TRUE(PanelHarness::click(name, fx, beforeRelease)) << name;
    }
};

TEST_F(Panel, PresetsOnlyWriteTheFormula) {
    const char* presets[][2] = {
        {"432 Hz", "432"},
        {"Pi * 100", "Pi * 100"},
        {"432 * Phi / rad2", "432 * Phi / rad2"},
        {"Eulero * 160", "e * 160"},
        {"Zeta(3) * 360", "zeta(3) * 360"},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p[0]);
        click(p[0]);
        EXPECT_EQ(app->formula(), p[1]);
        EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Idle);
        EXPECT_EQ(app->statusLog, kStartupStatus);
    }
}

TEST_F(Panel, SampleRateIsHeldBeforeTheLockOfTheSameFrameUsesIt) {
    const std::int32_t typed[][2] = {{0, 1}, {500000, 384000}, {-7, 1}, {44100, 44100}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t[0]);
        click("1. AGGANCIO DIRETTO FORMULA", 0.5f, [&] { app->sampleRateSetting = t[0]; });
        EXPECT_EQ(app->sampleRateSetting, t[1]);
        EXPECT_EQ(app->sound.lock()->generator.sampleRate, static_cast<std::uint64_t>(t[1]));
    }
}

TEST_F(Panel, TypedSettingsAreHeldWithinTheirRanges) {
    struct Case {
        std::int32_t AppState::*field;
        std::int32_t typed;
        std::int32_t held;
    };
    const Case cases[] = {
        {&AppState::radarCycles, 5, 10},     {&AppState::radarCycles, 1000, 500},
        {&AppState::scopeZoom, 10, 150},     {&AppState::scopeZoom, 1000000, 3000},
        {&AppState::scopeZoom, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        (*app).*c.field = c.typed;
        frame();
        EXPECT_EQ((*app).*c.field, c.held);
    }
    // "Vel. Visiva" lives in the sound state, which the sound thread reads.
    for (const auto& [typed, held] : {std::pair{0, 1}, std::pair{100000, 150}}) {
        SCOPED_TRACE(typed);
        app->sound.lock()->visualSpeed = typed;
        frame();
        EXPECT_EQ(app->sound.lock()->visualSpeed, held);
    }
}

// Ctrl+click lets the user type a volume; the slider's 0..1 holds typed values too.
TEST_F(Panel, TypedVolumeIsHeldToTheSlidersRange) {
    const std::pair<const char*, float> cases[] = {{"1.5", 1.0f}, {"-2", 0.0f}, {"0.25", 0.25f}, {"1e9", 1.0f}};
    for (const auto& [typed, held] : cases) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(typeInto("Vol. Puntina", typed));
        EXPECT_EQ(app->sound.lock()->output.volume, held);
    }
}

// ImGui reads a typed "1e39" as an infinite float and "*1e39" as the value held times
// that (NaN over 0): no field may keep either, or the sound and the export get NaN.
TEST_F(Panel, TypedValuesThatAreNotFiniteLeaveTheFieldAsItWas) {
    using Field = float& (*)(AppState&);
    struct Case {
        const char* label;
        Field field;
        bool clamps;  // the volume's slider holds a typed value to 0..1, infinities included
    };
    const Case fields[] = {
        {"1x Fond.", [](AppState& a) -> float& { return a.sound.lock()->generator.gainFundamental; }, false},
        {"2x Ottava", [](AppState& a) -> float& { return a.sound.lock()->generator.gainOctave; }, false},
        {"1.5x Quinta", [](AppState& a) -> float& { return a.sound.lock()->generator.gainFifth; }, false},
        {"Phi Aurea", [](AppState& a) -> float& { return a.sound.lock()->generator.gainPhi; }, false},
        {"Delta Binaurale / Asse B (Hz)", [](AppState& a) -> float& { return a.sound.lock()->generator.binauralDeltaHz; },
         false},
        {"Durata (s)", [](AppState& a) -> float& { return a.exportSeconds; }, false},
        {"Vol. Puntina", [](AppState& a) -> float& { return a.sound.lock()->output.volume; }, true},
    };
    struct Typing {
        float before;
        const char* typed;
        float after;
        float clampedAfter;
    };
    const Typing typings[] = {
        {0.0f, "*1e39", 0.0f, 0.0f}, {0.5f, "1e39", 0.5f, 1.0f}, {0.5f, "-1e39", 0.5f, 0.0f}, {0.5f, "0.25", 0.25f, 0.25f}};
    for (const Case& c : fields) {
        for (const Typing& t : typings) {
            SCOPED_TRACE(std::string(c.label) + " <- " + t.typed);
            c.field(*app) = t.before;
            frame();
            ASSERT_TRUE(typeInto(c.label, t.typed, 0.1f));
            EXPECT_EQ(c.field(*app), c.clamps ? t.clampedAfter : t.after);
        }
    }
}

// A long table scrolled to its end still shows the column names above the rows.
TEST_F(Panel, RadarTableKeepsItsHeaderWhileTheRowsScroll) {
    app->showRadarTable = true;
    for (int i = 1; i <= 200; ++i) {
        RadarStep step;
        step.cycle = i;
        step.numeratorText = "riga-" + std::to_string(i);
        app->radarTable.push_back(step);
    }
    frame();
    const TrailEntry* table = find("TabellaRadar");
    ASSERT_NE(table, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((table->min.x + table->max.x) * 0.5f, table->max.y - 20.0f);
    frame();
    for (int i = 0; i < 10; ++i) {
        io.MouseWheel = -20.0f;
        frame();
    }
    const std::string text = frameText();
    EXPECT_EQ(text.find("riga-1\n"), std::string::npos) << "the table did not scroll:\n" << text;
    EXPECT_NE(text.find("riga-200"), std::string::npos) << text;
    for (const char* column : {"Ciclo", "Numeratore", "Denominatore", "Rapporto (Hz)", "Scarto Residuo"}) {
        EXPECT_NE(text.find(column), std::string::npos) << column << "\n" << text;
    }
}

TEST_F(Panel, ZoomSliderChangeRebuildsTheRing) {
    app->sound.lock()->generator.scopeIndex = 17;
    click("Zoom Asse", 0.0f);
    EXPECT_EQ(app->scopeZoom, 150);
    EXPECT_EQ(app->sound.lock()->generator.scopeRing.size(), 150u);
    EXPECT_EQ(app->sound.lock()->generator.scopeIndex, 0u);
}

TEST_F(Panel, DirectLockActsInsideTheFrameAndOnlyThePumpSteps) {
    app->sound.lock()->visualSpeed = 40;
    click("1. AGGANCIO DIRETTO FORMULA");
    EXPECT_EQ(app->statusLog, kDirectLockStatus);
    EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Fraction);
    // The lock cleared the ring; frames never step the generator, the sound thread's pump does.
    EXPECT_EQ(app->sound.lock()->generator.scopeIndex, 0u);
    frame();
    EXPECT_EQ(app->sound.lock()->generator.scopeIndex, 0u);
    runSoundPump(app->sound, kSilentStepPeriod);
    EXPECT_EQ(app->sound.lock()->generator.scopeIndex, 40u);
}

TEST_F(Panel, ActionRowShowsOneButtonOfEachPair) {
    struct Case {
        bool active;
        bool recording;
        const char* shown[2];
        const char* hidden[2];
    };
    const Case cases[] = {
        {false, false, {"ATTIVA USCITA AUDIO", "[REC] INPUT REALE"}, {"STOP AUDIO", "STOP REC & CATTURA"}},
        {true, true, {"STOP AUDIO", "STOP REC & CATTURA"}, {"ATTIVA USCITA AUDIO", "[REC] INPUT REALE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown[0]);
        app->sound.lock()->output.active = c.active;
        app->sound.lock()->input.recording = c.recording;
        frame();
        for (const char* label : {"1. AGGANCIO DIRETTO FORMULA", "2. AGGANCIO VIA RADAR FORBICE", "SALVA .ONTO",
                                  "CARICA .ONTO", c.shown[0], c.shown[1]}) {
            const TrailEntry* e = find(label);
            ASSERT_NE(e, nullptr) << label;
            EXPECT_EQ(e->max.y - e->min.y, 38.0f) << label;
        }
        for (const char* label : c.hidden) EXPECT_EQ(find(label), nullptr) << label;
    }
    app->sound.lock()->output.active = false;
    app->sound.lock()->input.recording = false;
}

// Widgets that share a row: same top edge, and the next one starts exactly `gap` pixels
// after the previous one ends.
TEST_F(Panel, RowsKeepTheirWidgetsApartByTheirGaps) {
    click("1. AGGANCIO DIRETTO FORMULA");
    app->sound.lock()->generator.loadTrace(std::vector<float>(96000, 0.0f), 48000);
    frame();
    struct Case {
        const char* left;
        const char* right;
        float gap;
    };
    const Case cases[] = {
        {"432 Hz", "Pi * 100", 6},
        {"Pi * 100", "432 * Phi / rad2", 6},
        {"432 * Phi / rad2", "Eulero * 160", 6},
        {"Eulero * 160", "Zeta(3) * 360", 6},
        {"Clock / SR (Hz)", "Vel. Visiva", 14},
        {"Vel. Visiva", "Zoom Asse", 14},
        {"Dispositivo uscita", "Dispositivo ingresso", 14},
        {"1. AGGANCIO DIRETTO FORMULA", "2. AGGANCIO VIA RADAR FORBICE", 10},
        {"2. AGGANCIO VIA RADAR FORBICE", "ATTIVA USCITA AUDIO", 12},
        {"ATTIVA USCITA AUDIO", "[REC] INPUT REALE", 10},
        {"[REC] INPUT REALE", "ASCOLTA", 10},
        {"ASCOLTA", "SALVA .ONTO", 10},
        {"SALVA .ONTO", "CARICA .ONTO", 8},
        {"La4 (Hz)", "415", 6},
        {"415", "432", 6},
        {"443", "-0.1", 10},
        {"-0.1", "+0.1", 4},
        {"+0.1", "Finestra (s)", 14},
        {"Ago", "Striscia cent", 14},
        {"<< INDIETRO (-2s)", "PAUSA ||", 8},
        {"PAUSA ||", "STOP [ ]", 8},
        {"STOP [ ]", "AVANTI (+2s) >>", 8},
        {"AVANTI (+2s) >>", "##scrub", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        const TrailEntry* a = find(c.left);
        const TrailEntry* b = find(c.right);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->min.y, b->min.y);
        EXPECT_EQ(b->min.x - a->max.x, c.gap);
    }
    const std::pair<const char*, ImVec2> sizes[] = {
        {"1. AGGANCIO DIRETTO FORMULA", {235, 38}}, {"2. AGGANCIO VIA RADAR FORBICE", {240, 38}},
        {"ATTIVA USCITA AUDIO", {170, 38}},         {"[REC] INPUT REALE", {150, 38}},
        {"ASCOLTA", {100, 38}},                     {"Striscia cent", {360, 50}},
        {"SALVA .ONTO", {115, 38}},                 {"CARICA .ONTO", {120, 38}},
        {"<< INDIETRO (-2s)", {140, 32}},           {"PAUSA ||", {105, 32}},
        {"STOP [ ]", {95, 32}},                     {"AVANTI (+2s) >>", {140, 32}},
        {"##scrub", {260, ImGui::GetFrameHeight()}},
        {"Ago", {480, 50}},
    };
    for (const auto& [label, size] : sizes) {
        SCOPED_TRACE(label);
        const TrailEntry* e = find(label);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->max.x - e->min.x, size.x);
        EXPECT_EQ(e->max.y - e->min.y, size.y);
    }
}

// "La4 (Hz)" is evaluated when its editing ends, the pitch buttons set it and step it,
// "Finestra (s)" is held to its range; the "Ascolto" line is drawn only while there is a
// reading, in a place of its own: nothing below it moves when it comes or goes.
TEST_F(Panel, ListenRowSetsLa4AndTheWindow) {
    app->referenceFormula.clear();
    ASSERT_TRUE(typeInto("La4 (Hz)", "830/2", 0.2f));
    EXPECT_EQ(app->referenceHz, 415.0);
    EXPECT_EQ(app->statusLog, "La4 di riferimento: 415.00 Hz.");
    const std::pair<const char*, const char*> presses[] = {
        {"432", "432"}, {"443", "443"}, {"+0.1", "443.1"}, {"-0.1", "443"}, {"-0.1", "442.9"},
        {"442", "442"}, {"440", "440"}, {"415", "415"},
    };
    for (const auto& [button, formula] : presses) {
        SCOPED_TRACE(button);
        click(button);
        EXPECT_EQ(app->referenceFormula, formula);
        EXPECT_EQ(app->referenceHz, std::stod(formula));
    }

    const std::pair<const char*, float> typings[] = {{"20", 10.0f}, {"0.1", 0.25f}, {"2.5", 2.5f}, {"1e39", 2.5f}};
    for (const auto& [typed, held] : typings) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(typeInto("Finestra (s)", typed, 0.1f));
        EXPECT_EQ(app->listenSeconds, held);
    }

    EXPECT_EQ(find("Ascolto"), nullptr);
    EXPECT_NE(find("Ago"), nullptr);
    ASSERT_NE(find("LOG SISTEMA"), nullptr);
    const float statusTop = find("LOG SISTEMA")->min.y;
    // Listening with nothing heard yet: the frame starts no reading and keeps the line.
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "listening");
        (recording ? app->sound.lock()->input.recording : app->sound.lock()->input.listening) = true;
        const std::string line = "Ascolto: 440.00021 Hz \u00b1 0.00031 \u00b7 La4 +0.0008 cent";
        app->listenText = line;
        app->listenCents = 0.0008;
        app->listenNote = "La4";
        app->listenCentsText = "+0.0";
        EXPECT_NE(frameText().find(line), std::string::npos);
        EXPECT_NE(find("Ascolto"), nullptr);
        EXPECT_EQ(find("LOG SISTEMA")->min.y, statusTop);
        // Neither: the line goes, and the rows below stay where they were.
        app->sound.lock()->input.recording = false;
        app->sound.lock()->input.listening = false;
        EXPECT_EQ(frameText().find(line), std::string::npos);
        EXPECT_EQ(find("Ascolto"), nullptr);
        EXPECT_EQ(find("LOG SISTEMA")->min.y, statusTop);
    }
}

TEST_F(Panel, StatePanelOnlyWithAFrequencyText) {
    EXPECT_EQ(find("StatoEnte"), nullptr);
    app->frequencyText = "x";
    frame();
    const TrailEntry* e = find("StatoEnte");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->max.y - e->min.y, 82.0f);
    app->frequencyText.clear();
    frame();
    EXPECT_EQ(find("StatoEnte"), nullptr);
}

// While a trace is measured the frequency line waits, with the rough bin on a small line of
// its own inside the panel; the fine figure then takes the line, with its unit after the ±.
TEST_F(Panel, FrequencyLineWaitsForTheFineFigure) {
    app->frequencyText = "Misura in corso...";
    app->roughEstimateText = "Stima DFT grezza (bin da 23.4 Hz): 445 Hz";
    std::string text = frameText();
    EXPECT_NE(text.find("Frequenza / Stato:  Misura in corso..."), std::string::npos) << text;
    EXPECT_EQ(text.find("Misura in corso... Hz"), std::string::npos) << text;
    EXPECT_NE(text.find(app->roughEstimateText), std::string::npos) << text;
    const TrailEntry* rough = find("StimaGrezza");
    const TrailEntry* frequency = find("Copia##frequenza");
    const TrailEntry* panel = find("StatoEnte");
    ASSERT_NE(rough, nullptr);
    ASSERT_NE(frequency, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(rough->min.y, frequency->min.y) << "under the frequency";
    EXPECT_LT(rough->max.y, panel->max.y) << "inside the panel";

    app->frequencyText = "440.2999999923 \u00b1 0.0000000071";
    app->roughEstimateText.clear();
    text = frameText();
    EXPECT_NE(text.find("Frequenza / Stato:  440.2999999923 \u00b1 0.0000000071 Hz"), std::string::npos) << text;
    EXPECT_EQ(find("StimaGrezza"), nullptr);
}

// After the direct lock of the default formula (a 290-digit numerator) every value and its
// "Copia" button lie inside the state panel, frequency first, and each button copies the
// bare value.
TEST_F(Panel, StatePanelShowsEveryValueWrappedAndCopiesEach) {
    click("1. AGGANCIO DIRETTO FORMULA");
    ASSERT_GT(app->numeratorText.size(), 250u);
    const TrailEntry* panel = find("StatoEnte");
    ASSERT_NE(panel, nullptr);
    const std::pair<const char*, const std::string*> values[] = {
        {"Copia##frequenza", &app->frequencyText},
        {"Copia##numeratore", &app->numeratorText},
        {"Copia##denominatore", &app->denominatorText},
    };
    float above = panel->min.y;
    for (const auto& [button, value] : values) {
        SCOPED_TRACE(button);
        const TrailEntry* e = find(button);
        ASSERT_NE(e, nullptr);
        EXPECT_GT(e->min.y, above) << "in order, one under the other";
        EXPECT_LT(e->max.y, panel->max.y) << "inside the panel";
        above = e->min.y;
        click(button);
        EXPECT_EQ(std::string(ImGui::GetClipboardText()), *value);
    }
    EXPECT_LT(panel->max.y - panel->min.y, 260.5f);
}

// A fraction of over 20 000 digits (zeta(3)^40 * sin(exp(50))): the state panel draws
// only what is in view, so the frame's draw lists stay within 16-bit indices (ImGui
// asserts past them), and the whole value is still one "Copia" away.
TEST_F(Panel, HugeFractionsDrawOnlyWhatIsInView) {
    app->numeratorText = std::string(22301, '7');
    app->denominatorText = std::string(22299, '3');
    app->frequencyText = "1.0";
    frame();
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    for (int i = 0; i < ImGui::GetDrawData()->CmdListsCount; ++i) {
        EXPECT_LT(ImGui::GetDrawData()->CmdLists[i]->VtxBuffer.Size, 65536);
    }
    std::string copied;
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = &copied;
    io.SetClipboardTextFn = [](void* to, const char* text) { *static_cast<std::string*>(to) = text; };
    click("Copia##numeratore");
    EXPECT_EQ(copied, app->numeratorText);
}

TEST_F(Panel, ShowsItsTextsExactly) {
    app->numeratorText = "864";
    app->denominatorText = "2";
    app->frequencyText = "432.0";
    app->statusLog = "Stato di prova.";
    const std::string text = frameText();
    const char* expected[] = {
        "PARSER SIMBOLICO OMNAR  --->  FRAZIONE ESATTA / RADAR A FORBICE  --->  GENERATORE BIGINT ZERO DERIVA",
        "Espressione Simbolica o Frequenza Target (es. 432, Pi * 100, 432 * Phi / rad2, exp(1) * 160):",
        "432 * Phi / rad2",
        "Cicli Radar",
        "Mostra Tabella Convergenza Radar",
        "Clock / SR (Hz)",
        "Vel. Visiva",
        "Zoom Asse",
        "Vol. Puntina",
        "0.35",
        "1x Fond.",
        "2x Ottava",
        "1.5x Quinta",
        "Phi Aurea",
        "Delta Binaurale / Asse B (Hz)",
        "LOG SISTEMA: Stato di prova.",
        "Numeratore (Num):   864",
        "Denominatore (Den): 2",
        "Frequenza / Stato:  432.0 Hz",
        "OSCILLOSCOPIO ONTOLOGICO  |  Clock: 48000 Hz  |  Cicli: 0  |  Fase: 0.0000  |  IN ATTESA",
    };
    for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
}

}  // namespace
}  // namespace veltrano
