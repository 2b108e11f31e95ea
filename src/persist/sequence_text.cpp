// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a `.sequenza` text into a checked Sequence: times and option values as exact
// fractions, formulas through the engine's own lock step, every fault named by its line.
// Every number's digits, every line's length and the formulas' time are bounded.
#include "persist/sequence_text.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/quoted_text.h"
#include "base/number_text.h"
#include "formula/evaluate_formula.h"
#include "formula/formula_lock.h"
#include "persist/chord_text.h"

namespace veltrano {

namespace {

// Checks a sequence text line by line and builds a Sequence from it. checkSequence creates a
// Reader, whose readAll splits the text into lines, cuts the '#' comments and hands each line to
// readLine. readLine parses the time with parseTime and reads the options through readOption into
// values carried over from the previous line. Only then does it send the formula to
// lockLineFormula, which caches each distinct text and shares one deadline across the whole read.
// The first fault stops the read and is kept in Reader::fault. checkSequence turns every exception
// except cancellation into a message.
constexpr std::string_view kGlideMark = "->";
// fine ends a sequence. After it, only blank or comment-only lines may follow.
constexpr std::string_view kEndWord = "fine";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string lineTag(std::size_t line) { return "Riga " + numberText(line) + ": "; }

// Sign of a - b. Denominators are positive, as BigFraction keeps them.
int compareFractions(const BigFraction& a, const BigFraction& b) {
    if (a.den == b.den) return a.num.compare(b.num);  // whole seconds mostly: no products
    // Cross-multiplying keeps the sign because both denominators are positive: 1/2 against 2/3
    // compares 3 with 4.
    return a.num.multiply(b.den).compare(b.num.multiply(a.den));
}

BigFraction wholeNumber(std::uint64_t n) { return BigFraction(BigInt(n), BigInt(1)); }

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// What reading a number gave: a value, no number, or more digits than a number may have.
enum class NumberRead { Value, NotANumber, TooManyDigits };

std::string_view withoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    // When every digit is zero the result is empty; unsignedDecimal and parseTime turn that back
    // into "0".
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// decimal = digits [ "." digits ]: the exact value, reduced, into `out`. Zeros in front and
// zeros closing the decimals are dropped before the digits are counted, so that only a
// bounded number of digits reaches the big numbers: reducing is quadratic in them.
NumberRead unsignedDecimal(std::string_view text, BigFraction& out) {
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Both sides of a point need digits, so "5.", ".5" and "" are no numbers. A sign is no digit
    // either, so "+1" is refused.
    if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction))) return NumberRead::NotANumber;
    whole = withoutLeadingZeros(whole);
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);  // npos + 1 == 0: all zeros
    // The bound covers the whole and decimal digits together. For example, "0012.2500" counts 4
    // digits ("12" and "25") and reads 1225/100, reduced to 49/4.
    if (whole.size() + fraction.size() > kMaxSequenceNumberDigits) return NumberRead::TooManyDigits;
    std::string digits(whole);
    digits.append(fraction);
    // An all-zero value such as "000.00" leaves no digits and reads as 0.
    if (digits.empty()) digits = "0";
    const BigInt denominator = BigInt(1).multiplyPow10(static_cast<std::int32_t>(fraction.size()));
    out = BigFraction::reduced(BigInt::fromString(digits), denominator);
    return NumberRead::Value;
}

// signed = [ "-" ] decimal. A sign is read so that "-0.5" is reported out of range rather
// than as no number at all.
NumberRead signedDecimal(std::string_view text, BigFraction& out) {
    // Only "-" is taken as a sign; "+1" reaches unsignedDecimal and fails as no number.
    const bool negative = !text.empty() && text.front() == '-';
    const NumberRead read = unsignedDecimal(negative ? text.substr(1) : text, out);
    if (read == NumberRead::Value && negative) out.num.negate();
    return read;
}

