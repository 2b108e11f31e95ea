// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's text both ways, one table of keys for writer and reader, and its place
// on disk. Nothing depends on the process locale.
#include "persist/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <variant>

#include "base/number_text.h"
#include "fileio/atomic_write.h"
#include "fileio/whole_file.h"

namespace veltrano {

namespace {

using Field = std::variant<std::int32_t Settings::*, float Settings::*, bool Settings::*, std::string Settings::*>;

// Pairs a file key with a pointer to the Settings member it holds. The variant's alternative
// decides the value's form: strings are quoted, bools are 0 or 1, and int32 and float are numbers.
struct Key {
    const char* name;
    Field field;
};

// The order of the file's lines.
const Key kKeys[] = {
    {"formula", &Settings::formula},
    {"clock_sr_hz", &Settings::sampleRate},
    {"velocita_visiva", &Settings::visualSpeed},
    {"zoom_asse", &Settings::scopeZoom},
    {"volume_puntina", &Settings::volume},
    {"dissolvenza_anti_click", &Settings::fades},
    {"peso_fondamentale", &Settings::gainFundamental},
    {"peso_ottava", &Settings::gainOctave},
    {"peso_quinta", &Settings::gainFifth},
    {"peso_phi", &Settings::gainPhi},
    {"delta_binaurale_hz", &Settings::binauralDeltaHz},
    {"cicli_radar", &Settings::radarCycles},
    {"tabella_radar", &Settings::showRadarTable},
    {"durata_esportazione_s", &Settings::exportSeconds},
    {"ciclo_esatto", &Settings::exportLoop},
    {"la4_hz", &Settings::referenceFormula},
    {"finestra_ascolto_s", &Settings::listenSeconds},
    {"durata_calibrazione_s", &Settings::calibrationSeconds},
    {"correggi_clock", &Settings::clockCorrection},
    {"vista", &Settings::scopeView},
    {"zoom_spettro", &Settings::spectrumZoom},
    {"dispositivo_uscita", &Settings::outputDevice},
    {"dispositivo_ingresso", &Settings::inputDevice},
    {"cartella_onto", &Settings::ontoFolder},
    {"cartella_audio", &Settings::audioFolder},
    {"cartella_sequenze", &Settings::sequenceFolder},
    {"scala", &Settings::scale},
    {"mappa_tastiera", &Settings::keyboardMap},
    {"cartella_scale", &Settings::scaleFolder},
};

// The window's four numbers, written only together.
constexpr const char* kWindowKeys[] = {"finestra_x", "finestra_y", "finestra_larghezza", "finestra_altezza"};
// Parallel to kWindowKeys, so index i names the same field in both. The reader builds a window
// only when all four keys were seen.
int WindowPlacement::*const kWindowFields[] = {&WindowPlacement::x, &WindowPlacement::y, &WindowPlacement::width,
                                               &WindowPlacement::height};
// This key may repeat, one line per recent path in list order; parseSettings keeps at most
// maxRecentFiles of them.
constexpr const char* kRecentKey = "file_recente";
// One line per pair of devices: "output" "input" ratio ± output ± seconds "date".
constexpr const char* kClockKey = "clock_scheda";

// Quoted, with the quote, the backslash and every control byte escaped; other bytes
// (UTF-8 included) as they are.
std::string quoted(const std::string& text) {
    // Lower-case digits for the \x escape. For example, byte 0x1b gives high nibble 1 and low
    // nibble b, so it is written as "\x1b".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The five named escapes are tried first, so only the remaining control bytes (below 0x20,
        // and 0x7f) take the two-digit \x form.
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Returns -1 for any non-hex byte so readQuoted can refuse it. Upper case is accepted even though
// quoted writes lower case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// string = '"' { plain | "\" ( '"' | "\" | "n" | "r" | "t" | "x" hex hex ) } '"'
bool readQuoted(std::string_view text, std::string& out) {
    // The field must start and end with a quote. The text "" of size 2 passes and yields an empty
    // string.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    std::string value;
    // The loop stops before the last byte, which is the closing quote checked above.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        // An unescaped quote inside means two strings or stray text in one field, which is
        // refused.
        if (c == '"') return false;
        if (c != '\\') {
            value += c;
            continue;
        }
        // The escaped byte must not be the closing quote. With text "a\" (size 4), the backslash
        // is at 2, ++i gives 3, and 3+1 >= 4, so it is refused.
        if (++i + 1 >= text.size()) return false;
        switch (text[i]) {
            case '"': value += '"'; break;
            case '\\': value += '\\'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'x': {
                // Both hex digits must lie before the closing quote. They sit at i+1 and i+2, and
                // the quote at size-1 must come after them.
                if (i + 3 >= text.size()) return false;
                const int high = hexDigit(text[i + 1]);
                const int low = hexDigit(text[i + 2]);
                if (high < 0 || low < 0) return false;
                // For "\x1b", high is 1 and low is 11, giving byte 27.
                value += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's ++i then moves past the second one.
                i += 2;
                break;
            }
            default: return false;
        }
    }
    // out is assigned only on success, so a refused field leaves the target as it was.
    out = std::move(value);
    return true;
}

// The whole text must be the number.
template <class Number>
bool readNumber(std::string_view text, Number& out) {
    Number value{};
    // from_chars ignores the locale and takes no leading blank or '+'. A value out of the type's
    // range returns an error and is refused, as is any text left after the number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars parses "inf" and "nan" for floats, so these are refused here.
        if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
}

bool readBool(std::string_view text, bool& out) {
    // Only the exact texts "0" and "1" are accepted; "true" or " 1" are refused.
    if (text != "0" && text != "1") return false;
    out = text == "1";
    return true;
}

// Picks the reader by the member's type: int32_t and float both go through readNumber.
bool readField(const Field& field, std::string_view text, Settings& settings) {
    return std::visit(
        [&](auto member) {
            // Writes straight into the settings member; each reader leaves it unchanged when it
            // refuses the text.
            auto& target = settings.*member;
            using Value = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                return readQuoted(text, target);
            } else if constexpr (std::is_same_v<Value, bool>) {
                return readBool(text, target);
            } else {
                return readNumber(text, target);
            }
        },
        field);
}

// Mirrors readField: strings are quoted, bools become 0 or 1, and numbers go through numberText.
std::string fieldText(const Field& field, const Settings& settings) {
    return std::visit(
        [&](auto member) {
            const auto& value = settings.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                return quoted(value);
            } else if constexpr (std::is_same_v<Value, bool>) {
                return std::string(value ? "1" : "0");
            } else {
                return numberText(value);
            }
        },
        field);
}

