// SPDX-License-Identifier: GPL-3.0-or-later
// GTK 3 file choosers for .onto and audio files, and the desktop's recent files. GTK starts
// lazily on the first chooser or recent file, so the tool runs without it when neither comes
// (and without a display at all).
#include "dialogs/file_dialog.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <clocale>
#include <initializer_list>

namespace veltrano {
namespace {

// gtk_init would take every locale category from the environment. The chooser takes the
// user's characters, language, sorting and dates; the numeric category is never taken,
// because Dear ImGui writes and reads the panel's float fields with the C library, and an
// Italian desktop would turn "0.5" typed there into 0 once a chooser had opened.
int gtkState = 0;  // 0 untried, 1 ready, -1 unavailable

bool ensureGtk() {
    int& state = gtkState;
    if (state == 0) {
        gtk_disable_setlocale();
        for (const int category : {LC_CTYPE, LC_COLLATE, LC_TIME, LC_MESSAGES}) std::setlocale(category, "");
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    }
    return state == 1;
}

void flushGtk() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// What a chooser offers: its own filter (shown first) and the name proposed when saving.
struct ChooserKind {
    const char* filterName;
    std::initializer_list<const char*> patterns;
    const char* proposedName;
    const char* extension;  // appended to a saved name that has none
};

const ChooserKind kOntoFiles{"Veltrano Ontological Wave (*.onto)", {"*.onto"}, "onda_ontologica.onto", "onto"};
const ChooserKind kAudioSaveFiles{"File audio (*.wav, *.flac)", {"*.wav", "*.flac"}, "onda_ontologica.wav", "wav"};
const ChooserKind kAudioOpenFiles{"File audio (*.wav, *.flac, *.ogg, ...)",
                                  {"*.wav", "*.flac", "*.ogg", "*.oga", "*.opus", "*.aif", "*.aiff", "*.au", "*.mp3"},
                                  "",
                                  ""};
const ChooserKind kSequenceFiles{"Sequenza Veltrano (*.sequenza)", {"*.sequenza"}, "", ""};
const ChooserKind kScaleFiles{"Scala (*.scl, *.ascl)", {"*.scl", "*.ascl", "*.SCL"}, "", ""};
const ChooserKind kKeyboardMapFiles{"Mappa della tastiera (*.kbm)", {"*.kbm", "*.KBM"}, "", ""};

void addFilters(GtkFileChooser* chooser, const ChooserKind& kind) {
    GtkFileFilter* own = gtk_file_filter_new();
    gtk_file_filter_set_name(own, kind.filterName);
    for (const char* pattern : kind.patterns) gtk_file_filter_add_pattern(own, pattern);
    gtk_file_chooser_add_filter(chooser, own);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "Tutti i file (*.*)");
    gtk_file_filter_add_pattern(all, "*");  // "*.*" would skip names without a point here
    gtk_file_chooser_add_filter(chooser, all);
    gtk_file_chooser_set_filter(chooser, own);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void showError(GtkWidget* parent, const std::string& text) {
    GtkWidget* msg = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(msg), "Errore");
    gtk_dialog_run(GTK_DIALOG(msg));
    gtk_widget_destroy(msg);
}

bool confirmReplace(GtkWidget* parent, const std::string& path) {
    GtkWidget* msg = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "%s esiste già.\nSostituirlo?",
                                            baseOf(path).c_str());
    gtk_window_set_title(GTK_WINDOW(msg), "Conferma salvataggio");
    gtk_dialog_add_buttons(GTK_DIALOG(msg), "_No", GTK_RESPONSE_NO, "_Sì", GTK_RESPONSE_YES, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(msg), GTK_RESPONSE_NO);
    const bool yes = gtk_dialog_run(GTK_DIALOG(msg)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(msg);
    return yes;
}

std::optional<std::string> chosenFile(GtkWidget* dialog) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name == nullptr) return std::string();
    std::string path(name);
    g_free(name);
    return path;
}