// time = seconds | m ":" ss | h ":" mm ":" ss
// seconds = decimal; ss = two digits [ "." digits ]; m, mm = digits below 60 (mm: two)
NumberRead parseTime(std::string_view text, BigFraction& out) {
    // The text is split at colons into at most three fields, and a fourth field makes it no time.
    // For example, "1:02:03.5" gives "1", "02" and "03.5".
    std::string_view fields[3];
    std::size_t count = 0;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        if (count == 3) return NumberRead::NotANumber;
        fields[count++] = text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    // Without a colon the time is plain seconds of any size, such as "90.5".
    if (count == 1) return unsignedDecimal(fields[0], out);

    // The seconds field of the colon forms: two whole digits below 60, any decimals.
    const std::string_view ss = fields[count - 1];
    // ss must start with two digits, the first no higher than 5, so "59.9" passes while "60" and
    // "7" do not. Anything after the two digits must begin a decimal part.
    if (ss.size() < 2 || !isDigit(ss[0]) || !isDigit(ss[1]) || ss[0] > '5') return NumberRead::NotANumber;
    if (ss.size() > 2 && ss[2] != '.') return NumberRead::NotANumber;
    BigFraction seconds;
    const NumberRead secondsRead = unsignedDecimal(ss, seconds);
    if (secondsRead != NumberRead::Value) return secondsRead;

    // widthLow and widthHigh bound the digit count: m takes one or two digits, mm exactly two.
    auto belowSixty = [](std::string_view field, std::size_t widthLow, std::size_t widthHigh) -> std::optional<int> {
        if (field.size() < widthLow || field.size() > widthHigh || !allDigits(field)) return std::nullopt;
        int value = 0;
        std::from_chars(field.data(), field.data() + field.size(), value);
        if (value >= 60) return std::nullopt;
        return value;
    };
    BigInt wholeSeconds;
    // In m:ss, "2:30" gives 120 plus 30, which is 150 seconds.
    if (count == 2) {
        const std::optional<int> minutes = belowSixty(fields[0], 1, 2);
        if (!minutes) return NumberRead::NotANumber;
        wholeSeconds = BigInt(*minutes * 60);
    } else {
        // In h:mm:ss, "1:02:03.5" gives 3600 for the hours and 120 for the minutes; adding 7/2
        // seconds makes 7447/2, which is 3723.5 seconds.
        const std::optional<int> minutes = belowSixty(fields[1], 2, 2);
        if (!minutes || !allDigits(fields[0])) return NumberRead::NotANumber;
        // Hours are bounded by their digits only: the 24-hour bound names a time beyond it as such.
        const std::string_view hours = withoutLeadingZeros(fields[0]);
        if (hours.size() > kMaxSequenceNumberDigits) return NumberRead::TooManyDigits;
        wholeSeconds = BigInt::fromString(hours.empty() ? std::string_view("0") : hours)
                           .multiplySmall(3600)
                           .add(BigInt(*minutes * 60));
    }
    out = BigFraction::add(seconds, BigFraction(wholeSeconds, BigInt(1)));
    return NumberRead::Value;
}

// Called only on text that has already been read as a bounded decimal. If from_chars fails, the 0
// is kept.
float toFloat(std::string_view decimalText) {
    float value = 0.0f;
    std::from_chars(decimalText.data(), decimalText.data() + decimalText.size(), value);
    return value;
}

// Each kind's number is its bit in readLine's seen mask, and the eleven kinds fit in an unsigned.
enum class OptionKind : unsigned { Binaural, Fundamental, Octave, Fifth, Phi, Volume, Noise, Isochronic, Waveform, Chord, Curve };

struct OptionName {
    std::string_view name;
    OptionKind kind;
};

// Each name is matched whole against the text before "=" in readLine.
constexpr OptionName kOptions[] = {
    {"binaurale", OptionKind::Binaural}, {"fond", OptionKind::Fundamental}, {"ottava", OptionKind::Octave},
    {"quinta", OptionKind::Fifth},       {"phi", OptionKind::Phi},          {"volume", OptionKind::Volume},
    {"rumore", OptionKind::Noise},       {"isocrono", OptionKind::Isochronic}, {"forma", OptionKind::Waveform},
    {"accordo", OptionKind::Chord}, {"curva", OptionKind::Curve},
};

// The panel takes any finite float for its binaural offset, either sign; so does a sequence.
const BigFraction& largestBinaural() {
    // The bound is exact, so readOption compares a value with it without any float conversion.
    static const BigFraction largest(BigInt::fromString("340282346638528859811704183484516925440"), BigInt(1));
    return largest;
}

std::string tooManyDigits(std::string_view label, std::string_view value) {
    return std::string(label) + " con troppe cifre (al massimo " + numberText(kMaxSequenceNumberDigits) +
           " significative): " + quoted(value);
}

