// SPDX-License-Identifier: GPL-3.0-or-later
// Veltrano's window: GLFW + OpenGL 3 + Dear ImGui, one full-window panel redrawn every
// frame, vertical sync pacing the frames while anything moves; an idle window waits for
// input instead. The sound runs on its own thread from the start.
// On a high-density screen the whole interface grows with the screen's content scale.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <signal.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_file_actions.h"
#include "app/state/calibration_actions.h"
#include "app/state/device_actions.h"
#include "app/state/listen_actions.h"
#include "app/state/open_file_actions.h"
#include "app/state/scale_actions.h"
#include "app/state/settings_actions.h"
#include "app/state/view_actions.h"
#include "app/views/button_trail.h"
#include "app/views/input_queue.h"
#include "app/views/main_frame.h"
#include "app/views/shortcuts.h"
#include "app/views/trail_reads.h"
#include "app/views/window_drop.h"
#include "dialogs/file_dialog.h"
#include "scope/scope_snapshot.h"
#include "veltrano_version.h"

namespace {

constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 920;
constexpr float kFontPixels = 13.0f;  // ImGui's own font, the look at scale 1
constexpr const char* kScaledFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

constexpr const char* kUsage =
    "Uso: veltrano [--version] [--help] [FILE]\n"
    "Veltrano: formule esatte, radar a forbice e generatore di tono senza deriva.\n"
    "Apre la finestra; con FILE vi carica un file .onto, un file audio o una sequenza (.sequenza).\n";

// Below 1.25 the panel keeps its look pixel for pixel; from there on it grows with the screen.
float interfaceScale(float contentScale) { return contentScale >= 1.25f ? contentScale : 1.0f; }

// The window grows with the interface, but at every scale it opens inside the monitor's
// usable area (its frame included), centred there; the panel scrolls when it is small.
void fitWindow(GLFWwindow* window, float scale) {
    int width = static_cast<int>(std::lround(kWindowWidth * scale));
    int height = static_cast<int>(std::lround(kWindowHeight * scale));
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    int x = 0, y = 0, areaWidth = 0, areaHeight = 0;
    if (monitor != nullptr) glfwGetMonitorWorkarea(monitor, &x, &y, &areaWidth, &areaHeight);
    if (areaWidth <= 0 || areaHeight <= 0) {
        glfwSetWindowSize(window, width, height);
        return;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    const int roomWidth = std::max(areaWidth - left - right, veltrano::kMinWindowWidth);
    const int roomHeight = std::max(areaHeight - top - bottom, veltrano::kMinWindowHeight);
    width = std::min(width, roomWidth);
    height = std::min(height, roomHeight);
    glfwSetWindowSize(window, width, height);
    glfwSetWindowPos(window, x + left + (roomWidth - width) / 2, y + top + (roomHeight - height) / 2);
}

// The last run's place, as placementOnMonitors keeps it from the monitors' usable areas;
// false leaves the window for fitWindow.
bool restoreWindow(GLFWwindow* window, const std::optional<veltrano::WindowPlacement>& placement) {
    if (!placement) return false;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<veltrano::MonitorArea> areas(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < areas.size(); ++i) {
        veltrano::MonitorArea& a = areas[i];
        glfwGetMonitorWorkarea(monitors[i], &a.x, &a.y, &a.width, &a.height);
    }
    const std::optional<veltrano::WindowPlacement> p = veltrano::placementOnMonitors(
        *placement, areas, veltrano::kMinWindowWidth, veltrano::kMinWindowHeight);
    if (!p) return false;
    glfwSetWindowSize(window, p->width, p->height);
    glfwSetWindowPos(window, p->x, p->y);
    return true;
}

// Where the window is now; a minimised or maximised window keeps its last normal place.
std::optional<veltrano::WindowPlacement> windowPlacement(GLFWwindow* window,
                                                         const std::optional<veltrano::WindowPlacement>& last) {
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) || glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) return last;
    veltrano::WindowPlacement p;
    glfwGetWindowPos(window, &p.x, &p.y);
    glfwGetWindowSize(window, &p.width, &p.height);
    return p;
}

