// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's text: every key back as written, damaged or foreign texts giving the
// defaults, the forms a reader must accept, and the file's place.
#include "persist/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "persist/onto_test_util.h"

namespace veltrano {
namespace {

// The cap on recent files given to every parseSettings call. A text with twelve entries keeps only
// the first ten.
constexpr std::size_t kMaxRecent = 10;

// The defaults given to the reader, which every key missing from a text keeps. expectDefaults
// compares whole results against them.
Settings someDefaults() {
    Settings s;
    s.formula = "432 * Phi / rad2";
    s.sampleRate = 48000;
    s.visualSpeed = 32;
    s.scopeZoom = 1200;
    s.volume = 0.35f;
    s.fades = true;
    s.gainFundamental = 1.0f;
    s.radarCycles = 80;
    s.exportSeconds = 10.0f;
    s.recentFiles = {"/old/default.onto"};
    return s;
}

// Every value away from its default, strings with the bytes that need escaping.
Settings everyKeyChanged() {
    // Every field differs from someDefaults, so a value that failed to round-trip could not pass
    // by matching a default.
    Settings s;
    // Leading and trailing blanks, a newline, backslash, quotes, '=', tab, CR, UTF-8 text, two
    // control bytes and a 0xFF byte. The writer must escape these and the reader must restore them
    // exactly.
    s.formula = std::string(" 432 * Phi\n/ rad2 \\ \"x\" = 3\t\r è ☃ ") + '\x01' + '\x7f' + '\xff' + ' ';
    s.sampleRate = 44100;
    s.visualSpeed = 150;
    s.scopeZoom = 150;
    s.volume = 0.1f;
    s.fades = false;
    s.gainFundamental = 0.0f;
    s.gainOctave = 1.0f / 3.0f;
    // 1e-7 and 0.99999994, the largest float below 1, check that floats survive text without
    // rounding.
    s.gainFifth = 1e-7f;
    s.gainPhi = 0.99999994f;
    s.binauralDeltaHz = -3.25f;
    s.radarCycles = 500;
    s.showRadarTable = true;
    s.exportSeconds = 86400.0f;
    s.exportLoop = true;
    s.referenceFormula = "432 * \"La\"";
    s.listenSeconds = 0.25f;
    s.calibrationSeconds = 600;
    s.clockCorrection = true;
    // Names with blanks, quotes and escapes inside: the fields after them must still part.
    s.cardClocks = {{"Scheda \"USB\" = 2", "Microfono\\interno", 50.04, 0.17, -12.345678, 3.9, 10.0, "2026-12-14 04:50"},
                    {"", "", -0.5, 1e-3, 0.0, -1.0, 600.0, ""}};
    s.scopeView = 2;
    s.spectrumZoom = true;
    s.outputDevice = "Scheda \"USB\" = 2";
    s.inputDevice = "Microfono\\interno";
    s.window = WindowPlacement{-20, 35, 1024, 700};
    s.ontoFolder = "/home/utente/Onde ontologiche";
    s.audioFolder = "/tmp/città";
    s.sequenceFolder = "/home/utente/Sequenze \"lunghe\"";
    // Ten entries reach the kMaxRecent cap, and each holds a newline that must be escaped.
    for (int i = 0; i < 10; ++i) s.recentFiles.push_back("/file/" + std::to_string(i) + "\n.onto");
    return s;
}

// The line a valid text must begin with, declaring version 1.
const std::string kMark = "veltrano-impostazioni = 1\n";

// Compares through formatSettings, so every field is checked at once.
void expectDefaults(const SettingsRead& read) { EXPECT_EQ(formatSettings(read.settings), formatSettings(someDefaults())); }

TEST(SettingsText, EveryKeyComesBackAsWritten) {
    // Formats, parses and checks each field, then checks that formatting the result gives the same
    // text byte for byte.
    const Settings written = everyKeyChanged();
    const std::string text = formatSettings(written);
    const SettingsRead read = parseSettings(text, someDefaults(), kMaxRecent);
    ASSERT_FALSE(read.damaged) << read.reason;
    const Settings& s = read.settings;
    EXPECT_EQ(s.formula, written.formula);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.visualSpeed, 150);
    EXPECT_EQ(s.scopeZoom, 150);
    EXPECT_EQ(s.volume, 0.1f);
    EXPECT_FALSE(s.fades);
    EXPECT_EQ(s.gainFundamental, 0.0f);
    EXPECT_EQ(s.gainOctave, 1.0f / 3.0f);
    EXPECT_EQ(s.gainFifth, 1e-7f);
    EXPECT_EQ(s.gainPhi, 0.99999994f);
    EXPECT_EQ(s.binauralDeltaHz, -3.25f);
    EXPECT_EQ(s.radarCycles, 500);
    EXPECT_TRUE(s.showRadarTable);
    EXPECT_EQ(s.exportSeconds, 86400.0f);
    EXPECT_TRUE(s.exportLoop);
    EXPECT_EQ(s.referenceFormula, written.referenceFormula);
    EXPECT_EQ(s.listenSeconds, 0.25f);
    EXPECT_EQ(s.scopeView, 2);
    EXPECT_TRUE(s.spectrumZoom);
    EXPECT_EQ(s.outputDevice, written.outputDevice);
    EXPECT_EQ(s.inputDevice, written.inputDevice);
    ASSERT_TRUE(s.window.has_value());
    EXPECT_EQ(s.window->x, -20);
    EXPECT_EQ(s.window->y, 35);
    EXPECT_EQ(s.window->width, 1024);
    EXPECT_EQ(s.window->height, 700);
    EXPECT_EQ(s.ontoFolder, written.ontoFolder);
    EXPECT_EQ(s.audioFolder, written.audioFolder);
    EXPECT_EQ(s.sequenceFolder, written.sequenceFolder);
    EXPECT_EQ(s.recentFiles, written.recentFiles);
    EXPECT_EQ(s.calibrationSeconds, 600);
    EXPECT_TRUE(s.clockCorrection);
    ASSERT_EQ(s.cardClocks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CardClockRecord& got = s.cardClocks[i];
        const CardClockRecord& want = written.cardClocks[i];
        EXPECT_EQ(got.outputDevice, want.outputDevice);
        EXPECT_EQ(got.inputDevice, want.inputDevice);
        EXPECT_EQ(got.ratioPpm, want.ratioPpm);
        EXPECT_EQ(got.ratioUncertainty, want.ratioUncertainty);
        EXPECT_EQ(got.outputPpm, want.outputPpm);
        EXPECT_EQ(got.outputUncertainty, want.outputUncertainty);
        EXPECT_EQ(got.seconds, want.seconds);
        EXPECT_EQ(got.date, want.date);
    }
    EXPECT_FALSE(s.cardClocks[1].outputMeasured());
    // An identical text shows the reader keeps every value the writer put out.
    EXPECT_EQ(formatSettings(s), text);
}

// One line per value: nothing written may break a line or hide the end of a string.
TEST(SettingsText, EveryValueStaysOnItsOwnLine) {
    // Counts the raw newlines, one per line, since any newline left unescaped inside a string
    // would add a line.
    const std::string text = formatSettings(everyKeyChanged());
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    // One mark line, 29 single keys, 4 window lines, 10 recent files and 2 card clocks: 46 lines.
    EXPECT_EQ(lines, 1 + 29 + 4 + 10 + 2) << text;
    EXPECT_EQ(text.rfind(kMark, 0), 0u);
    // Expected escapes are \n, \\, \", \t, \r and lower-case \xHH for control bytes. UTF-8 text
    // and the 0xFF byte are written raw.
    EXPECT_NE(text.find("formula = \" 432 * Phi\\n/ rad2 \\\\ \\\"x\\\" = 3\\t\\r è ☃ \\x01\\x7f\xff \"\n"),
              std::string::npos)
        << text;
}

// Empty, a lone quote, a lone backslash, only blanks and all 256 byte values must each round-trip;
// the failing case is labelled by its size.
TEST(SettingsText, StringsOfEveryByteComeBack) {
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    for (const std::string& formula : {std::string(), std::string("\""), std::string("\\"), std::string("  "), allBytes}) {
        SCOPED_TRACE(formula.size());
        Settings s = someDefaults();
        s.formula = formula;
        const SettingsRead read = parseSettings(formatSettings(s), someDefaults(), kMaxRecent);
        ASSERT_FALSE(read.damaged) << read.reason;
        EXPECT_EQ(read.settings.formula, formula);
    }
}

// Each text must be flagged damaged, with a reason, and yield exactly the defaults. Damage on a
// later line also drops values read before it, such as formula "ok". Hex escapes need two hex
// digits. Integers must fit 32 bits and floats must be finite and within float range. Flags are
// only 0 or 1. A card clock needs two quoted names, five numbers and a quoted date.
TEST(SettingsText, DamagedOrForeignTextsGiveTheDefaults) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no mark", "formula = \"432\"\n"},
        {"mark not first", "\n" + kMark},
        {"another program's", "altro-programma = 1\nformula = \"432\"\n"},
        {"version zero", "veltrano-impostazioni = 0\n"},
        {"version not a number", "veltrano-impostazioni = uno\n"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"line without =", kMark + "formula = \"ok\"\nsolo testo\n"},
        {"string not quoted", kMark + "formula = 432\n"},
        {"string not closed", kMark + "formula = \"432\n"},
        {"quote inside", kMark + "formula = \"4\"3\"\n"},
        {"unknown escape", kMark + "formula = \"a\\q\"\n"},
        {"short hex escape", kMark + "formula = \"\\x4\"\n"},
        {"bad hex escape", kMark + "formula = \"\\xg0\"\n"},
        {"escape at the end", kMark + "formula = \"a\\\"\n"},
        {"integer with text", kMark + "zoom_asse = 12abc\n"},
        {"integer beyond 32 bits", kMark + "clock_sr_hz = 99999999999\n"},
        {"integer empty", kMark + "cicli_radar =\n"},
        {"float not finite", kMark + "volume_puntina = nan\n"},
        {"float infinite", kMark + "delta_binaurale_hz = inf\n"},
        {"float beyond float", kMark + "durata_esportazione_s = 1e39\n"},
        {"float with a comma", kMark + "volume_puntina = 0,5\n"},
        {"flag not 0 or 1", kMark + "dissolvenza_anti_click = sì\n"},
        {"window not an integer", kMark + "finestra_x = 1.5\n"},
        {"recent file not quoted", kMark + "file_recente = /a.onto\n"},
        {"card clock missing a field", kMark + "clock_scheda = \"\" \"\" 50 0.2 1 4 10\n"},
        {"card clock with a field too many", kMark + "clock_scheda = \"\" \"\" 50 0.2 1 4 10 \"d\" 3\n"},
        {"card clock name not quoted", kMark + "clock_scheda = USB \"\" 50 0.2 1 4 10 \"d\"\n"},
        {"card clock figure not a number", kMark + "clock_scheda = \"\" \"\" +5O 0.2 1 4 10 \"d\"\n"},
        {"card clock name not closed", kMark + "clock_scheda = \"USB \"\" 50 0.2 1 4 10 \"d\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are passed in as the base and must come out untouched.
        const SettingsRead read = parseSettings(c.text, someDefaults(), kMaxRecent);
        EXPECT_TRUE(read.damaged);
        EXPECT_FALSE(read.reason.empty());
        expectDefaults(read);
    }
}

