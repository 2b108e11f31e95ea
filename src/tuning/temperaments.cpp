// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in tunings. The twelve-note ones come from their chain of fifths Mib..Sol#, each
// fifth pure (3/2) or narrowed by its share of a comma, every note brought into the octave
// above Do; the commas are written by their prime factors so that the roots stay exact:
// a quarter of the Pythagorean comma (3^12/2^19) is 3^3/2^(19/4), a sixth 3^2/2^(19/6), a
// quarter of the syntonic comma (81/80) is 3/(2 * 5^(1/4)).
#include "tuning/temperaments.h"

#include <array>
#include <cmath>

#include "base/number_text.h"

namespace veltrano {

namespace {

Pitch ratio(std::int64_t num, std::int64_t den) { return Pitch::fromRatio(BigFraction::reduced(BigInt(num), BigInt(den))); }

const std::array<const char*, 12> kTwelveNames = {"Do", "Do#", "Re", "Mib", "Mi", "Fa", "Fa#", "Sol", "Sol#", "La", "Sib", "Si"};
const std::vector<std::string> kNineteenNames = {"Do",   "Do#", "Reb", "Re", "Re#", "Mib", "Mi",  "Mi#", "Fa", "Fa#",
                                                 "Solb", "Sol", "Sol#", "Lab", "La", "La#", "Sib", "Si", "Si#"};

// The label of a degree: its fraction, or its cents to three decimals.
std::string pitchLabel(const Pitch& p) {
    if (p.isRational()) return p.ratio.num.toString() + "/" + p.ratio.den.toString();
    return fixedText(p.cents(), 3);
}

Scale scaleOf(std::string description, const std::vector<Pitch>& pitches, std::vector<std::string> names) {
    Scale s;
    s.description = std::move(description);
    for (const Pitch& p : pitches) s.degrees.push_back({p, pitchLabel(p)});
    s.noteNames = std::move(names);
    return s;
}

std::vector<std::string> twelveNames() { return {kTwelveNames.begin(), kTwelveNames.end()}; }

Scale equalDivision(int n, std::vector<std::string> names) {
    std::vector<Pitch> pitches;
    for (int k = 1; k <= n; ++k) pitches.push_back(Pitch::root(2, k, n));
    return scaleOf(std::to_string(n) + "-tone equal temperament", pitches, std::move(names));
}

// The chain of fifths Mib Sib Fa Do Sol Re La Mi Si Fa# Do# Sol#, by semitone from Do.
constexpr std::array<int, 12> kChain = {3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1, 8};
constexpr std::size_t kDoInChain = 3;

// fifths[i] is the fifth from chain note i to chain note i + 1 (eleven of them).
Scale fromFifths(std::string description, const std::array<Pitch, 11>& fifths) {
    std::array<Pitch, 12> notes;
    for (std::size_t i = kDoInChain + 1; i < kChain.size(); ++i) notes[i] = notes[i - 1] * fifths[i - 1];
    for (std::size_t i = kDoInChain; i-- > 0;) notes[i] = notes[i + 1] * fifths[i].inverse();
    std::array<Pitch, 12> bySemitone;
    for (std::size_t i = 0; i < kChain.size(); ++i) {
        // Into [1/1, 2/1): every note but Do lies well inside, so the double's floor is safe.
        const auto octaves = static_cast<std::int64_t>(std::floor(notes[i].cents() / 1200.0 + 1e-9));
        bySemitone[static_cast<std::size_t>(kChain[i])] = notes[i] * ratio(2, 1).power(-octaves);
    }
    std::vector<Pitch> pitches(bySemitone.begin() + 1, bySemitone.end());
    pitches.push_back(ratio(2, 1));
    return scaleOf(std::move(description), pitches, twelveNames());
}

std::array<Pitch, 11> pureFifths() {
    std::array<Pitch, 11> f;
    f.fill(ratio(3, 2));
    return f;
}

// Chain positions of the fifths by their lower note.
enum Fifth : std::size_t { MibSib, SibFa, FaDo, DoSol, SolRe, ReLa, LaMi, MiSi, SiFad, FadDod, DodSold };

std::vector<Temperament> build() {
    std::vector<Temperament> t;
    t.push_back({"equabile12", "Equabile 12", equalDivision(12, twelveNames())});
    t.push_back({"pitagorico", "Pitagorico", fromFifths("Pythagorean tuning", pureFifths())});
    t.push_back({"naturale", "Naturale (5-limite)",
                 scaleOf("5-limit just intonation, major",
                         {ratio(16, 15), ratio(9, 8), ratio(6, 5), ratio(5, 4), ratio(4, 3), ratio(45, 32), ratio(3, 2),
                          ratio(8, 5), ratio(5, 3), ratio(9, 5), ratio(15, 8), ratio(2, 1)},
                         twelveNames())});
    {
        std::array<Pitch, 11> f;
        f.fill(Pitch::root(5, 1, 4));
        t.push_back({"mesotonico", "Mesotonico 1/4 di comma", fromFifths("Quarter-comma meantone", f)});
    }
    {
        // 3/2 narrowed by 3^3/2^(19/4): 2^(19/4)/18.
        const Pitch narrowed = Pitch::root(2, 19, 4) * ratio(1, 18);
        std::array<Pitch, 11> f = pureFifths();
        for (const Fifth k : {DoSol, SolRe, ReLa, SiFad}) f[k] = narrowed;
        t.push_back({"werckmeister3", "Werckmeister III", fromFifths("Werckmeister III", f)});
    }
    {
        // 3/2 narrowed by 3/(2 * 5^(1/4)) is 5^(1/4); by the schisma 32805/32768.
        std::array<Pitch, 11> f = pureFifths();
        for (const Fifth k : {DoSol, SolRe, ReLa, LaMi}) f[k] = Pitch::root(5, 1, 4);
        f[FadDod] = ratio(3, 2) * ratio(32768, 32805);
        t.push_back({"kirnberger3", "Kirnberger III", fromFifths("Kirnberger III", f)});
    }
    {
        // 3/2 narrowed by 3^2/2^(19/6): 2^(19/6)/6.
        const Pitch narrowed = Pitch::root(2, 19, 6) * ratio(1, 6);
        std::array<Pitch, 11> f = pureFifths();
        for (const Fifth k : {FaDo, DoSol, SolRe, ReLa, LaMi, MiSi}) f[k] = narrowed;
        t.push_back({"vallotti", "Vallotti", fromFifths("Vallotti", f)});
    }
    t.push_back({"equabile19", "Equabile 19", equalDivision(19, kNineteenNames)});
    t.push_back({"equabile24", "Equabile 24", equalDivision(24, {})});
    t.push_back({"equabile31", "Equabile 31", equalDivision(31, {})});
    t.push_back({"equabile53", "Equabile 53", equalDivision(53, {})});
    return t;
}

}  // namespace

const std::vector<Temperament>& temperaments() {
    static const std::vector<Temperament> all = build();
    return all;
}

const Temperament* findTemperament(std::string_view id) {
    for (const Temperament& t : temperaments()) {
        if (t.id == id || t.name == id) return &t;
    }
    return nullptr;
}

}  // namespace veltrano
