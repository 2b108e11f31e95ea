// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's help texts, by control label.
#include "app/views/control_help.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace veltrano {

namespace {

// label must equal, byte for byte, the name a widget passes to recordLastItem, including ImGui
// "##" ids such as "##scrub".
struct Help {
    std::string_view label;
    const char* text;
};

// A control gets help only if its exact label is here; a label that changes in a view without
// changing here loses its tooltip. Lookup takes the first match, so a repeated label would hide
// the later entry.
constexpr Help kHelp[] = {
    {"Cicli Radar", "Quanti passi fa il radar a forbice (10..500): più passi, frazione più vicina al valore."},
    {"Clock / SR (Hz)", "Frequenza di campionamento del prossimo aggancio, dell'uscita e dei file salvati."},
    {"Vel. Visiva",
     "Con l'uscita spenta l'oscilloscopio avanza da solo: campioni fatti scorrere a ogni passo."},
    {"Zoom Asse", "Quanti campioni mostra l'oscilloscopio: più alto, più periodi in vista."},
    {"Vol. Puntina", "Volume dell'uscita audio e dell'esportazione (0..1)."},
    {"Dissolvenza anti-click",
     "Avvio, arresto, pausa e cambio di tono sfumano in 5 ms, senza click. Spenta: i campioni esatti e basta."},
    {"1x Fond.", "Peso della fondamentale f."},
    {"2x Ottava", "Peso dell'ottava, 2 × f, su una fase esatta sua."},
    {"1.5x Quinta", "Peso della quinta, esattamente 1,5 × f, su una fase esatta sua."},
    {"Phi Aurea", "Peso del parziale a φ × f (sezione aurea), su una fase esatta sua."},
    {"Delta Binaurale / Asse B (Hz)", "Il canale destro suona f più questo scarto: il battimento binaurale."},
    {"1. AGGANCIO DIRETTO FORMULA", "Aggancia il generatore alla frazione esatta della formula (Ctrl+Invio)."},
    {"2. AGGANCIO VIA RADAR FORBICE",
     "Avvicina il valore della formula con il radar a forbice e aggancia la frazione trovata."},
    {"ATTIVA USCITA AUDIO", "Suona il tono agganciato (Spazio)."},
    {"STOP AUDIO", "Spegne l'uscita audio (Spazio mette in pausa)."},
    {"[REC] INPUT REALE", "Registra l'ingresso audio; «STOP REC & CATTURA» ne fa una traccia da misurare."},
    {"ASCOLTA",
     "Legge dal vivo l'ingresso audio (nota, cent, ago) senza registrare nulla: tono, traccia e formula restano come sono. Ripremi per fermare."},
    {"La4 (Hz)", "Il La4 su cui si nominano note e cent: una formula, come nel campo grande (Invio per applicarla)."},
    {"415", "Mette il La4 a 415 Hz (diapason barocco)."},
    {"432", "Mette il La4 a 432 Hz."},
    {"440", "Mette il La4 a 440 Hz."},
    {"442", "Mette il La4 a 442 Hz."},
    {"443", "Mette il La4 a 443 Hz."},
    {"-0.1", "Abbassa il La4 di 0,1 Hz."},
    {"+0.1", "Alza il La4 di 0,1 Hz."},
    {"Finestra (s)", "Gli ultimi secondi d'ingresso misurati a ogni lettura dell'ascolto (0,25..10)."},
    {"Ago",
     "Scarto in cent dalla nota più vicina, da -50 a +50, durante l'ascolto o la registrazione. Verde entro 5 cent; "
     "attenuato quando mostra l'ultima lettura tenuta."},
    {"Striscia cent", "I cent delle letture degli ultimi 10 secondi: la linea al centro è la nota intonata."},
    {"SALVA .ONTO", "Salva la frazione o la traccia in un file .onto (Ctrl+S)."},
    {"CARICA .ONTO", "Riapre una frazione o una traccia da un file .onto (Ctrl+O)."},
    {"ESPORTA AUDIO", "Scrive in WAV o FLAC ciò che l'uscita suonerebbe (Ctrl+E)."},
    {"Ciclo esatto", "Esporta il periodo esatto più corto del flusso: ripetuto, non ha giunture."},
    {"CARICA AUDIO", "Fa di un file audio la traccia, come una cattura, e ne misura la frequenza."},
    {"CARICA SEQUENZA",
     "Carica un file .sequenza: toni, transizioni esatte, rumore e impulsi nel tempo, da suonare o esportare."},
    {"USA STIMA FINE", "Scrive la stima fine nel campo della formula, pronta da agganciare."},
    {"Dispositivo uscita", "La scheda audio su cui suona il tono; la scelta è ricordata per nome."},
    {"Dispositivo ingresso", "La scheda audio da cui registra «[REC] INPUT REALE»; la scelta è ricordata per nome."},
    {"CALIBRA SCHEDA",
     "Suona il tono agganciato e lo riregistra dall'ingresso: misura il clock della scheda in ppm."},
    {"ANNULLA CALIBRAZIONE", "Ferma la calibrazione in corso senza tenerne cifre."},
    {"Durata calibrazione (s)", "Quanto registra la calibrazione (1..600 s): più a lungo, cifra più precisa."},
    {"Correggi clock",
     "Suona il tono alla frequenza di campionamento vera della scheda: applica la cifra dell'uscita rispetto "
     "all'orologio di sistema (non quella ingresso/uscita, che confronta la scheda con sé stessa), se plausibile."},
    {"PAUSA ||", "Ferma la puntina e congela la fase (Spazio)."},
    {"PLAY >", "Riprende dalla fase congelata (Spazio)."},
    {"##scrub", "Posizione della puntina nella traccia, in secondi."},
};

// How long the mouse rests on a control before its help shows.
constexpr float kHelpDelaySeconds = 0.45f;

}  // namespace

// A linear scan comparing string_view contents; returns nullptr when no entry matches, and
// showControlHelp then draws nothing.
const char* controlHelp(std::string_view label) {
    for (const Help& h : kHelp) {
        if (h.label == label) return h.text;
    }
    return nullptr;
}

// Labels come in table order; they view string literals, so they stay valid for the whole program.
std::vector<std::string_view> labelsWithHelp() {
    std::vector<std::string_view> labels;
    for (const Help& h : kHelp) labels.push_back(h.label);
    return labels;
}

// Needs both the hover and a rest of kHelpDelaySeconds: HoveredIdTimer counts how long the same
// item has been hovered, so at 0.3 s nothing shows and from 0.45 s the tooltip does. IsItemHovered
// without AllowWhenDisabled is false on disabled items, so greyed controls show no help here.
void showControlHelp(std::string_view label) {
    if (!ImGui::IsItemHovered() || ImGui::GetCurrentContext()->HoveredIdTimer < kHelpDelaySeconds) return;
    if (const char* text = controlHelp(label)) {
        ImGui::BeginTooltip();
        // Wraps at 32 font sizes, so the tooltip's width grows with the font.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

}  // namespace veltrano
