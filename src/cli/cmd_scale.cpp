// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli scale FILE.scl|NAME [--kbm FILE.kbm] [--reference FORMULA] [--json] [--syx FILE]
// [--scl FILE] [--kbm-out FILE]: the 128 keys a Scala scale (or a built-in tuning) gives, each
// exact where it can be, an MTS bulk dump of them, and the tuning written back.
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "cli/commands.h"
#include "persist/mts_dump.h"
#include "persist/scala_file.h"
#include "tuning/temperaments.h"

namespace veltrano {

namespace {

// Frequencies are printed with 40 significant digits, both in the table and in JSON.
constexpr int kSignificantDigits = 40;

// Input scale or built-in name, optional keyboard map and reference formula, and the three
// optional output files.
struct ScaleRequest {
    std::string scale;
    std::string kbm;
    std::string reference;
    bool json = false;
    std::string syx;
    std::string sclOut;
    std::string kbmOut;
};

// The value with `digits` significant digits (rounded), trailing zeros cut.
std::string significantText(const BigFraction& value, int digits) {
    // 10^(e-1) < value < 10^(e+1) for e the difference of the terms' lengths.
    const auto e = static_cast<std::int32_t>(value.num.digitCount()) - static_cast<std::int32_t>(value.den.digitCount());
    // exponent ends up as floor(log10 value). For 440/1: 3−1 digits gives e=2, and 440 ≥ 1·10²
    // keeps 2, so 37 decimals follow. For 1/2: e=0, and 1 < 2 gives −1, so 40 decimals.
    const bool atLeast = e >= 0 ? value.num.compare(value.den.multiplyPow10(e)) >= 0
                                : value.num.multiplyPow10(-e).compare(value.den) >= 0;
    const std::int32_t exponent = atLeast ? e : e - 1;
    // A value with 40 or more integer digits gets 0 decimals rather than a negative count.
    return value.toDecimalString(std::max<std::int32_t>(0, digits - 1 - exponent));
}

std::string padded(std::string text, std::size_t width) {
    // Note names may hold UTF-8: count code points, not bytes.
    std::size_t shown = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped. For example, "é" is two
    // bytes but counts as one.
    for (const char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    // Text already at or past the width is returned unchanged, never cut.
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

// Reads the scale, the optional map and the reference, tunes the 128 keys, writes any requested
// .syx, .scl and .kbm files, then prints JSON or a table. Any failed read or write ends with exit
// 1 before the listing.
int runScale(const ScaleRequest& q) {
    const ScalaRead read = openScale(q.scale);
    if (!read.ok) {
        std::cerr << q.scale << ": " << read.message << '\n';
        return 1;
    }
    const Scale& scale = read.scale;
    std::optional<KeyboardMap> map;
    if (!q.kbm.empty()) {
        const KeyboardMapRead m = readKeyboardMapFile(q.kbm);
        if (!m.ok) {
            std::cerr << q.kbm << ": " << m.message << '\n';
            return 1;
        }
        map = m.map;
    }
    std::optional<BigFraction> reference;
    // --reference has already passed referencePitch at parse time; its locked fraction becomes the
    // reference.
    if (!q.reference.empty()) reference = lockFormula(q.reference).fraction;

    std::string refusal;
    TuningAnchor anchor;
    // tuneKeys gets the map or a null pointer. It also fills the anchor, which the .kbm output
    // below uses when no map was given.
    const std::optional<std::vector<TunedKey>> table = tuneKeys(scale, map ? &*map : nullptr, reference, refusal, &anchor);
    if (!table) {
        // The refusal is labelled with the .kbm path when one was given, otherwise with the scale.
        std::cerr << (q.kbm.empty() ? q.scale : q.kbm) << ": " << refusal << '\n';
        return 1;
    }
    const std::vector<TunedKey>& keys = *table;
    // Cents from twelve-tone equal temperament on La4: the reference when it is La4's.
    const double la4 = !map && !scale.reference && reference ? toDouble(*reference) : 440.0;
    const auto etCents = [&](const TunedKey& k) {
        // Key 69 is the anchor at la4, and each key away from it moves the equal-tempered pitch by
        // 100 cents; the result is the key's distance from that pitch.
        return k.frequency.exact.cents() - 1200.0 * std::log2(la4) - 100.0 * (k.key - 69);
    };

    // A text naming a built-in temperament is used as the name only when no file of that name
    // exists. Otherwise the file name without its directory is used.
    const std::string name = findTemperament(q.scale) != nullptr && !std::filesystem::exists(q.scale)
                                 ? q.scale
                                 : std::filesystem::path(q.scale).filename().string();
    std::optional<MtsDump> dump;
    if (!q.syx.empty()) {
        // The dump is built only when --syx is given, and its bytes are written through
        // writeScalaText as one string.
        dump = mtsBulkDump(keys, name);
        const std::string fault = writeScalaText(q.syx, std::string(dump->bytes.begin(), dump->bytes.end()));
        if (!fault.empty()) {
            std::cerr << fault << '\n';
            return 1;
        }
    }
    if (!q.sclOut.empty()) {
        const std::string fault = writeScalaText(q.sclOut, scalaText(scale, std::filesystem::path(q.sclOut).filename().string()));
        if (!fault.empty()) {
            std::cerr << fault << '\n';
            return 1;
        }
    }
    if (!q.kbmOut.empty()) {
        // The .kbm written is the given map, or a linear map built from the scale and the anchor.
        // A given map also takes the --reference frequency in place of its own.
        KeyboardMap out = map ? *map : linearMap(scale, anchor);
        if (map && reference) out.referenceFrequency = *reference;
        const std::string fault = writeScalaText(q.kbmOut, keyboardMapText(out));
        if (!fault.empty()) {
            std::cerr << fault << '\n';
            return 1;
        }
    }

    // Unmapped keys are left out of JSON as in the table. num and den appear only for keys whose
    // frequency is rational.
    if (q.json) {
        nlohmann::ordered_json j;
        j["description"] = scale.description;
        j["notes"] = scale.size();
        // The period is the text of the last degree, or "1/1" for a scale with no degrees.
        j["period"] = scale.degrees.empty() ? std::string("1/1") : scale.degrees.back().text;
        j["keys"] = nlohmann::json::array();
        for (const TunedKey& k : keys) {
            if (!k.mapped) continue;
            nlohmann::ordered_json o;
            o["key"] = k.key;
            o["degree"] = k.degree;
            o["name"] = scale.degreeLabel(k.degree);
            o["frequency"] = significantText(k.frequency.value, kSignificantDigits);
            o["cents"] = etCents(k);
            if (k.frequency.rational) {
                o["num"] = k.frequency.value.num.toString();
                o["den"] = k.frequency.value.den.toString();
            }
            // errorCents and clamped are indexed by MIDI key number, so each entry lines up with
            // its key.
            if (dump) o["mtsError"] = dump->errorCents[static_cast<std::size_t>(k.key)];
            j["keys"].push_back(std::move(o));
        }
        std::cout << j.dump() << '\n';
        return 0;
    }
    std::cout << scaleSummary(scale, name) << '\n';
    if (!scale.description.empty()) std::cout << "Descrizione: " << scale.description << '\n';
    // Columns are padded by code point so note names with accents stay aligned. The MTS error
    // column appears only with --syx.
    std::cout << padded("Tasto", 7) << padded("Nota", 12) << padded("Grado", 8) << padded("Frequenza (Hz)", 44)
              << "Cent da ET" << (dump ? "   Errore MTS (cent)" : "") << '\n';
    double worst = 0.0;
    for (const TunedKey& k : keys) {
        if (!k.mapped) continue;
        std::cout << padded(std::to_string(k.key), 7) << padded(scale.degreeLabel(k.degree), 12)
                  << padded(std::to_string(k.degree), 8)
                  << padded(significantText(k.frequency.value, kSignificantDigits), 44)
                  << (dump ? padded(signedFixedText(etCents(k), 4), 10) : signedFixedText(etCents(k), 4));
        if (dump) {
            const double error = dump->errorCents[static_cast<std::size_t>(k.key)];
            // worst is the largest absolute MTS error over the mapped keys, reported in the
            // summary line below.
            worst = std::max(worst, std::fabs(error));
            std::cout << "   " << signedFixedText(error, 4) << (dump->clamped[static_cast<std::size_t>(k.key)] ? " (fuori portata)" : "");
        }
        std::cout << '\n';
    }
    if (dump) {
        std::cout << "MTS: " << q.syx << " (" << dump->bytes.size() << " byte), errore massimo " << fixedText(worst, 4)
                  << " cent\n";
    }
    return 0;
}

}  // namespace

void addScaleCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "scale", "I 128 tasti di una scala Scala (.scl, .ascl) o di un temperamento incluso, esatti dove possibile.");
    auto q = std::make_shared<ScaleRequest>();
    std::string names;
    // The built-in temperament ids are joined with commas for the help text of SCALA.
    for (const Temperament& t : temperaments()) names += (names.empty() ? "" : ", ") + t.id;
    cmd->add_option("SCALA", q->scale, "Il file .scl o .ascl, o un temperamento incluso: " + names)->required();
    cmd->add_option("--kbm", q->kbm, "La mappa della tastiera (.kbm)");
    cmd->add_option("--reference", q->reference,
                    "La formula della frequenza di riferimento: sostituisce quella della mappa (o del La4, 440)")
        ->check(lengthCheck("La formula"))
        ->check([](const std::string& formula) {
            std::string refusal;
            // A reference formula that referencePitch refuses fails parsing with its refusal as
            // the error message.
            return referencePitch(formula, refusal) ? std::string() : refusal;
        });
    cmd->add_flag("--json", q->json,
                  "Un oggetto JSON: description, notes, period, keys (key, degree, name, frequency, cents, "
                  "num e den quando esatta, mtsError con --syx)");
    cmd->add_option("--syx", q->syx, "Scrive il dump MTS (408 byte) dei 128 tasti");
    cmd->add_option("--scl", q->sclOut, "Scrive la scala come file .scl");
    cmd->add_option("--kbm-out", q->kbmOut, "Scrive la mappa della tastiera come file .kbm");
    cmd->callback([q, &exitCode] { exitCode = runScale(*q); });
}

}  // namespace veltrano