// An option's value as a signed decimal into `out`, or the fault after "Riga N: ".
std::optional<std::string> readSigned(std::string_view label, std::string_view value, BigFraction& out) {
    switch (signedDecimal(value, out)) {
        case NumberRead::Value:
            return std::nullopt;
        case NumberRead::TooManyDigits:
            return tooManyDigits(label, value);
        case NumberRead::NotANumber:
            break;
    }
    return std::string(label) + " non è un numero: " + quoted(value);
}

// A level from 0 to 1 ("fond=", "volume=", the noise's level): the float, or the fault
// after "Riga N: ".
std::optional<std::string> readUnit(std::string_view label, std::string_view value, float& out) {
    BigFraction x;
    if (auto fault = readSigned(label, value, x)) return fault;
    // The bounds are checked on the exact fraction, so "1.00000001" is refused even though it
    // would round to 1.0f.
    if (x.num.isNegative() || compareFractions(x, wholeNumber(1)) > 0) {
        return std::string(label) + " fuori intervallo (da 0 a 1): " + echoed(value);
    }
    out = x.num.isZero() ? 0.0f : toFloat(value);  // "-0" is no negative level
    return std::nullopt;
}

std::optional<std::string> readOption(OptionKind kind, std::string_view name, std::string_view value,
                                      SequenceValues& values) {
    switch (kind) {
        case OptionKind::Binaural: {
            BigFraction x;
            if (auto fault = readSigned(name, value, x)) return fault;
            // Comparing |num| with the bound times den compares |x| with the bound without a
            // division.
            if (x.num.compareMagnitude(largestBinaural().num.multiply(x.den)) > 0) {
                return std::string(name) + " fuori scala (da -3.4e38 a 3.4e38 Hz): " + echoed(value);
            }
            values.binaural = std::move(x);
            return std::nullopt;
        }
        case OptionKind::Isochronic: {
            BigFraction x;
            if (auto fault = readSigned(name, value, x)) return fault;
            // The isochronic rate must lie between 0 and kMaxIsochronicHz inclusive, compared
            // exactly.
            if (x.num.isNegative() || compareFractions(x, wholeNumber(kMaxIsochronicHz)) > 0) {
                return std::string(name) + " fuori intervallo (da 0 a " + numberText(kMaxIsochronicHz) +
                       " Hz): " + echoed(value);
            }
            values.isochronic = std::move(x);
            return std::nullopt;
        }
        case OptionKind::Noise: {
            // noise = ( "bianco" | "rosa" | "marrone" ) ":" level
            const std::size_t colon = value.find(':');
            if (colon == std::string_view::npos) {
                return "rumore vuole COLORE:LIVELLO (bianco, rosa o marrone; livello da 0 a 1): " + quoted(value);
            }
            const std::string_view colourName = value.substr(0, colon);
            const std::optional<NoiseColour> colour = noiseColourNamed(colourName);
            if (!colour) {
                return "colore del rumore sconosciuto (bianco, rosa o marrone): " + quoted(colourName);
            }
            float level = 0.0f;
            if (auto fault = readUnit("livello del rumore", value.substr(colon + 1), level)) return fault;
            // Colour and level are stored only after both have been read.
            values.noise = *colour;
            values.noiseLevel = level;
            return std::nullopt;
        }
        case OptionKind::Waveform: {
            const std::optional<Waveform> waveform = waveformFromName(value);
            if (!waveform) return "forma d'onda sconosciuta (sinusoide, quadra, dente o triangolo): " + quoted(value);
            values.waveform = *waveform;
            return std::nullopt;
        }
        case OptionKind::Curve:
            // Read with the line: it needs the glide's arrow, which comes last.
            if (value != "log" && value != "lineare") return "curva sconosciuta (lineare o log): " + quoted(value);
            return std::nullopt;
        case OptionKind::Chord: {
            // A chord fault already carries its own text, so it is returned without a label.
            ChordCheck chord = readChord(value);
            if (!chord.ok) return std::move(chord.message);
            values.chord = std::move(chord.chord);
            return std::nullopt;
        }
        case OptionKind::Fundamental:
            return readUnit(name, value, values.fundamental);
        case OptionKind::Octave:
            return readUnit(name, value, values.octave);
        case OptionKind::Fifth:
            return readUnit(name, value, values.fifth);
        case OptionKind::Phi:
            return readUnit(name, value, values.phi);
        case OptionKind::Volume:
            return readUnit(name, value, values.volume);
    }
    return std::nullopt;
}

