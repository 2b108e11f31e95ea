// Veltrano's window: GLFW + OpenGL 3 + Dear ImGui, one full-window panel redrawn every
// frame, vertical sync pacing the frames. The sound runs on its own thread from the start.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/button_trail.h"
#include "app/main_frame.h"
#include "app/sound_pump.h"
#include "persist/file_dialog.h"
#include "scope/scope_view.h"

namespace {

// The test hook: the frame's buttons, regions and the texts a test checks.
void writeTestTrail(veltrano::AppState& app, const veltrano::ButtonTrail& trail, unsigned long long frame,
                    const std::string& path) {
    const char* activity = nullptr;
    std::uint64_t cycles = 0;
    {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        activity = veltrano::scopeActivityLabel(app.generator, app.input.recording);
        cycles = app.generator.cycleCount;
    }
    writeTrailFile(trail,
                   {{"status", app.statusLog},
                    {"numerator", app.numeratorText},
                    {"denominator", app.denominatorText},
                    {"frequency", app.frequencyText},
                    {"scope", activity},
                    {"cycles", std::to_string(cycles)},
                    {"fades", app.output.fades ? "1" : "0"}},
                   frame, path);
}

// Test-only: VELTRANO_TEST_SLOW_FRAME_MS makes every frame last at least that long.
std::chrono::milliseconds testFrameDelay() {
    const char* text = std::getenv("VELTRANO_TEST_SLOW_FRAME_MS");
    if (text == nullptr) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::strtol(text, nullptr, 10));
}

}  // namespace

int main(int, char**) {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(1440, 920, veltrano::kWindowTitle, nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);
    ImGui::StyleColorsDark(nullptr);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");

    // Large (the generator's ring, the devices' buffers) and alive for the whole run.
    auto app = std::make_unique<veltrano::AppState>();
    veltrano::ButtonTrail trail;
    const char* hookPath = std::getenv("VELTRANO_TEST_HOOK");
    trail.enabled = hookPath != nullptr && hookPath[0] != '\0';
    unsigned long long frame = 0;
    bool dropMouseButtons = false;
    const std::chrono::milliseconds frameDelay = testFrameDelay();
    veltrano::startSoundThread(*app);

    while (!glfwWindowShouldClose(window)) {
        const auto frameStart = std::chrono::steady_clock::now();
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        // Clicks made on this window while a file chooser was open arrive only now: they
        // must not press the panel's buttons, so the mouse counts as up until released.
        if (veltrano::takeFileDialogClosed()) dropMouseButtons = true;
        if (dropMouseButtons) {
            bool held = false;
            for (int b = 0; b <= GLFW_MOUSE_BUTTON_LAST; ++b) held = held || glfwGetMouseButton(window, b) == GLFW_PRESS;
            for (bool& down : ImGui::GetIO().MouseDown) down = false;
            dropMouseButtons = held;
        }
        ImGui::NewFrame();

        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        trail.clear();
        veltrano::drawMainFrame(*app, trail, width, height);
        ImGui::Render();

        glViewport(0, 0, width, height);
        glClearColor(0.03f, 0.04f, 0.07f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);

        if (trail.enabled) writeTestTrail(*app, trail, ++frame, hookPath);
        if (frameDelay.count() > 0) std::this_thread::sleep_until(frameStart + frameDelay);
    }

    app->soundThread.stop();
    app->input.close();
    app->output.close();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
