// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes Scala .scl/.ascl scales and .kbm keyboard maps. Lines whose first visible
// character is "!" are comments anywhere (.ascl directives ride on them); each value is the
// first word of its line and what follows it is ignored. Every number's digits are bounded
// before it becomes a big number, and every refusal names its line.
#include "persist/scala_text.h"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "base/quoted_text.h"

namespace veltrano {

namespace {

// Turns Scala text into a Scale or a KeyboardMap, and back again. Both readers walk the text with
// Lines, one line at a time, and skip "!" comment lines. readScala first hands each comment to
// readDirective for the .ascl names and reference. Each reader moves through its parts in a fixed
// order and stops at the first fault, with a message tagged by lineTag. Numbers go through
// smallInteger, decimalValue or readPitch, which drop the zeros in front and count the digits
// before any BigInt is built. scalaText and keyboardMapText write the same layouts the readers
// take.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The carriage return counts as a blank, so a line ending in "\r\n" trims like one ending in "\n".
// The newline itself is never seen here because Lines has already cut at it.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string lineTag(std::size_t line) { return "Riga " + numberText(line) + ": "; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Leading blanks are skipped first, so "  3/2 fifth" gives "3/2". An all-blank line gives an empty
// word.
std::string_view firstWord(std::string_view s) {
    s = trimmed(s);
    std::size_t end = 0;
    while (end < s.size() && !isBlank(s[end])) ++end;
    return s.substr(0, end);
}

// One line of the file at a time, numbered from 1, without its line break.
struct Lines {
    std::string_view text;
    std::size_t at = 0;
    std::size_t number = 0;

    // Each call returns the text up to the next '\n'. The last line is returned even without a
    // closing break, and a text ending in '\n' gives no extra empty line, because the loop stops
    // once at reaches the size. number counts every line, comments and blanks included.
    bool next(std::string_view& line) {
        if (at >= text.size()) return false;
        const std::size_t end = text.find('\n', at);
        line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        return true;
    }
};

// A line of blanks only is not a comment. Each caller decides what a blank line means in its
// current part.
bool isComment(std::string_view line) {
    const std::string_view t = trimmed(line);
    return !t.empty() && t.front() == '!';
}

// Bytes that are not UTF-8 are taken as Latin-1, as old scale files were written: nothing is lost.
std::string asUtf8(std::string_view text) {
    // Text that is already valid UTF-8 is returned as it is. Otherwise ASCII bytes pass through
    // and every byte at or above 0x80 becomes two bytes: 0xE9 gives 0xC3 (0xC0|3) and 0xA9
    // (0x80|0x29).
    if (!firstBadUtf8Line(text)) return std::string(text);
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// One "0" is kept when every digit is zero, so "000" reads as 0 with a digit count of 1.
std::string_view withoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// integer = [ "+" | "-" ] digits, within -bound..bound.
std::optional<std::int64_t> smallInteger(std::string_view word, std::int64_t low, std::int64_t high) {
    // The sign is noted and dropped, so "+007" reads as 7 and "-5" as -5. A bare sign leaves no
    // digits and is refused by allDigits.
    const bool negative = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
    if (!allDigits(word)) return std::nullopt;
    word = withoutLeadingZeros(word);
    // Twelve digits stay far inside int64_t, so from_chars cannot overflow even when high is
    // INT64_MAX. Larger values are refused rather than wrapped.
    if (word.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

enum class NumberRead { Value, NotANumber, TooManyDigits };

// decimal = [ "+" | "-" ] ( digits "." [ digits ] | "." digits | digits ): its exact value.
NumberRead decimalValue(std::string_view text, std::size_t maxWholeDigits, BigFraction& out) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // A lone sign or a lone "." has neither part and is no number. "5." and ".5" are both numbers.
    if (whole.empty() && fraction.empty()) return NumberRead::NotANumber;
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction))) return NumberRead::NotANumber;
    whole = whole.empty() ? std::string_view("0") : withoutLeadingZeros(whole);
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);  // npos + 1 == 0: all zeros
    // The bound on whole digits is the caller's: six for cents, kMaxScalaTermDigits for hertz. The
    // bound on decimals is fixed and counted after the closing zeros are dropped.
    if (whole.size() > maxWholeDigits || fraction.size() > kMaxCentsDecimals) return NumberRead::TooManyDigits;
    // For example, "-012.500" gives whole "12" and fraction "5", so the digits are "125" over 10,
    // reduced to -25/2.
    std::string digits(whole);
    digits.append(fraction);
    BigInt num = BigInt::fromString(digits);
    if (negative) num.negate();
    out = BigFraction::reduced(std::move(num), BigInt(1).multiplyPow10(static_cast<std::int32_t>(fraction.size())));
    return NumberRead::Value;
}

