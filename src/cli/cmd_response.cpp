// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli response RECORDING [--steps FROM:TO:PER_OCTAVE] [--channel C] [--json]
// [--csv FILE]: the frequency response read from a recording of render --steps: the delay,
// and per step level, phase and THD; the CSV is FRD text for other tools.
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audiofile/audio_import.h"
#include "base/number_text.h"
#include "cli/channel_choice.h"
#include "cli/commands.h"
#include "cli/figure_out.h"
#include "cli/render_test_signals.h"
#include "fileio/atomic_write.h"
#include "fileio/whole_file.h"
#include "measure/figure_text.h"
#include "measure/response.h"

namespace veltrano {

namespace {

// Options of the response command. Steps stays empty unless --steps is given, and the channel
// choice defaults to "best".
struct ResponseRequest {
    std::string path;
    std::string steps;
    std::string channel = "best";
    std::string csv;
    bool json = false;
};

// The channel asked for; with "best", of the mix and the first two channels the loudest (a
// recording may hold the chain on one side only). Ties go to the mix.
const std::vector<float>& recordedChannel(const ImportedAudio& audio, const std::string& asked) {
    // A file with fewer than two channels, or an explicit "mix", uses the mixed samples. Only then
    // are left and right read directly.
    if (audio.channels.size() < 2 || asked == "mix") return audio.samples;
    if (asked == "left") return audio.channels[0];
    if (asked == "right") return audio.channels[1];
    // Energy is the sum of squares in double. Non-finite samples add nothing, so one NaN cannot
    // decide the choice.
    const auto energy = [](const std::vector<float>& v) {
        double e = 0.0;
        for (const float x : v) e += std::isfinite(x) ? static_cast<double>(x) * x : 0.0;
        return e;
    };
    const std::vector<float>* best = &audio.samples;
    double most = energy(audio.samples);
    for (const std::vector<float>* c : {&audio.channels[0], &audio.channels[1]}) {
        const double e = energy(*c);
        // A channel must beat the best so far by more than a relative 1e-9. For example, a mix
        // energy of 1.0 against a left energy of 1.0 + 1e-12 keeps the mix. Equal left and right
        // energies keep left, since it is tried first.
        if (e > most * (1.0 + 1e-9)) {
            most = e;
            best = c;
        }
    }
    return *best;
}

// Parses the steps, refuses a --csv that is the recording itself, imports the audio, rebuilds the
// stepped-sine plan at the recording's rate, measures the chosen channel, then writes the CSV and
// prints JSON or a table.
int response(const ResponseRequest& q) {
    double from = 0.0;
    double to = 0.0;
    double perOctave = 0.0;
    // Fills from, to and perOctave from the --steps text; the --steps option check runs the same
    // readSteps at parse time.
    readSteps(q.steps, from, to, perOctave);
    // This is checked before anything is read, since writing the CSV would replace the recording.
    // sameFile compares the files themselves, not their names.
    if (!q.csv.empty() && sameFile(q.csv, q.path)) {
        std::cerr << "--csv è la registrazione stessa (" << q.path << "): scegli un altro file.\n";
        return 2;
    }
    // A full mix is asked for only when "mix" is chosen. Otherwise the mix and the separate
    // channels are both kept, so recordedChannel can choose among them.
    const ImportedAudio audio = readAudioFile(q.path, q.channel == "mix" ? ChannelLayout::Mixed : ChannelLayout::MixedAndApart);
    if (!audio.ok) {
        std::cerr << audio.message << '\n';
        return 1;
    }
    std::string refusal;
    // The plan is built at the recording's own rate. No cycles in it means the steps were refused,
    // and refusal holds the reason.
    const SteppedSine plan = steppedSine(from, to, perOctave, audio.rate, refusal);
    if (plan.cycles.empty()) {
        std::cerr << refusal << '\n';
        return 1;
    }
    const Response r = measureResponse(recordedChannel(audio, q.channel), plan);
    if (!r.ok) {
        std::cerr << r.message << '\n';
        return 1;
    }
    if (!q.csv.empty()) {
        const std::string text = responseText(r);
        // The CSV is written atomically before any result is printed, so a failed write ends with
        // exit 1 and no output on stdout.
        if (writeFileAtomically(q.csv, std::vector<std::uint8_t>(text.begin(), text.end())) != SaveOutcome::Saved) {
            std::cerr << "Errore scrittura file: " << q.csv << '\n';
            return 1;
        }
    }
    if (q.json) {
        nlohmann::json out;
        out["rate"] = audio.rate;
        out["delay_s"] = r.delaySeconds;
        out["points"] = nlohmann::json::array();
        for (const ResponsePoint& p : r.points) {
            out["points"].push_back({{"frequency", p.frequency},
                                     {"level_db", jsonFigure(p.levelDb)},
                                     {"phase_deg", jsonFigure(p.phaseDeg)},
                                     {"thd_db", jsonFigure(p.thdDb)}});
        }
        // messages is always an array: empty, or holding the single note the import left in
        // audio.message.
        out["messages"] = audio.message.empty() ? nlohmann::json::array() : nlohmann::json::array({audio.message});
        std::cout << out.dump() << '\n';
        return 0;
    }
    // In text form the import note, when there is one, is printed before the delay and the table.
    if (!audio.message.empty()) std::cout << audio.message << '\n';
    std::cout << "Ritardo: " << fixedText(r.delaySeconds, 6) << " s\n"
              << "Gradini: " << r.points.size() << "\n  Frequenza (Hz)  Livello (dB)  Fase (°)  THD (dB)\n";
    for (const ResponsePoint& p : r.points) {
        std::cout << "  " << fixedText(p.frequency, 3) << "  " << figureOut(p.levelDb, 2) << "  " << figureOut(p.phaseDeg, 1) << "  "
                  << figureOut(p.thdDb, 1) << '\n';
    }
    if (!q.csv.empty()) std::cout << "Risposta scritta: " << q.csv << '\n';
    return 0;
}

}  // namespace

void addResponseCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("response", "Risposta in frequenza da una registrazione di render --steps.");
    auto q = std::make_shared<ResponseRequest>();
    cmd->add_option("RECORDING", q->path, "La registrazione dei gradini (stesso campionamento)")->required();
    cmd->add_option("--steps", q->steps, "I gradini registrati DA:A:PER_OTTAVA, come dati a render (predefiniti 20:20000:3)")
        ->check([](const std::string& text) {
            double from = 0.0;
            double to = 0.0;
            double perOctave = 0.0;
            return readSteps(text, from, to, perOctave);
        });
    addChannelOption(cmd, q->channel, "left, right, mix o best (il più forte; predefinito)");
    cmd->add_flag("--json", q->json, "Risultato in JSON: rate, delay_s, points (frequency, level_db, phase_deg, thd_db), messages");
    cmd->add_option("--csv", q->csv, "Scrive la risposta come testo frequenza/dB/fase con righe di commento '*'");
    // The whole request is captured by shared_ptr and handed to response once parsing is complete.
    cmd->callback([q, &exitCode] { exitCode = response(*q); });
}

}  // namespace veltrano