std::string_view trimmed(std::string_view text) {
    // '\r' counts as blank so that lines ending in CRLF read like LF lines.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The value's fields, parted at blanks outside quotes.
std::vector<std::string_view> fieldsOf(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        // A quoted field runs to its closing quote. The byte after each backslash is skipped so
        // that \" does not end it, and the field keeps both quotes.
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            // Steps past the closing quote. In an unclosed string i can end past the text, which
            // the min below clamps. For example, "a b" 3 gives two fields: "a b" and 3.
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        }
        fields.push_back(text.substr(start, std::min(i, text.size()) - start));
    }
    return fields;
}

// Eight fields separated by spaces, in the order readClock expects them back.
std::string clockText(const CardClockRecord& r) {
    return quoted(r.outputDevice) + " " + quoted(r.inputDevice) + " " + numberText(r.ratioPpm) + " " +
           numberText(r.ratioUncertainty) + " " + numberText(r.outputPpm) + " " + numberText(r.outputUncertainty) + " " +
           numberText(r.seconds) + " " + quoted(r.date);
}

// Needs exactly eight fields. Reading stops at the first field refused, which can leave r partly
// filled.
bool readClock(std::string_view text, CardClockRecord& r) {
    const std::vector<std::string_view> f = fieldsOf(text);
    return f.size() == 8 && readQuoted(f[0], r.outputDevice) && readQuoted(f[1], r.inputDevice) &&
           readNumber(f[2], r.ratioPpm) && readNumber(f[3], r.ratioUncertainty) && readNumber(f[4], r.outputPpm) &&
           readNumber(f[5], r.outputUncertainty) && readNumber(f[6], r.seconds) && readQuoted(f[7], r.date);
}

// A key's lines in the file, in the usual order; a key with no value to keep (no window,
// no recent file) has none.
struct KeyLines {
    // Points at the constant key names in this file, which live for the whole program.
    std::string_view key;
    // Can be empty (no window, no recent file) or hold several lines, each ending in '\n'.
    std::string lines;
};