// Runs the chooser until it yields an acceptable path or is cancelled. `check` returns
// false (after telling the user) to keep the chooser open.
template <class Check>
ChooserResult runChooser(GtkWidget* dialog, Check check) {
    ChooserResult result;
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        std::optional<std::string> path = chosenFile(dialog);
        if (path->empty() || check(dialog, *path)) {
            result.path = std::move(path);
            break;
        }
    }
    gtk_widget_destroy(dialog);
    flushGtk();  // let the chooser disappear before the tool draws again
    result.closed = true;
    return result;
}

}  // namespace

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
    const std::string base = baseOf(path);
    if (base.empty()) return path;
    const std::size_t dot = base.rfind('.');
    if (dot == base.size() - 1) return path.substr(0, path.size() - 1);
    if (dot == std::string::npos || dot == 0) return path + "." + extension;
    return path;
}

namespace {

void openIn(GtkFileChooser* chooser, const std::string& folder) {
    if (!folder.empty() && isDirectory(folder)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
}

ChooserResult chooseSavePath(const ChooserKind& kind, const std::string& startFolder) {
    if (!ensureGtk()) return {};
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Salva con nome", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Annulla", GTK_RESPONSE_CANCEL, "_Salva",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    addFilters(chooser, kind);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    openIn(chooser, startFolder);
    gtk_file_chooser_set_current_name(chooser, kind.proposedName);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return runChooser(dialog, [&kind](GtkWidget* d, std::string& path) {
        const std::string typed = path;
        path = withDefaultExtension(path, kind.extension);
        if (!isDirectory(parentOf(path))) {
            showError(d, "La cartella non esiste:\n" + parentOf(path));
            return false;
        }
        if (isDirectory(path)) return false;
        // GTK asked about the name as typed; the name with its extension is another file.
        if (path != typed && exists(path) && !confirmReplace(d, path)) {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), baseOf(path).c_str());
            return false;
        }
        return true;
    });
}

ChooserResult chooseOpenPath(const ChooserKind& kind, const std::string& startFolder) {
    if (!ensureGtk()) return {};
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Apri", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Annulla",
                                                    GTK_RESPONSE_CANCEL, "_Apri", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    addFilters(chooser, kind);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    openIn(chooser, startFolder);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return runChooser(dialog, [](GtkWidget* d, std::string& path) {
        if (!isDirectory(parentOf(path))) {
            showError(d, "La cartella non esiste:\n" + parentOf(path));
            return false;
        }
        if (!exists(path) || isDirectory(path)) {
            showError(d, "File non trovato:\n" + path);
            return false;
        }
        return true;
    });
}

}  // namespace

namespace {

// Additions the recent-files manager has not yet written out: it writes a quarter of a
// second after a change, announcing it with "changed".
struct RecentWrites {
    bool watched = false;
    int unwritten = 0;
} recentWrites;

void recentWritten(GtkRecentManager*, gpointer) { recentWrites.unwritten = 0; }

}  // namespace

void addDesktopRecentFile(const std::string& path) {
    if (!ensureGtk()) return;
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    if (!recentWrites.watched) {
        g_signal_connect(manager, "changed", G_CALLBACK(recentWritten), nullptr);
        recentWrites.watched = true;
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    if (gtk_recent_manager_add_item(manager, uri)) ++recentWrites.unwritten;
    g_free(uri);
}

void pumpDesktopEvents() {
    if (gtkState == 1) flushGtk();
}

void finishDesktopWork() {
    if (gtkState != 1) return;
    const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    // A steady tick, so that the blocking iteration below also wakes to see the time.
    const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (recentWrites.unwritten > 0 && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

ChooserResult chooseOntoSavePath(const std::string& startFolder) { return chooseSavePath(kOntoFiles, startFolder); }
ChooserResult chooseOntoOpenPath(const std::string& startFolder) { return chooseOpenPath(kOntoFiles, startFolder); }
ChooserResult chooseAudioSavePath(const std::string& startFolder) { return chooseSavePath(kAudioSaveFiles, startFolder); }
ChooserResult chooseAudioOpenPath(const std::string& startFolder) { return chooseOpenPath(kAudioOpenFiles, startFolder); }
ChooserResult chooseSequenceOpenPath(const std::string& startFolder) {
    return chooseOpenPath(kSequenceFiles, startFolder);
}
ChooserResult chooseScaleOpenPath(const std::string& startFolder) { return chooseOpenPath(kScaleFiles, startFolder); }
ChooserResult chooseKeyboardMapOpenPath(const std::string& startFolder) {
    return chooseOpenPath(kKeyboardMapFiles, startFolder);
}

}  // namespace veltrano