// A TrueType font at the scaled size (ImGui's bitmap font would blur) and every style size.
void scaleInterface(float scale) {
    const float pixels = std::round(kFontPixels * scale);
    ImGuiIO& io = ImGui::GetIO();
    ImFont* font = nullptr;
    std::error_code missing;
    if (std::filesystem::exists(kScaledFont, missing)) font = io.Fonts->AddFontFromFileTTF(kScaledFont, pixels);
    if (font == nullptr) {
        ImFontConfig config;
        config.SizePixels = pixels;
        io.Fonts->AddFontDefault(&config);
    }
    ImGui::GetStyle().ScaleAllSizes(scale);
}

// The second font of the atlas: the tuner's note and cents in large type, crisp at any scale.
// Without the file the tuner draws the panel's font larger.
void addLargeFont(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    std::error_code missing;
    if (!std::filesystem::exists(kScaledFont, missing)) return;
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
    io.Fonts->AddFontFromFileTTF(kScaledFont, std::round(kFontPixels * 2.3f * scale));
}

// Buttons whose label does not fit inside them: ImGui would clip the label's end.
std::string clippedLabels(const veltrano::ButtonTrail& trail) {
    std::string clipped;
    const float padding = 2.0f * ImGui::GetStyle().FramePadding.x;
    for (const veltrano::TrailEntry& e : trail.entries) {
        if (e.kind != "button") continue;
        const float text = ImGui::CalcTextSize(e.name.c_str(), nullptr, true).x;
        if (text + padding > e.max.x - e.min.x + 0.5f) clipped += (clipped.empty() ? "" : ",") + e.name;
    }
    return clipped;
}

// "File recenti" on one line, newest first, the paths separated by "|".
std::string recentList(const veltrano::AppState& app) {
    std::string list;
    for (const std::string& path : app.recentFiles) list += (list.empty() ? "" : "|") + path;
    return list;
}

// A text of several lines on the trail's one line.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '|');
    return text;
}

// The test hook: the frame's buttons, regions and the texts a test checks.
void writeTestTrail(veltrano::AppState& app, const veltrano::ButtonTrail& trail, unsigned long long frame,
                    const std::string& path) {
    const char* activity = nullptr;
    std::uint64_t cycles = 0;
    bool fades = false;
    {
        const veltrano::SoundState::Locked s = app.sound.lock();
        activity = veltrano::scopeActivityLabel(s->generator, s->input.recording);
        cycles = s->generator.cycleCount;
        fades = s->output.fades;
    }
    writeTrailFile(trail,
                   {{"status", app.statusLog},
                    {"numerator", app.numeratorText},
                    {"denominator", app.denominatorText},
                    {"frequency", app.frequencyText},
                    {"formula", app.formula()},
                    {"fine", app.fineEstimateText},
                    {"avviso", app.fineWarningText},
                    {"ascolto", app.listenText},
                    {"ascolta", veltrano::listening(app) ? "1" : "0"},
                    {"accordatore", app.listenNote + " " + app.listenCentsText + (app.listenHeld ? " tenuta" : "")},
                    {"scope", activity},
                    {"cycles", std::to_string(cycles)},
                    {"fades", fades ? "1" : "0"},
                    {"uiScale", std::to_string(app.uiScale)},
                    {"clipped", clippedLabels(trail)},
                    {"recent", recentList(app)},
                    {"calibrazione", oneLine(veltrano::calibrationSummary(app))},
                    {"frequenza_scheda", veltrano::cardFrequencyText(app)},
                    {"strobo", veltrano::strobeSummary(app)},
                    {"spettro", veltrano::spectrumSummary(app)},
                    {"sequenza", app.shownSequence ? app.shownSequence->text : std::string()},
                    {"scala", veltrano::scaleTrailText(app)},
                    {"grado", veltrano::scaleListenText(app)}},
                   frame, path);
}