// The order here (kKeys, the four window keys, recent files, clocks) is the order formatSettings
// uses for keys the previous text lacks.
std::vector<KeyLines> linesByKey(const Settings& settings) {
    const auto line = [](std::string_view key, const std::string& value) {
        return std::string(key) + " = " + value + "\n";
    };
    std::vector<KeyLines> keys;
    for (const Key& key : kKeys) keys.push_back({key.name, line(key.name, fieldText(key.field, settings))});
    for (std::size_t i = 0; i < std::size(kWindowKeys); ++i) {
        const char* key = kWindowKeys[i];
        // With no window the lines are empty, so any window lines in the previous text are
        // dropped.
        keys.push_back({key, settings.window ? line(key, numberText((*settings.window).*kWindowFields[i])) : ""});
    }
    KeyLines recent{kRecentKey, {}};
    for (const std::string& path : settings.recentFiles) recent.lines += line(kRecentKey, quoted(path));
    KeyLines clocks{kClockKey, {}};
    for (const CardClockRecord& r : settings.cardClocks) clocks.lines += line(kClockKey, clockText(r));
    keys.push_back(std::move(recent));
    keys.push_back(std::move(clocks));
    return keys;
}

// Fills the aggregate's settings, damaged flag and reason in that order: the defaults, true, and
// the reason.
SettingsRead damaged(const Settings& defaults, std::string reason) { return {defaults, true, std::move(reason)}; }

}  // namespace

// Rewrites the previous text, keeping its comments, blank lines, unknown keys and key order. Each
// known key's current lines go where that key first appeared, and later repeats are dropped.
std::string formatSettings(const Settings& settings, std::string_view previous) {
    std::vector<KeyLines> keys = linesByKey(settings);
    std::vector<bool> placed(keys.size(), false);
    std::string text;
    // A fresh file starts with the mark line and the current kSettingsVersion.
    if (previous.empty()) text = std::string(kSettingsMarkKey) + " = " + numberText(kSettingsVersion) + "\n";
    // mark is true only for the first line, which is copied as it stands and never taken as a key.
    for (bool mark = true; !previous.empty(); mark = false) {
        // find returns npos on a last line with no newline; min turns it into the size, and that
        // line still gets a '\n' below.
        const std::size_t end = std::min(previous.find('\n'), previous.size());
        const std::string_view raw = previous.substr(0, end);
        previous.remove_prefix(std::min(end + 1, previous.size()));
        const std::string_view line = trimmed(raw);
        if (!mark && !line.empty() && line.front() != '#') {
            // The key is the text before '=', or the whole line when there is none.
            const std::string_view key = trimmed(line.substr(0, std::min(line.find('='), line.size())));
            const auto known = std::find_if(keys.begin(), keys.end(), [&](const KeyLines& k) { return k.key == key; });
            if (known != keys.end()) {
                const std::size_t i = static_cast<std::size_t>(known - keys.begin());
                // If the previous text has file_recente three times, the first holds all current
                // recent lines and the other two vanish.
                if (!placed[i]) text += known->lines;
                placed[i] = true;
                continue;
            }
        }
        // The raw line is copied, not the trimmed one, so unknown lines keep their indent and any
        // '\r'.
        text.append(raw);
        text += '\n';
    }
    // Keys never met in the previous text are appended in linesByKey order.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!placed[i]) text += keys[i].lines;
    }
    return text;
}

