// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope's figures copied from the generator in one short step, so that drawing
// them needs no lock while the sound thread goes on.
#include "scope/scope_snapshot.h"

namespace veltrano {

const char* scopeActivityLabel(const GeneratorState& g, bool recording) {
    if (recording) return "CATTURA INPUT REALE IN CORSO";
    if (g.mode == GeneratorMode::Idle) return "IN ATTESA";
    if (g.paused) return "FASE CONGELATA";
    if (g.mode == GeneratorMode::Fraction && g.source == GeneratorSource::DirectLock) {
        return "SINTESI DIRETTA DA FORMULA ESATTA (OMNAR -> BIGINT)";
    }
    if (g.mode == GeneratorMode::Fraction) return "SINTESI VIA RADAR A FORBICE (BIGINT)";
    if (g.mode == GeneratorMode::Sequence) return "SEQUENZA CON TRANSIZIONI ESATTE (BIGINT)";
    return "RIPRODUZIONE TRACCIA REALE";
}

void takeScopeSnapshot(const GeneratorState& g, bool recording, ScopeSnapshot& out) {
    out.sampleRate = g.sampleRate;
    out.cycleCount = g.cycleCount;
    out.phase = g.phaseFraction();
    out.activity = scopeActivityLabel(g, recording);
    out.showTrace = g.mode != GeneratorMode::Idle || recording;
    out.ring.assign(g.scopeRing.begin(), g.scopeRing.end());
    out.oldest = g.scopeIndex;
}

}  // namespace veltrano