// The value's characters at the start of a word: "3/2" of "3/2fifth"; the rest is ignored.
std::string_view valuePart(std::string_view word) {
    // The scan stops at the first letter or blank. Signs and slashes are taken in any position
    // here and checked later by readPitch.
    std::size_t end = 0;
    while (end < word.size() &&
           (isDigit(word[end]) || word[end] == '.' || word[end] == '/' || word[end] == '-' || word[end] == '+')) {
        ++end;
    }
    return word.substr(0, end);
}

// pitch = cents | ratio; cents = decimal with a "."; ratio = [ sign ] digits [ "/" [ sign ] digits ]
std::optional<std::string> readPitch(std::string_view line, std::size_t number, ScaleDegree& out) {
    // The whole word goes into the fault message, but only its value part is parsed.
    const std::string_view word = firstWord(line);
    const std::string_view value = valuePart(word);
    const std::string tag = lineTag(number);
    const std::string invalid = tag + "altezza non valida: " + quoted(visible(word));
    if (value.empty()) return invalid;
    out.text = std::string(value);
    // Any "." makes the value cents, as in "700." or "701.955". A "/" beside a point is refused.
    if (value.find('.') != std::string_view::npos) {
        if (value.find('/') != std::string_view::npos) return invalid;
        BigFraction cents;
        const NumberRead read = decimalValue(value, kMaxCentsWholeDigits, cents);
        if (read == NumberRead::NotANumber) return invalid;
        if (read == NumberRead::TooManyDigits) {
            return tag + "altezza fuori misura (al massimo 999999 cent e 100 decimali): " + quoted(visible(value));
        }
        out.pitch = Pitch::fromCents(cents);
        return std::nullopt;
    }
    // Without a slash the denominator is "1", so "2" reads as 2/1.
    const std::size_t slash = value.find('/');
    std::string_view terms[2] = {value.substr(0, slash),
                                 slash == std::string_view::npos ? std::string_view("1") : value.substr(slash + 1)};
    bool negative = false;
    // Signs may stand on either term and cancel out: "-3/-2" reads as 3/2, while "3/-2" is refused
    // below as non-positive.
    for (std::string_view& t : terms) {
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
            negative = negative != (t.front() == '-');
            t.remove_prefix(1);
        }
        if (!allDigits(t)) return invalid;
        t = withoutLeadingZeros(t);
        if (t.size() > kMaxScalaTermDigits) {
            return tag + "numero con troppe cifre (oltre " + numberText(kMaxScalaTermDigits) + "): " + quoted(visible(value));
        }
    }
    BigInt num = BigInt::fromString(terms[0]);
    const BigInt den = BigInt::fromString(terms[1]);
    // The zero denominator is checked before the sign, so "0/0" is reported as a zero denominator.
    if (den.isZero()) return tag + "denominatore zero: " + echoed(visible(value));
    if (negative || num.isZero()) return tag + "rapporto non positivo: " + echoed(visible(value));
    out.pitch = Pitch::fromRatio(BigFraction::reduced(std::move(num), den));
    return std::nullopt;
}

