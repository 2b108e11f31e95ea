// SPDX-License-Identifier: GPL-3.0-or-later
// The one way in for a file named from outside: checked, told apart by its content, then
// handed to the load of its kind, whose job and messages stay those of the buttons.
#include "app/state/open_file_actions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "app/state/audio_file_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/scale_actions.h"
#include "app/state/sequence_actions.h"
#include "base/file_name.h"
#include "fileio/whole_file.h"
#include "persist/onto_file.h"
#include "persist/scala_file.h"
#include "persist/sequence_file.h"

namespace veltrano {

namespace {

struct KindLoad {
    FileKind kind;
    void (*load)(AppState&, const PathChooser&);
};
constexpr KindLoad kLoads[] = {
    {FileKind::Onto, loadOntoAction},
    {FileKind::Audio, loadAudioAction},
    {FileKind::Sequence, loadSequenceAction},
    {FileKind::Scale, openScaleAction},
};

// The path as "File recenti" and the status line show it: absolute, without "." or "..".
std::string fullPath(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(path, failed);
    return failed ? path : full.lexically_normal().string();
}

// openFileAction, telling the caller how the file could be reached.
FileAccess openFile(AppState& app, const std::string& given) {
    const std::string path = fullPath(given);
    const FileStart start = readFileStart(path, kOntoMagicBytes);
    if (start.access != FileAccess::Readable) {
        app.statusLog = fileAccessMessage(start.access, path);
        return start.access;
    }
    if (app.jobs.load.busy()) {
        app.statusLog = "Un caricamento è già in corso: " + path + " non è stato aperto.";
        return start.access;
    }
    const FileKind kind = fileKindOf(path, start.bytes);
    const auto row = std::find_if(std::begin(kLoads), std::end(kLoads), [kind](const KindLoad& k) { return k.kind == kind; });
    row->load(app, [path] { return std::optional<std::string>(path); });
    return FileAccess::Readable;
}

}  // namespace

FileKind fileKindOf(const std::string& path, const std::vector<std::uint8_t>& firstBytes) {
    if (startsWithOntoMagic(firstBytes.data(), firstBytes.size()) || hasExtension(path, ".onto")) return FileKind::Onto;
    // A sequence is plain text: only its name tells it apart.
    if (isSequencePath(path)) return FileKind::Sequence;
    if (isScalaPath(path) || isKeyboardMapPath(path)) return FileKind::Scale;
    return FileKind::Audio;
}

void openFileAction(AppState& app, const std::string& path) { openFile(app, path); }

void rememberFile(AppState& app, const std::string& path) {
    const std::string full = fullPath(path);
    std::vector<std::string>& list = app.recentFiles;
    list.erase(std::remove(list.begin(), list.end(), full), list.end());
    list.insert(list.begin(), full);
    if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);
    // Bounded the same way when no window ever takes them (tests, a run without a desktop).
    std::vector<std::string>& desktop = app.recentFilesForDesktop;
    desktop.push_back(full);
    if (desktop.size() > kMaxRecentFiles) desktop.erase(desktop.begin());
}

void openRecentFile(AppState& app, const std::string& path) {
    if (openFile(app, path) != FileAccess::Missing) return;
    std::vector<std::string>& list = app.recentFiles;
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    app.statusLog = "File non più presente, tolto da File recenti: " + path;
}

}  // namespace veltrano