// Blank lines, # comments, CRLF, tabs around '=', no final newline and any version from 1 up are
// accepted. Unknown keys' values go unchecked, even a broken string. For a repeated key the last
// value wins.
TEST(SettingsText, ReaderAcceptsWhatAPersonOrANewerVersionWrites) {
    const struct {
        const char* name;
        std::string text;
        std::string formula;
        std::int32_t zoom;
    } cases[] = {
        {"only the mark", kMark, "432 * Phi / rad2", 1200},
        {"no final newline", kMark + "zoom_asse = 300", "432 * Phi / rad2", 300},
        {"CRLF lines", "veltrano-impostazioni = 1\r\nformula = \"e\"\r\nzoom_asse = 301\r\n", "e", 301},
        {"blanks and comments", kMark + "\n# una nota = \"x\"\n   \n\tzoom_asse\t=\t302  \n", "432 * Phi / rad2", 302},
        {"unknown keys", kMark + "chiave_futura = [1, 2]\nformula = \"f\"\naltro = \"\n", "f", 1200},
        {"newer version", "veltrano-impostazioni = 7\nnuova = 1\nzoom_asse = 303\n", "432 * Phi / rad2", 303},
        {"last one wins", kMark + "zoom_asse = 400\nzoom_asse = 401\n", "432 * Phi / rad2", 401},
        {"equals inside the string", kMark + "formula=\"a = b\"\n", "a = b", 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsRead read = parseSettings(c.text, someDefaults(), kMaxRecent);
        ASSERT_FALSE(read.damaged) << read.reason;
        EXPECT_EQ(read.settings.formula, c.formula);
        EXPECT_EQ(read.settings.scopeZoom, c.zoom);
        EXPECT_EQ(read.settings.volume, 0.35f);  // not in any text: the default
    }
}

TEST(SettingsText, RecentFilesAndWindowAreReadAsAWhole) {
    std::string many = kMark;
    // Twelve recent files are given: the list is cut to kMaxRecent, keeping the first ten in
    // order.
    for (int i = 0; i < 12; ++i) many += "file_recente = \"/f" + std::to_string(i) + "\"\n";
    const SettingsRead read = parseSettings(many, someDefaults(), kMaxRecent);
    ASSERT_FALSE(read.damaged);
    ASSERT_EQ(read.settings.recentFiles.size(), kMaxRecent);
    EXPECT_EQ(read.settings.recentFiles.front(), "/f0");
    EXPECT_EQ(read.settings.recentFiles.back(), "/f9");

    // No recent file in the text keeps the default list; a window needs all four numbers.
    const SettingsRead partial = parseSettings(kMark + "finestra_x = 10\nfinestra_y = 10\nfinestra_larghezza = 800\n",
                                               someDefaults(), kMaxRecent);
    ASSERT_FALSE(partial.damaged);
    EXPECT_FALSE(partial.settings.window.has_value());
    EXPECT_EQ(partial.settings.recentFiles, someDefaults().recentFiles);
}

// A rewrite over an earlier text keeps the lines it does not own, in their places, and
// gives each known key once.
TEST(SettingsText, ARewriteKeepsWhatItDoesNotOwn) {
    // Each case is an earlier text. Lines in keptInOrder must come out unchanged and in the same
    // relative order. Mark lines, comments, blanks and unknown keys are kept, while known keys,
    // recent files, card clocks and window keys are taken from the settings. CRLF lines keep their
    // \r because the split below cuts only at \n.
    const struct {
        const char* name;
        std::string previous;
        std::vector<std::string> keptInOrder;  // lines that must come out as they were, in order
    } cases[] = {
        {"a newer version's keys and its mark",
         "veltrano-impostazioni = 2\ntema = \"scuro\"\nzoom_asse = 300\nelenco = [1, 2]\n",
         {"veltrano-impostazioni = 2", "tema = \"scuro\"", "elenco = [1, 2]"}},
        {"comments and blank lines", kMark + "# la mia nota\n\n   # rientrata\nformula = \"e\"\n",
         {"veltrano-impostazioni = 1", "# la mia nota", "", "   # rientrata"}},
        {"repeats and lists in their first place",
         kMark + "zoom_asse = 1\nfile_recente = \"/x\"\naltro = 1\nzoom_asse = 2\nfile_recente = \"/y\"\n"
                 "clock_scheda = \"\" \"\" 1 1 1 1 1 \"\"\n",
         {"veltrano-impostazioni = 1", "altro = 1"}},
        {"a window the settings no longer have",
         kMark + "finestra_x = 1\nfinestra_y = 2\nfinestra_larghezza = 800\nfinestra_altezza = 600\nnuova = 1\n",
         {"veltrano-impostazioni = 1", "nuova = 1"}},
        {"CRLF lines and no final newline", "veltrano-impostazioni = 3\r\nnuova = \"a\"\r\n# fine",
         {"veltrano-impostazioni = 3\r", "nuova = \"a\"\r", "# fine"}},
    };
    // Also run with the window removed, so window keys in the old text must disappear rather than
    // be kept as foreign lines.
    for (const bool window : {false, true}) {
        Settings settings = everyKeyChanged();
        if (!window) settings.window.reset();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (window ? ", with a window" : ""));
            // Each template must itself be a readable text.
            ASSERT_FALSE(parseSettings(c.previous, someDefaults(), kMaxRecent).damaged);
            // The second argument is the earlier text used as the template for the rewrite.
            const std::string text = formatSettings(settings, c.previous);
            const SettingsRead read = parseSettings(text, someDefaults(), kMaxRecent);
            ASSERT_FALSE(read.damaged) << read.reason << "\n" << text;
            // Compared with a write made without a template, so the rewrite must carry the same
            // values as a fresh one.
            EXPECT_EQ(formatSettings(read.settings), formatSettings(settings)) << text;

            std::vector<std::string> lines;
            // Cuts at each \n and drops any text after the last one. Finding "# fine" therefore
            // also shows that the writer ends that kept line with a newline.
            for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                lines.push_back(text.substr(start, end - start));
            }
            auto at = lines.begin();
            for (const std::string& kept : c.keptInOrder) {
                // Searching from the previous match checks order: each kept line must come after
                // the one before. Once a line is missing, the later searches fail too.
                at = std::find(at, lines.end(), kept);
                EXPECT_NE(at, lines.end()) << "manca: " << kept << "\n" << text;
            }
            // Each single key once: the values the settings give, not the old ones.
            for (const char* key : {"formula = ", "zoom_asse = ", "finestra_x = "}) {
                const auto count = std::count_if(lines.begin(), lines.end(),
                                                 [&](const std::string& l) { return l.rfind(key, 0) == 0; });
                // finestra_x must appear once when the settings have a window and not at all
                // without one.
                EXPECT_EQ(count, std::string(key) == "finestra_x = " && !window ? 0 : 1) << key << "\n" << text;
            }
            // The old "/x" entry must be gone: recent files come only from the settings.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "file_recente = \"/x\""), 0) << text;
        }
        // A text the writer made is its own template.
        EXPECT_EQ(formatSettings(settings, formatSettings(settings)), formatSettings(settings));
    }
}