// The arguments of an @ABL directive: words split by blanks, "double quotes" keeping blanks.
std::vector<std::string> directiveArguments(std::string_view s) {
    // For example, ` A "B flat" C` gives A, B flat and C. An unclosed quote takes the rest of the
    // line, and an empty pair "" gives an empty word.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string word;
        if (s[i] == '"') {
            const std::size_t close = s.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? s.size() : close;
            word = std::string(s.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            while (i < s.size() && !isBlank(s[i])) word += s[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

constexpr std::string_view kDirective = "@ABL";

// An .ascl directive on a comment line; unknown directives are left alone.
std::optional<std::string> readDirective(std::string_view comment, std::size_t number, Scale& scale,
                                         std::size_t& referenceLine) {
    // The "!" and the blanks around the rest are dropped. Anything that does not start with @ABL,
    // or has no arguments after it, stays an ordinary comment.
    std::string_view rest = trimmed(trimmed(comment).substr(1));
    if (rest.substr(0, kDirective.size()) != kDirective) return std::nullopt;
    const std::vector<std::string> args = directiveArguments(rest.substr(kDirective.size()));
    if (args.empty()) return std::nullopt;
    if (args[0] == "NOTE_NAMES") {
        // A later NOTE_NAMES line replaces the earlier names. Each name is decoded the same way as
        // the description.
        scale.noteNames.clear();
        for (std::size_t i = 1; i < args.size(); ++i) scale.noteNames.push_back(asUtf8(args[i]));
    } else if (args[0] == "REFERENCE_PITCH") {
        const std::string fault = lineTag(number) + "REFERENCE_PITCH vuole ottava, indice e frequenza in Hz";
        if (args.size() < 4) return fault;
        // The index is only bounded by kMaxScalaNotes here. Its check against the real scale size
        // waits for the end of readScala, when the size is known.
        const std::optional<std::int64_t> octave = smallInteger(args[1], -kMaxMapDegree, kMaxMapDegree);
        const std::optional<std::int64_t> index = smallInteger(args[2], 0, kMaxScalaNotes);
        BigFraction hz;
        // The frequency must be a positive decimal, such as "440" or "261.6256". Any failure among
        // the three arguments gives the same single message.
        if (!octave || !index || decimalValue(args[3], kMaxScalaTermDigits, hz) != NumberRead::Value ||
            hz.num.isNegative() || hz.num.isZero()) {
            return fault;
        }
        scale.reference = ScaleReference{*octave, *index, std::move(hz)};
        // The line number is kept so the size check after the whole file can name this line. A
        // later REFERENCE_PITCH replaces both the reference and the line.
        referenceLine = number;
    }
    return std::nullopt;
}

// ok stays false, so the caller sees a refusal with only the message set.
ScalaRead refused(std::string message) {
    ScalaRead r;
    r.message = std::move(message);
    return r;
}

}  // namespace

// part records how far the file has got. Each non-comment line moves it forward, and whatever part
// is left unfinished at the end picks the refusal.
ScalaRead readScala(std::string_view text) {
    // file = { comment } description { comment } count { comment | blank } pitch ...
    Lines lines{text};
    std::string_view line;
    ScalaRead result;
    Scale& scale = result.scale;
    enum class Part { Description, Count, Pitches, Done } part = Part::Description;
    std::int64_t declared = 0;
    std::size_t referenceLine = 0;
    while (lines.next(line)) {
        // Lines cuts only at '\n', so the '\r' of a CRLF file is removed here before it can reach
        // the description or a number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Comments are handled before the part switch, so they may fall anywhere, even between
        // pitches. A directive fault stops the read at once.
        if (isComment(line)) {
            if (auto fault = readDirective(line, lines.number, scale, referenceLine)) return refused(*fault);
            continue;
        }
        switch (part) {
            case Part::Description:
                // The description is the first non-comment line, even when it is blank.
                scale.description = asUtf8(trimmed(line));
                part = Part::Count;
                break;
            case Part::Count: {
                if (trimmed(line).empty()) break;
                const std::string_view word = firstWord(line);
                // Any integer is accepted at first, so an oversized count gets the "troppe note"
                // message with its own text. A negative count fails the low bound of 0.
                const std::optional<std::int64_t> count = smallInteger(word, 0, INT64_MAX);
                if (!count) return refused(lineTag(lines.number) + "numero di note non valido");
                if (*count > kMaxScalaNotes) {
                    return refused(lineTag(lines.number) + "troppe note: " + echoed(word) + " (al massimo " +
                                   numberText(kMaxScalaNotes) + ")");
                }
                declared = *count;
                // The reservation is capped at 4096, so a large declared count costs no memory
                // until its pitches actually appear.
                scale.degrees.reserve(static_cast<std::size_t>(std::min<std::int64_t>(declared, 4096)));
                // A count of zero needs no pitch lines and goes straight to Done.
                part = declared == 0 ? Part::Done : Part::Pitches;
                break;
            }
            case Part::Pitches: {
                if (trimmed(line).empty()) break;
                ScaleDegree degree;
                if (auto fault = readPitch(line, lines.number, degree)) return refused(*fault);
                scale.degrees.push_back(std::move(degree));
                // Reaching the declared count ends the pitches. Later lines are ignored, except
                // that directives on comments are still read.
                if (static_cast<std::int64_t>(scale.degrees.size()) == declared) part = Part::Done;
                break;
            }
            case Part::Done:
                break;
        }
    }
    if (part == Part::Description) return refused("Il file non contiene una scala");
    if (part == Part::Count) return refused("Manca il numero di note");
    if (part == Part::Pitches) {
        // For example, 12 declared notes with 10 pitches read gives "Mancano 2 note".
        return refused("Mancano " + numberText(declared - static_cast<std::int64_t>(scale.degrees.size())) +
                       " note: il file ne dichiara " + numberText(declared));
    }
    // With zero degrees, max(size, 1) still lets index 0 stand. Otherwise the index must name an
    // existing degree, 0 to 11 for a 12-note scale.
    if (scale.reference && scale.reference->index >= static_cast<std::int64_t>(std::max<std::size_t>(scale.size(), 1))) {
        return refused(lineTag(referenceLine) + "REFERENCE_PITCH indica il grado " + numberText(scale.reference->index) +
                       ", ma la scala ha " + numberText(scale.size()) + " note");
    }
    result.ok = true;
    return result;
}

KeyboardMapRead readKeyboardMap(std::string_view text) {
    // map = size first last middle reference frequency octave { entry }, one a line, comments between
    KeyboardMapRead result;
    KeyboardMap& map = result.map;
    // name and invalid build messages such as "primo tasto non valido: ...". low and high are the
    // bounds handed to smallInteger.
    struct Field {
        const char* name;     // as the messages say it
        const char* invalid;  // its agreement: "non valido", "non valida"
        std::int64_t low;
        std::int64_t high;
    };
    // These are the seven header lines, in file order; field indexes this table. The frequency's
    // 0,0 bounds are never used, because that field is read by decimalValue.
    static constexpr Field kFields[] = {
        {"dimensione della mappa", " non valida: ", 0, kMaxMapSize},
        {"primo tasto", " non valido: ", 0, 127},
        {"ultimo tasto", " non valido: ", 0, 127},
        {"tasto centrale", " non valido: ", 0, 127},
        {"tasto di riferimento", " non valido: ", 0, 127},
        {"frequenza di riferimento", " non valida: ", 0, 0},
        {"grado dell'ottava formale", " non valido: ", -kMaxMapDegree, kMaxMapDegree},
    };
    constexpr std::size_t kFrequencyField = 5;
    Lines lines{text};
    std::string_view line;
    std::size_t field = 0;
    while (lines.next(line)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines are skipped everywhere in a map, unlike in a scale.
        if (isComment(line) || trimmed(line).empty()) continue;
        const std::string_view word = firstWord(line);
        const std::string tag = lineTag(lines.number);
        // Until all seven header fields are read, each line fills the next field.
        if (field < std::size(kFields)) {
            const Field& f = kFields[field];
            if (field == kFrequencyField) {
                BigFraction hz;
                if (decimalValue(word, kMaxScalaTermDigits, hz) != NumberRead::Value || hz.num.isNegative() ||
                    hz.num.isZero()) {
                    result.message = tag + f.name + f.invalid + quoted(visible(word));
                    return result;
                }
                map.referenceFrequency = std::move(hz);
            } else {
                const std::optional<std::int64_t> v = smallInteger(word, f.low, f.high);
                if (!v) {
                    result.message = tag + f.name + f.invalid + quoted(visible(word)) + " (da " + numberText(f.low) +
                                     " a " + numberText(f.high) + ")";
                    return result;
                }
                // Field 6, the degree of the formal octave, falls to default.
                switch (field) {
                    case 0: map.size = *v; break;
                    case 1: map.firstKey = static_cast<int>(*v); break;
                    case 2: map.lastKey = static_cast<int>(*v); break;
                    case 3: map.middleKey = static_cast<int>(*v); break;
                    case 4: map.referenceKey = static_cast<int>(*v); break;
                    default: map.octaveDegree = *v; break;
                }
            }
            ++field;
            continue;
        }
        // Entries past map.size are skipped, not refused. A size of 0 ignores every entry.
        if (static_cast<std::int64_t>(map.entries.size()) >= map.size) continue;  // past the map: ignored
        // An x marks a key with no degree and is stored as an empty optional.
        if (word == "x" || word == "X") {
            map.entries.emplace_back();
        } else {
            const std::optional<std::int64_t> v = smallInteger(word, -kMaxMapDegree, kMaxMapDegree);
            if (!v) {
                result.message = tag + "voce della mappa non valida (un grado o x): " + quoted(visible(word));
                return result;
            }
            map.entries.emplace_back(*v);
        }
        // The word as written is kept beside each entry, so entryTexts stays in step with entries.
        map.entryTexts.emplace_back(word);
    }
    // A file that ends inside the header names the first field it lacks.
    if (field < std::size(kFields)) {
        result.message = std::string("Il file finisce prima di: ") + kFields[field].name;
        return result;
    }
    // Positions a short file leaves out play nothing, as an "x" would.
    while (static_cast<std::int64_t>(map.entries.size()) < map.size) {
        map.entries.emplace_back();
        map.entryTexts.emplace_back("x");
    }
    result.ok = true;
    return result;
}

namespace {

// The ratio is written as numerator/denominator, for example "3/2".
std::string fractionText(const BigFraction& f) { return f.num.toString() + "/" + f.den.toString(); }

std::string nameArgument(const std::string& name) {
    // A name that holds a blank or a tab, or is empty, is wrapped in double quotes, so
    // directiveArguments reads it back as one word.
    return name.find_first_of(" \t") == std::string::npos && !name.empty() ? name : "\"" + name + "\"";
}

}  // namespace

std::string scalaText(const Scale& scale, std::string_view fileName) {
    // The file name goes on a first comment line. The count line and each pitch line start with a
    // blank.
    std::string out = "! " + std::string(fileName) + "\n!\n" + scale.description + "\n " + numberText(scale.size()) + "\n!\n";
    for (const ScaleDegree& d : scale.degrees) {
        // A rational pitch is written as its reduced fraction; any other pitch goes through
        // centsDecimalText.
        out += " " + (d.pitch.isRational() ? fractionText(d.pitch.ratio) : centsDecimalText(d.pitch)) + "\n";
    }
    // The directives come after the pitches, on comment lines that readScala passes to
    // readDirective.
    if (!scale.noteNames.empty()) {
        out += "!\n! @ABL NOTE_NAMES";
        for (const std::string& name : scale.noteNames) out += " " + nameArgument(name);
        out += "\n";
    }
    if (scale.reference) {
        // The reference frequency is written as a decimal with at most kMaxCentsDecimals decimals.
        out += "! @ABL REFERENCE_PITCH " + numberText(scale.reference->octave) + " " + numberText(scale.reference->index) +
               " " + scale.reference->frequency.toDecimalString(kMaxCentsDecimals) + "\n";
    }
    return out;
}

std::string keyboardMapText(const KeyboardMap& map) {
    std::string out = "! Mappa della tastiera\n";
    out += "! Dimensione della mappa\n" + numberText(map.size) + "\n";
    out += "! Primo e ultimo tasto\n" + numberText(map.firstKey) + "\n" + numberText(map.lastKey) + "\n";
    out += "! Tasto centrale (grado 0)\n" + numberText(map.middleKey) + "\n";
    out += "! Tasto di riferimento\n" + numberText(map.referenceKey) + "\n";
    std::string hz = map.referenceFrequency.toDecimalString(kMaxCentsDecimals);
    // A whole frequency gains ".0", so 440 is written "440.0" and the line always holds a decimal
    // point.
    if (hz.find('.') == std::string::npos) hz += ".0";
    out += "! Frequenza di riferimento (Hz)\n" + hz + "\n";
    out += "! Grado dell'ottava formale\n" + numberText(map.octaveDegree) + "\n";
    out += "! Mappa\n";
    // Empty entries are written as x, the form readKeyboardMap takes back.
    for (const std::optional<std::int64_t>& e : map.entries) out += (e ? numberText(*e) : std::string("x")) + "\n";
    return out;
}

}  // namespace veltrano