// offset lets readLine cut the formula out of the line with its inner spacing kept.
struct Token {
    std::string_view text;
    std::size_t offset;  // in the line
};

// tokens is reused across lines, so it is cleared first. Its views point into line.
void splitTokens(std::string_view line, std::vector<Token>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) tokens.push_back({line.substr(start, i - start), start});
    }
}

// Any "=" marks an option, so the formula ends at the first token that holds one.
bool isOptionToken(std::string_view token) { return token.find('=') != std::string_view::npos; }

// The budget as the message names it: "10 s", "0.25 s".
std::string secondsText(std::chrono::milliseconds budget) {
    char text[32];
    // For example, 250 ms gives "0.25" in to_chars' shortest form. If to_chars fails, only " s" is
    // left.
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(budget.count()) / 1000.0);
    return (error == std::errc() ? std::string(text, end) : std::string()) + " s";
}

struct Reader {
    // The deadline starts when the Reader is built, so the budget covers the whole sequence, not
    // each formula.
    explicit Reader(std::chrono::milliseconds formulaBudget)
        : budget(formulaBudget), deadline(std::chrono::steady_clock::now() + formulaBudget) {}

    Sequence sequence;
    std::vector<std::string> notes;
    std::unordered_map<std::string, BigFraction> formulas;  // by their text: sequences repeat them
    std::vector<Token> tokens;
    // Counts every line with a time, the fine line included, against kMaxSequenceLines.
    std::size_t timeLines = 0;
    std::size_t endLine = 0;  // the `fine` line, once read
    std::string endTime;
    std::string fault;
    // Every formula's metered work runs under this deadline, so a slow one stops at it too.
    std::chrono::milliseconds budget;
    WorkDeadlineScope deadline;

    // It always returns false, so callers can write return fail(...). The text is stored through
    // visible.
    bool fail(std::size_t line, std::string_view text) {
        fault = lineTag(line) + visible(text);
        return false;
    }

    bool failOverBudget(std::size_t line) {
        return fail(line, "lettura interrotta: le formule hanno superato il tempo concesso (" + secondsText(budget) +
                              " per tutta la sequenza)");
    }

    // The line's formula through the engine, once per distinct text; nothing when the line
    // has failed.
    const BigFraction* lockLineFormula(std::size_t number, const std::string& formula) {
        // A cached formula is returned even after the deadline, since reusing it costs no work.
        auto known = formulas.find(formula);
        if (known != formulas.end()) return &known->second;
        if (deadline.expired()) {
            failOverBudget(number);
            return nullptr;
        }
        FormulaLock lock = lockFormula(formula);
        // The engine takes every failure into its log; these three are the load's, not the line's.
        if (workCancelled()) throw WorkCancelled();
        // The time is checked again after the lock because the lock itself may have used up the
        // budget. The line then fails with the budget message.
        if (deadline.expired()) {
            failOverBudget(number);
            return nullptr;
        }
        // Out of memory becomes bad_alloc, so checkSequence gives its own message for the whole
        // load.
        if (lock.outOfMemory) throw std::bad_alloc();
        if (lock.refused) {
            fail(number, lock.refusal);
            return nullptr;
        }
        // Only accepted formulas are cached. The returned pointer stays valid after later inserts,
        // because unordered_map never moves its elements.
        return &formulas.emplace(formula, std::move(lock.fraction)).first->second;
    }