static_assert(veltrano::kKeyPress == GLFW_PRESS && veltrano::kKeyRelease == GLFW_RELEASE);
static_assert(veltrano::kFirstNonCharacterKey == GLFW_KEY_ESCAPE);
static_assert(veltrano::kMouseButtons == GLFW_MOUSE_BUTTON_LAST + 1);
static_assert(veltrano::kKeySpace == GLFW_KEY_SPACE && veltrano::kKeyE == GLFW_KEY_E && veltrano::kKeyO == GLFW_KEY_O &&
              veltrano::kKeyQ == GLFW_KEY_Q && veltrano::kKeyS == GLFW_KEY_S && veltrano::kKeyEnter == GLFW_KEY_ENTER &&
              veltrano::kKeyPadEnter == GLFW_KEY_KP_ENTER);

// Keys, characters and mouse buttons wait in the queue (reached through the window's user
// pointer) and reach the GUI through the backend's own callbacks, a frame's share at a time.
void queueKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    static_cast<veltrano::InputQueue*>(glfwGetWindowUserPointer(window))->pushKey(key, scancode, action, mods);
}
void queueChar(GLFWwindow* window, unsigned int codepoint) {
    static_cast<veltrano::InputQueue*>(glfwGetWindowUserPointer(window))->pushChar(codepoint);
}
void queueMouseButton(GLFWwindow* window, int button, int action, int mods) {
    static_cast<veltrano::InputQueue*>(glfwGetWindowUserPointer(window))->pushMouseButton(button, action, mods);
}
// Motion events come in order with the buttons' (the backend itself only asks where the
// pointer is now, at each new frame).
void queuePointer(GLFWwindow* window, double x, double y) {
    static_cast<veltrano::InputQueue*>(glfwGetWindowUserPointer(window))->movePointer(x, y);
}
void handOverFrameInput(GLFWwindow* window, veltrano::InputQueue& queue) {
    for (const veltrano::InputEvent& e : queue.takeFrame()) {
        switch (e.kind) {
            case veltrano::InputEvent::Kind::Key:
                ImGui_ImplGlfw_KeyCallback(window, e.key, e.scancode, e.action, e.mods);
                break;
            case veltrano::InputEvent::Kind::Char:
                ImGui_ImplGlfw_CharCallback(window, e.codepoint);
                break;
            case veltrano::InputEvent::Kind::MouseButton:
                ImGui_ImplGlfw_MouseButtonCallback(window, e.button, e.action, e.mods);
                break;
        }
    }
}
// After the backend's new frame: it sets each button and the pointer from the window
// system's state now, which may already be past a release still waiting in the queue (a
// second click begun, the pointer gone elsewhere), so the queue's state replaces it.
void setFrameMouseButtons(const veltrano::InputQueue& queue) {
    ImGuiIO& io = ImGui::GetIO();
    double x = 0.0;
    double y = 0.0;
    if (queue.framePointer(x, y) && io.MousePos.x != -FLT_MAX) {
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
    static_assert(IM_ARRAYSIZE(io.MouseDown) <= veltrano::kMouseButtons);
    std::copy_n(queue.buttonsDown.begin(), IM_ARRAYSIZE(io.MouseDown), io.MouseDown);
}

// SIGTERM (a session logging out), SIGINT and SIGHUP end the program as closing the window
// does, so the settings and recent files are written first. The handler only raises a flag
// the frame loop reads; it then gives way to the default, so a second signal ends it at once.
volatile std::sig_atomic_t endRequested = 0;

void requestEnd(int) { endRequested = 1; }

void endOnSignals() {
    struct sigaction action {};
    action.sa_handler = requestEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Test-only settings: VELTRANO_TEST_FRAME_DELAY_MS makes each frame last at least that long,
// so a test can press keys faster than frames come; VELTRANO_TEST_LOCK_DELAY_MS makes every
// lock evaluation that much longer, so a test can watch the window during one.
std::chrono::milliseconds testDelay(const char* name) {
    const char* text = std::getenv(name);
    int ms = 0;
    if (text != nullptr) std::from_chars(text, text + std::strlen(text), ms);
    return std::chrono::milliseconds(ms > 0 ? ms : 0);
}

// An idle window still draws once a second (a settings write and a signal to end need no
// more; with software GL each frame costs a core's 1.5 %). After any input it draws at full
// pace for a while, so that ImGui's hover delays, releases and focus changes reach the screen.
constexpr double kIdleFrameSeconds = 1.0;
constexpr std::chrono::milliseconds kInputSettle{750};

// Whether this frame brought input the GUI reacts to: queued events, a pointer that moved,
// the wheel, a new framebuffer size.
struct InputWatch {
    ImVec2 mouse{-1.0f, -1.0f};
    int width = 0;
    int height = 0;
    std::chrono::steady_clock::time_point last{};

    void see(bool queued, int framebufferWidth, int framebufferHeight, std::chrono::steady_clock::time_point now) {
        const ImGuiIO& io = ImGui::GetIO();
        const bool moved = io.MousePos.x != mouse.x || io.MousePos.y != mouse.y;
        const bool resized = framebufferWidth != width || framebufferHeight != height;
        if (queued || moved || resized || io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) last = now;
        mouse = io.MousePos;
        width = framebufferWidth;
        height = framebufferHeight;
    }
    bool settling(std::chrono::steady_clock::time_point now) const { return now - last < kInputSettle; }
};

}  // namespace

int main(int argc, char** argv) {
    // One file to open, named alone or after "--" (for a name that starts with "-").
    const char* fileToOpen = nullptr;
    if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0') {
        fileToOpen = argv[1];
    } else if (argc == 3 && std::strcmp(argv[1], "--") == 0) {
        fileToOpen = argv[2];
    } else if (argc > 1) {
        if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
            std::printf("%s\n", veltrano::kVersionText);
            return 0;
        }
        const bool help = std::strcmp(argv[1], "--help") == 0 && argc == 2;
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }

    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // Hidden until it has its final size for this screen.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The class the desktop entry's StartupWMClass names, so the menu entry finds this window.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "veltrano");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "veltrano");
    GLFWwindow* window = glfwCreateWindow(kWindowWidth, kWindowHeight, veltrano::kWindowTitle, nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    float contentScale = 1.0f;
    float contentScaleY = 1.0f;
    glfwGetWindowContentScale(window, &contentScale, &contentScaleY);
    const float uiScale = interfaceScale(contentScale);
    glfwSetWindowSizeLimits(window, veltrano::kMinWindowWidth, veltrano::kMinWindowHeight, GLFW_DONT_CARE,
                            GLFW_DONT_CARE);

    // Large (the generator's ring, the devices' buffers) and alive for the whole run.
    auto app = std::make_unique<veltrano::AppState>();
    app->uiScale = uiScale;
    // The settings kept from the last run, read before the window is placed and the sound
    // starts; the file is then kept in step once per frame and on closing.
    veltrano::SettingsKeeper settings;
    settings.path = veltrano::settingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    settings.load(*app);
    // What was read is checked or added to here, before anything else uses it: a device
    // kept there may be gone since.
    veltrano::checkKeptDevices(*app);

    if (!restoreWindow(window, settings.window)) fitWindow(window, uiScale);
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);
    // One full-window panel: there is no layout worth keeping, and no imgui.ini is written
    // into whatever folder the program was started from.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark(nullptr);
    if (uiScale != 1.0f) scaleInterface(uiScale);
    addLargeFont(uiScale);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // Replaces the backend's key, character and mouse button callbacks (it keeps the others);
    // the queue calls them itself.
    veltrano::InputQueue inputQueue;
    glfwSetWindowUserPointer(window, &inputQueue);
    glfwSetKeyCallback(window, queueKey);
    glfwSetCharCallback(window, queueChar);
    glfwSetMouseButtonCallback(window, queueMouseButton);
    glfwSetCursorPosCallback(window, queuePointer);
    {
        double x = 0.0;
        double y = 0.0;
        glfwGetCursorPos(window, &x, &y);
        inputQueue.movePointer(x, y);
    }
    veltrano::acceptDrops(window);
    const std::chrono::milliseconds frameDelay = testDelay("VELTRANO_TEST_FRAME_DELAY_MS");
    ImGui_ImplOpenGL3_Init("#version 130");

    veltrano::ButtonTrail trail;
    const char* hookPath = std::getenv("VELTRANO_TEST_HOOK");
    trail.enabled = hookPath != nullptr && hookPath[0] != '\0';
    app->jobs.lockTestDelay = testDelay("VELTRANO_TEST_LOCK_DELAY_MS");
    unsigned long long frame = 0;
    bool dropMouseButtons = false;
    // A test reading the trail waits for frames: each read wakes an idle window for one.
    veltrano::TrailReads trailReads;
    if (trail.enabled) trailReads.start(hookPath, [] { glfwPostEmptyEvent(); });
    InputWatch inputWatch;
    bool idle = false;
    app->sound.startThread();
    // The file from the command line opens like one dropped on the window; a file that
    // cannot be read leaves its message in the status line.
    if (fileToOpen != nullptr) veltrano::openFileAction(*app, fileToOpen);

    endOnSignals();
    while (!glfwWindowShouldClose(window)) {
        if (endRequested != 0) glfwSetWindowShouldClose(window, GLFW_TRUE);
        if (idle) {
            glfwWaitEventsTimeout(kIdleFrameSeconds);
        } else {
            glfwPollEvents();
        }
        const auto frameStart = std::chrono::steady_clock::now();
        // Clicks made on this window while a file chooser was open arrive only now: they
        // must not press the panel's buttons, so their queued events are dropped and the
        // mouse counts as up until every button is released.
        if (dropMouseButtons) {
            bool held = false;
            for (int b = 0; b <= GLFW_MOUSE_BUTTON_LAST; ++b) held = held || glfwGetMouseButton(window, b) == GLFW_PRESS;
            inputQueue.dropMouseButtons();
            dropMouseButtons = held;
        }
        const bool queued = !inputQueue.pending.empty() || !inputQueue.droppedPaths.empty();
        handOverFrameInput(window, inputQueue);
        veltrano::openDroppedFiles(*app, inputQueue);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        setFrameMouseButtons(inputQueue);
        ImGui::NewFrame();

        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        inputWatch.see(queued, width, height, frameStart);
        trail.clear();
        // A chooser ran inside this frame: the next one drops the clicks queued meanwhile.
        const veltrano::PanelEvents events = veltrano::drawMainFrame(*app, trail, width, height);
        if (events.chooserClosed) dropMouseButtons = true;
        // Ctrl+Q ends the program as closing the window does.
        if (events.quit) glfwSetWindowShouldClose(window, GLFW_TRUE);
        ImGui::Render();

        glViewport(0, 0, width, height);
        glClearColor(0.03f, 0.04f, 0.07f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);

        settings.window = windowPlacement(window, settings.window);
        settings.tick(*app, frameStart);
        // Files opened or saved in this frame join the desktop's recent files as well.
        for (const std::string& path : std::exchange(app->recentFilesForDesktop, {})) {
            veltrano::addDesktopRecentFile(path);
        }
        veltrano::pumpDesktopEvents();

        if (trail.enabled) writeTestTrail(*app, trail, ++frame, hookPath);
        if (frameDelay.count() > 0) std::this_thread::sleep_until(frameStart + frameDelay);
        idle = !inputWatch.settling(std::chrono::steady_clock::now()) && inputQueue.pending.empty() &&
               inputQueue.droppedPaths.empty() && !dropMouseButtons && !veltrano::windowAnimates(*app);
    }
    trailReads.stop();

    settings.close(*app);
    app->sound.stopThread();
    veltrano::finishDesktopWork();
    // Every job is cancelled and joined (an export being written removes its unfinished
    // file), and the devices close.
    app.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