// file = mark { line }
// mark = "veltrano-impostazioni" "=" version
// line = "" | "#" anything | key "=" value
SettingsRead parseSettings(std::string_view text, const Settings& defaults, std::size_t maxRecentFiles) {
    // Starts from the defaults. The recent and clock lists are cleared so the file's lines replace
    // them rather than add to them.
    SettingsRead read{defaults, false, {}};
    Settings& s = read.settings;
    s.recentFiles.clear();
    s.cardClocks.clear();
    bool recentSeen = false;
    bool clocksSeen = false;
    std::optional<int> window[std::size(kWindowKeys)];
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        const std::size_t equals = line.find('=');
        const std::string_view key = trimmed(line.substr(0, std::min(equals, line.size())));
        // The value is empty when the line has no '='.
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(equals + 1));
        if (lineNumber == 1) {
            int version = 0;
            if (equals == std::string_view::npos || key != kSettingsMarkKey || !readNumber(value, version) ||
                version < 1) {
                return damaged(defaults, "non è un file di impostazioni di Veltrano");
            }
            continue;
        }
        // Checked only after the mark, so a blank or comment first line is refused as not a
        // settings file.
        if (line.empty() || line.front() == '#') continue;
        const std::string where = " alla riga " + std::to_string(lineNumber);
        if (equals == std::string_view::npos) return damaged(defaults, "manca \"=\"" + where);
        bool ok = true;
        // An unknown key matches no branch; ok stays true, and the line is skipped.
        if (key == kRecentKey) {
            std::string path;
            ok = readQuoted(value, path);
            // Paths past maxRecentFiles are still checked but dropped; with maxRecentFiles 0 none
            // are kept.
            if (ok && s.recentFiles.size() < maxRecentFiles) s.recentFiles.push_back(std::move(path));
            recentSeen = true;
        }
        if (key == kClockKey) {
            CardClockRecord record;
            ok = readClock(value, record);
            if (ok) s.cardClocks.push_back(std::move(record));
            clocksSeen = true;
        }
        for (std::size_t i = 0; i < std::size(kWindowKeys); ++i) {
            int number = 0;
            if (key != kWindowKeys[i]) continue;
            ok = readNumber(value, number);
            // A repeated window key overwrites the earlier one; the last value wins. Repeated
            // kKeys keys behave the same way below.
            window[i] = number;
        }
        for (const Key& known : kKeys) {
            if (key == known.name) ok = readField(known.field, value, s);
        }
        // The first bad line ends reading, and the whole result falls back to the defaults.
        if (!ok) return damaged(defaults, "valore non valido per " + std::string(key) + where);
    }
    if (lineNumber == 0) return damaged(defaults, "file vuoto");
    // A missing key keeps the defaults' list. A key that was present keeps the file's list, even
    // if that list is empty.
    if (!recentSeen) s.recentFiles = defaults.recentFiles;
    if (!clocksSeen) s.cardClocks = defaults.cardClocks;
    // The window comes from the file only when all four keys are present. With three of the four,
    // the defaults' window stays.
    s.window = defaults.window;
    if (window[0] && window[1] && window[2] && window[3]) s.window = WindowPlacement{*window[0], *window[1], *window[2], *window[3]};
    return read;
}

// XDG_CONFIG_HOME is used only when it is absolute, otherwise HOME plus /.config. If neither is
// absolute, the result is an empty path. For example, a null XDG value and HOME "/home/u" give
// "/home/u/.config/" followed by the folder and file names.
std::string settingsPath(const char* xdgConfigHome, const char* home) {
    std::string folder;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        folder = xdgConfigHome;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    return folder + "/" + kSettingsFolderName + "/" + kSettingsFileName;
}

SettingsFileRead readSettingsFile(const std::string& path, const Settings& defaults, std::size_t maxRecentFiles) {
    SettingsFileRead result;
    result.read.settings = defaults;
    struct stat st {};
    // Only a missing file or a non-directory in the path count as absent, giving the defaults in
    // the result's initial state. Other stat errors go on to a read attempt.
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return result;
    // Set before reading so every failing path below reports Damaged.
    result.state = SettingsFileState::Damaged;
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxSettingsFileBytes)) {
        result.read = damaged(defaults, "file non leggibile o troppo grande");
        return result;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    result.read = parseSettings(text, defaults, maxRecentFiles);
    if (!result.read.damaged) {
        result.state = SettingsFileState::Read;
        // The text is kept only when the parse succeeded.
        result.text = text;
    }
    return result;
}

bool writeSettingsFile(const std::string& path, const std::string& text) {
    std::error_code ignored;
    // A failure here is ignored, since the atomic write then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end())) == SaveOutcome::Saved;
}

// The backup sits beside the file with ".bak" added.
std::string settingsBackupPath(const std::string& path) { return path + ".bak"; }

bool backUpSettingsFile(const std::string& path) {
    // A plain file only: copying from a named pipe would wait for a writer.
    std::error_code error;
    // Returns false for anything but a regular file or on an error; the copy overwrites an older
    // backup.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    return std::filesystem::copy_file(path, settingsBackupPath(path), std::filesystem::copy_options::overwrite_existing,
                                      error);
}

}  // namespace veltrano