    // line = [ time ( "fine" | formula { option } [ "->" ] ) ]   (the comment already cut)
    // option = name "=" value; the formula is every token before the first option or "->"
    bool readLine(std::size_t number, std::string_view line) {
        splitTokens(line, tokens);
        if (tokens.empty()) return true;
        // Any token after fine is a fault, while blank and comment-only lines have already passed
        // above.
        if (endLine != 0) {
            return fail(number, "dopo fine (riga " + numberText(endLine) + ") non può seguire altro: " +
                                    quoted(tokens.front().text));
        }
        const std::string_view timeText = tokens.front().text;
        // start is built in place for parseTime to fill, then moved either into the line or into
        // the sequence's end.
        std::optional<BigFraction> start(std::in_place);
        switch (parseTime(timeText, *start)) {
            case NumberRead::Value:
                break;
            case NumberRead::TooManyDigits:
                return fail(number, tooManyDigits("tempo", timeText));
            case NumberRead::NotANumber:
                return fail(number, "tempo non valido: " + quoted(timeText));
        }
        if (++timeLines > kMaxSequenceLines) {
            return fail(number, "troppe righe con un tempo (al massimo " + numberText(kMaxSequenceLines) + ")");
        }
        // Times are compared as exact fractions, so a time even slightly past the bound is
        // refused.
        if (compareFractions(*start, wholeNumber(kMaxSequenceSeconds)) > 0) {
            return fail(number, "il tempo " + echoed(timeText) + " supera le 24 ore");
        }
        if (!sequence.lines.empty()) {
            const SequenceLine& previous = sequence.lines.back();
            // Times must rise strictly; a line with the same time as the one before is refused.
            if (compareFractions(*start, previous.start) <= 0) {
                return fail(number, "il tempo " + echoed(timeText) + " non segue quello della riga " +
                                        numberText(previous.lineNumber) + " (" + echoed(previous.time) + ")");
            }
        }

        // fine must stand alone after its time. A glide on the line before it would have no
        // target, so that fault is reported on the earlier line.
        if (tokens.size() >= 2 && tokens[1].text == kEndWord) {
            if (tokens.size() > 2) {
                return fail(number, "fine non vuole altro sulla sua riga: " + quoted(tokens[2].text));
            }
            if (!sequence.lines.empty() && sequence.lines.back().glide) {
                return fail(sequence.lines.back().lineNumber, "una transizione (->) non può arrivare a fine");
            }
            // fine is not added to the lines; its time becomes the end of the sequence.
            endLine = number;
            endTime = std::string(timeText);
            sequence.end = std::move(*start);
            return true;
        }

        // For example, in "0 440 * 2 volume=0.5 ->" the tokens 440, * and 2 come before the first
        // option, so the formula is "440 * 2".
        std::size_t firstOption = 1;
        while (firstOption < tokens.size() && !isOptionToken(tokens[firstOption].text) &&
               tokens[firstOption].text != kGlideMark) {
            ++firstOption;
        }
        if (firstOption == 1) return fail(number, "manca la formula dopo il tempo " + echoed(timeText));
        // The formula is cut from the line between its first and last tokens, so the spacing
        // inside it is kept as written.
        const std::size_t formulaEnd = tokens[firstOption - 1].offset + tokens[firstOption - 1].text.size();
        std::string formula(line.substr(tokens[1].offset, formulaEnd - tokens[1].offset));
        if (formula.size() > kMaxFormulaLength) {
            return fail(number, "formula troppo lunga (al massimo " + numberText(kMaxFormulaLength) + " caratteri)");
        }

        SequenceLine out;
        out.lineNumber = number;
        out.time = std::string(timeText);
        // Options persist: each line starts from the previous line's values, the first from the
        // factory values, and only its own options change them.
        out.values = sequence.lines.empty() ? factorySequenceValues() : sequence.lines.back().values;
        // seen holds one bit per option kind, so naming the same option twice on a line is a
        // fault.
        unsigned seen = 0;
        for (std::size_t t = firstOption; t < tokens.size(); ++t) {
            const std::string_view token = tokens[t].text;
            if (token == kGlideMark) {
                if (t + 1 != tokens.size()) {
                    return fail(number, "la transizione (->) deve essere l'ultima cosa sulla riga");
                }
                out.glide = true;
                continue;
            }
            const std::size_t equals = token.find('=');
            if (equals == std::string_view::npos) {
                return fail(number, "dopo le opzioni è atteso solo ->, non " + quoted(token));
            }
            const std::string_view name = token.substr(0, equals);
            const OptionName* option = nullptr;
            for (const OptionName& o : kOptions) {
                if (o.name == name) option = &o;
            }
            if (option == nullptr) return fail(number, "opzione sconosciuta: " + quoted(token));
            const unsigned bit = 1u << static_cast<unsigned>(option->kind);
            if ((seen & bit) != 0) return fail(number, "opzione ripetuta: " + std::string(name));
            seen |= bit;
            if (auto optionFault = readOption(option->kind, name, token.substr(equals + 1), out.values)) {
                return fail(number, std::move(*optionFault));
            }
            // readOption only checks the curve's value; it is stored here on the line. Any value
            // other than log is linear.
            if (option->kind == OptionKind::Curve) {
                out.curve = token.substr(equals + 1) == "log" ? GlideCurve::Log : GlideCurve::Linear;
            }
        }
        // This is checked after all the tokens because the arrow comes last.
        if (out.curve == GlideCurve::Log && !out.glide) {
            return fail(number, "curva=log vale solo su una transizione (una riga che finisce con ->)");
        }

        // The formula runs last, so faults in the options are reported without spending any of the
        // budget.
        const BigFraction* frequency = lockLineFormula(number, formula);
        if (frequency == nullptr) return false;
        // As the direct lock says it: the value stays the engine's N : 0 = N.
        if (frequency->zeroDivTrigger) notes.push_back(lineTag(number) + kZeroDivisionNote);
        out.values.frequency = *frequency;
        out.start = std::move(*start);
        out.formula = std::move(formula);
        sequence.lines.push_back(std::move(out));
        return true;
    }