// An absolute, non-empty XDG folder is used as given. An unset, empty or relative one falls back
// to HOME/.config. Without an absolute home the path is empty.
TEST(SettingsPath, FollowsTheConfigurationFolder) {
    const struct {
        const char* xdg;
        const char* home;
        std::string path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/veltrano/impostazioni.conf"},
        {nullptr, "/home/u", "/home/u/.config/veltrano/impostazioni.conf"},
        {"", "/home/u", "/home/u/.config/veltrano/impostazioni.conf"},
        {"relativo/cfg", "/home/u", "/home/u/.config/veltrano/impostazioni.conf"},
        {nullptr, nullptr, ""},
        {"", "relativa", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(settingsPath(c.xdg, c.home), c.path);
    }
}

TEST(SettingsFile, MissingReadDamagedAndWrittenIntoANewFolder) {
    test::ScratchDir dir;
    const std::string path = dir.file("a/b/veltrano/impostazioni.conf");
    // A missing file is reported as Missing, not Damaged.
    EXPECT_EQ(readSettingsFile(path, someDefaults(), kMaxRecent).state, SettingsFileState::Missing);

    // The write must create the missing folders a/b/veltrano.
    ASSERT_TRUE(writeSettingsFile(path, formatSettings(everyKeyChanged())));
    const SettingsFileRead read = readSettingsFile(path, someDefaults(), kMaxRecent);
    EXPECT_EQ(read.state, SettingsFileState::Read);
    EXPECT_EQ(read.read.settings.formula, everyKeyChanged().formula);

    // A folder where the file should be, a file that may not be read, a foreign file.
    const std::string folder = dir.file("cartella");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string locked = dir.file("chiuso.conf");
    test::writeBytes(locked, {'x'});
    ::chmod(locked.c_str(), 0);
    const std::string foreign = dir.file("altro.conf");
    test::writeBytes(foreign, {'[', 'x', ']', '\n'});
    // A folder, an unreadable file and a file without the mark each give Damaged with a reason and
    // the defaults.
    for (const std::string& p : {folder, locked, foreign}) {
        SCOPED_TRACE(p);
        const SettingsFileRead bad = readSettingsFile(p, someDefaults(), kMaxRecent);
        EXPECT_EQ(bad.state, SettingsFileState::Damaged);
        EXPECT_FALSE(bad.read.reason.empty());
        expectDefaults(bad.read);
    }
}

TEST(SettingsFile, ADamagedFileIsCopiedBesideIt) {
    test::ScratchDir dir;
    const std::string path = dir.file("impostazioni.conf");
    // The backup sits at the path plus ".bak"; with no file there, nothing is copied and false is
    // returned.
    EXPECT_EQ(settingsBackupPath(path), path + ".bak");
    EXPECT_FALSE(backUpSettingsFile(path)) << "nothing to copy";

    const test::Bytes damaged = {'v', 'e', 'l', 0, 0xff, '\n'};
    test::writeBytes(path, damaged);
    // An older backup is already present: the copy replaces it with the damaged bytes, NUL and
    // 0xFF included, and leaves the original in place.
    test::writeBytes(path + ".bak", {'o', 'l', 'd', ' ', 'c', 'o', 'p', 'y', '\n', '\n'});
    ASSERT_TRUE(backUpSettingsFile(path));
    EXPECT_EQ(test::readBytes(path + ".bak"), damaged);
    EXPECT_EQ(test::readBytes(path), damaged);

    // Not a plain file, or the copy's place taken by a folder: no copy.
    const std::string folder = dir.file("cartella.conf");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string pipe = dir.file("tubo.conf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string blocked = dir.file("bloccato.conf");
    test::writeBytes(blocked, damaged);
    ASSERT_EQ(::mkdir((blocked + ".bak").c_str(), 0700), 0);
    // A folder, a named pipe, and a file whose ".bak" place is a folder each give false.
    for (const std::string& p : {folder, pipe, blocked}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(backUpSettingsFile(p));
    }
}

}  // namespace
}  // namespace veltrano
