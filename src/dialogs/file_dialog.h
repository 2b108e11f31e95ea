// SPDX-License-Identifier: GPL-3.0-or-later
// Modal file choosers for .onto, audio and sequence files over GTK 3, run on the main thread, and the
// desktop's recent files. Only this layer includes GTK; callers get a path or nothing.
#pragma once

#include <optional>
#include <string>

namespace veltrano {

// What a chooser gives back.
struct ChooserResult {
    std::optional<std::string> path;  // nullopt when cancelled or when no display is available
    // A chooser window was shown and has closed. Clicks made on the main window while it
    // was open are still queued there: the window drops mouse buttons from its next frame
    // until all of them are released, so they do not act as clicks on the panel.
    bool closed = false;
};

// Every chooser opens in `startFolder` when it names an existing folder, else where GTK
// would open it.

// Save chooser: the .onto and all-files filters, proposed name "onda_ontologica.onto",
// ".onto" appended when the name has no extension, confirmation before replacing a file,
// an existing folder.
ChooserResult chooseOntoSavePath(const std::string& startFolder);

// Open chooser: same filters, no proposed name; the folder and the file must exist.
ChooserResult chooseOntoOpenPath(const std::string& startFolder);

// The same two for audio files: saving offers .wav and .flac, proposes
// "onda_ontologica.wav" and appends ".wav" to a name without extension; opening offers the
// usual audio extensions. Both also offer all files.
ChooserResult chooseAudioSavePath(const std::string& startFolder);
ChooserResult chooseAudioOpenPath(const std::string& startFolder);
// Opening a sequence: the .sequenza and all-files filters.
ChooserResult chooseSequenceOpenPath(const std::string& startFolder);
// Opening a Scala scale (*.scl, *.ascl) and a keyboard map (*.kbm), each beside all files.
ChooserResult chooseScaleOpenPath(const std::string& startFolder);
ChooserResult chooseKeyboardMapOpenPath(const std::string& startFolder);

// The desktop's list of recent files (GTK's, shared with other programs): the file at this
// absolute path joins it. Nothing happens without a display.
void addDesktopRecentFile(const std::string& path);
// GTK completes such work from its main loop, which only a chooser runs: the window calls
// this once per frame (it returns at once), and finishDesktopWork before it closes, which
// waits up to two seconds for what is still to be written.
void pumpDesktopEvents();
void finishDesktopWork();

// The path with ".<extension>" appended when its file name has none; a name ending in
// a point keeps no extension and loses the point. Empty stays empty.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace veltrano
