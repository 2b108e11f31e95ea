// SPDX-License-Identifier: GPL-3.0-or-later
// The stepped sine and the twin tones as files, written whole from exact integer phases.
#include "cli/render_test_signals.h"

#include <cmath>
#include <iostream>
#include <optional>

#include "audiofile/audio_render.h"
#include "base/number_text.h"
#include "cli/number_list.h"
#include "cli/signal_cleanup.h"
#include "measure/test_signals.h"

namespace veltrano {

// Defaults are stored before anything is read, so an empty text yields the defaults and a refused
// text leaves them in place too; colonNumbers accepts exactly three finite numbers, so "20:20000"
// or "20:20000:3:4" is refused.
std::string readSteps(const std::string& text, double& from, double& to, double& perOctave) {
    from = kDefaultStepsFrom;
    to = kDefaultStepsTo;
    perOctave = kDefaultStepsPerOctave;
    if (text.empty()) return {};
    const std::optional<std::vector<double>> v = colonNumbers(text, 3);
    if (!v) return text + ": i gradini si scrivono DA:A:PER_OTTAVA, es. 20:20000:3.";
    from = (*v)[0];
    to = (*v)[1];
    perOctave = (*v)[2];
    return {};
}

TestSignalOptions addTestSignalOptions(CLI::App* cmd, TestSignalRequest& q) {
    TestSignalOptions o;
    o.steps = cmd->add_option("--steps", q.steps,
                              "Seno a gradini DA:A:PER_OTTAVA (es. 20:20000:3) a -6.02 dBFS, con un avvio che ne segna "
                              "l'inizio, per response")
                  ->check([](const std::string& text) {
                      // Only the refusal text matters here: an empty result accepts the option,
                      // and the numbers are read again when rendering.
                      double from = 0.0;
                      double to = 0.0;
                      double perOctave = 0.0;
                      return readSteps(text, from, to, perOctave);
                  });
    o.imd = cmd->add_option("--imd", q.imd, "Due toni per l'intermodulazione: smpte (60 Hz + 7 kHz, 4:1) o ccif (19 + 20 kHz, 1:1)")
                ->check(CLI::IsMember({"smpte", "ccif"}));
    // Each option refuses the other, so the parser rejects giving both.
    o.steps->excludes(o.imd);
    o.imd->excludes(o.steps);
    return o;
}

int renderTestSignal(const TestSignalRequest& q, const std::vector<const CLI::Option*>& clashes, const std::string& path,
                     const std::string& format, std::int32_t rate, const CLI::Option* seconds, double secondsValue) {
    // The name of the signal asked for, used in the clash message below.
    const std::string signal = q.steps.empty() ? "--imd" : "--steps";
    // The first clash option given on the command line ends the render with exit code 2.
    for (const CLI::Option* o : clashes) {
        if (o->count() > 0) {
            std::cerr << o->get_name() + " non vale con " + signal + ": il segnale di prova è fisso.\n";
            return 2;
        }
    }
    const auto r = static_cast<std::uint64_t>(rate);
    std::vector<float> samples;
    if (!q.steps.empty()) {
        if (seconds->count() > 0) {
            std::cerr << "--seconds non vale con --steps: la durata è quella dei gradini.\n";
            return 2;
        }
        double from = 0.0;
        double to = 0.0;
        double perOctave = 0.0;
        // The text already passed the option's check while parsing, so the returned reason is not
        // looked at again.
        readSteps(q.steps, from, to, perOctave);
        std::string refusal;
        const SteppedSine plan = steppedSine(from, to, perOctave, r, refusal);
        // steppedSine returns no cycles when it refuses the plan, with its reason in `refusal`.
        if (plan.cycles.empty()) {
            std::cerr << refusal << '\n';
            return 2;
        }
        samples = steppedSineSamples(plan);
    } else {
        const ImdKind kind = q.imd == "smpte" ? ImdKind::Smpte : ImdKind::Ccif;
        // Tones must stay below 0.45 of the rate: with a highHz of 20000 the rate must exceed
        // 44444.4, printed as 44445, so 44100 is refused and 48000 passes.
        if (imdTones(kind).highHz > 0.45 * static_cast<double>(rate)) {
            std::cerr << "Con --imd " << q.imd << " il campionamento deve superare " << numberText(std::ceil(imdTones(kind).highHz / 0.45))
                      << " Hz: i toni e i prodotti devono stare sotto metà del campionamento.\n";
            return 2;
        }
        // Ten seconds of twin tones unless --seconds was given.
        const std::uint64_t frames = framesForSeconds(seconds->count() > 0 ? secondsValue : 10.0, r);
        samples = twinToneSamples(kind, r, static_cast<std::size_t>(frames));
    }
    RenderOptions options;
    parseAudioFormat(format, options.format);
    // Installs the signal handlers that unlink the writer's temporary file if the process is
    // interrupted mid-write.
    options.temporaryWatch = &removeTemporaryFileOnSignal();
    const RenderResult result = writeSignalFile(samples, r, path, options);
    // A failed write exits with 1, apart from the usage errors above, which exit with 2.
    if (!result.ok) {
        std::cerr << result.message << '\n';
        return 1;
    }
    std::cout << result.message << " (" << result.frames << " campioni per canale)\n";
    return 0;
}

}  // namespace veltrano