    bool readAll(std::string_view text) {
        // A leading three-byte mark is dropped before the UTF-8 check, which names the first line
        // holding invalid bytes.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        if (const std::optional<std::size_t> bad = firstBadUtf8Line(text)) {
            return fail(*bad, "il testo non è UTF-8 valido");
        }
        const std::size_t newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // There is at most one line per newline, and the reservation is capped at
        // kMaxSequenceLines.
        sequence.lines.reserve(std::min(newlines + 1, kMaxSequenceLines));
        std::size_t number = 0;
        for (std::size_t from = 0; from < text.size();) {
            ++number;
            const std::size_t newline = text.find('\n', from);
            const std::size_t to = newline == std::string_view::npos ? text.size() : newline;
            std::string_view line = text.substr(from, to - from);
            from = to + 1;
            // The length is checked on the whole line, comment included, before the '#' cut.
            if (line.size() > kMaxSequenceLineBytes) {
                return fail(number, "riga troppo lunga (oltre " + numberText(kMaxSequenceLineBytes) + " byte)");
            }
            // Everything from the first '#' on is a comment. A line without one is kept whole,
            // because find gives npos.
            line = line.substr(0, line.find('#'));
            if (!readLine(number, line)) return false;
        }
        // These are three separate faults: no line with a time at all, no fine, or only a fine
        // line such as "0 fine".
        if (timeLines == 0) {
            fault = "La sequenza è vuota: nessuna riga con un tempo";
            return false;
        }
        if (endLine == 0) {
            fault = "La sequenza non ha una riga fine";
            return false;
        }
        if (sequence.lines.empty()) {
            fault = "La sequenza non ha righe da suonare prima di fine";
            return false;
        }
        // A logarithmic glide has no curve through zero: both its ends must be above it.
        for (std::size_t i = 0; i + 1 < sequence.lines.size(); ++i) {
            const SequenceLine& line = sequence.lines[i];
            if (line.curve != GlideCurve::Log) continue;
            const BigFraction* ends[] = {&line.values.frequency, &sequence.lines[i + 1].values.frequency};
            for (const BigFraction* end : ends) {
                // A value is above zero when its numerator is non-zero and has the same sign as
                // its denominator.
                if (end->num.isZero() || end->num.isNegative() != end->den.isNegative()) {
                    return fail(line.lineNumber, "curva=log vale solo tra due frequenze sopra zero");
                }
            }
        }
        return true;
    }
};

}  // namespace

SequenceCheck checkSequence(std::string_view text, std::string name, std::chrono::milliseconds formulaBudget) {
    SequenceCheck check;
    try {
        // One Reader, and so one formula deadline, serves the whole text.
        Reader reader(formulaBudget);
        if (reader.readAll(text)) {
            check.ok = true;
            check.sequence = std::move(reader.sequence);
            check.sequence.name = std::move(name);
            check.sequence.phiRatio = enginePhi();
            check.notes = std::move(reader.notes);
        } else {
            check.message = std::move(reader.fault);
        }
    } catch (const WorkCancelled&) {
        // Cancellation is passed up so the caller stops the load; every other exception becomes a
        // refusal.
        throw;
    } catch (const std::bad_alloc&) {
        // check is reset so that nothing filled in before the throw survives beside the message.
        check = SequenceCheck();
        check.message = kSequenceOutOfMemoryMessage;
    } catch (const std::exception& e) {
        check = SequenceCheck();
        check.message = std::string("La sequenza non si può leggere: ") + e.what();
    } catch (...) {
        check = SequenceCheck();
        check.message = "La sequenza non si può leggere.";
    }
    return check;
}

}  // namespace veltrano
