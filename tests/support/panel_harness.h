// SPDX-License-Identifier: GPL-3.0-or-later
// The real panel on a bare ImGui context, with the tool's state, frames as the program's
// loop draws them and clicks on widgets found by label in the frame's trail.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <string>

#include "app/state/app_state.h"
#include "app/views/button_trail.h"
#include "app/jobs/lock_job.h"
#include "app/views/main_frame.h"
#include "headless_imgui.h"

namespace veltrano {

struct PanelHarness {
    HeadlessImGui gui;
    std::unique_ptr<AppState> app = std::make_unique<AppState>();
    ButtonTrail trail;

    PanelHarness() {
        trail.enabled = true;
        frame();
    }

    // One frame of the main window, as the program's loop draws it.
    void frame() { drawFrame(false); }

    // One frame, returning every text it rendered, read through ImGui's log (which hands it
    // to the clipboard hook when it ends): labels, texts and the values shown in widgets.
    std::string frameText() {
        std::string logged;
        ImGuiIO& io = ImGui::GetIO();
        const auto keptFn = io.SetClipboardTextFn;
        void* const keptData = io.ClipboardUserData;
        io.ClipboardUserData = &logged;
        io.SetClipboardTextFn = [](void* to, const char* text) { *static_cast<std::string*>(to) = text; };
        drawFrame(true);
        io.SetClipboardTextFn = keptFn;
        io.ClipboardUserData = keptData;
        return logged;
    }

    const TrailEntry* find(const std::string& name) const {
        for (const TrailEntry& e : trail.entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    }

    // Press over the widget's point at fraction fx of its width, then release; the widget
    // acts in the release frame, after beforeRelease has run. False if it is not drawn.
    bool click(const std::string& name, float fx = 0.5f, const std::function<void()>& beforeRelease = {}) {
        const TrailEntry* e = find(name);
        if (e == nullptr) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(e->min.x + (e->max.x - e->min.x) * fx, (e->min.y + e->max.y) * 0.5f);
        frame();
        io.MouseDown[0] = true;
        frame();
        if (beforeRelease) beforeRelease();
        io.MouseDown[0] = false;
        frame();
        // A lock the click started is evaluated on a worker: wait for it and draw the frame
        // that applies it, as the program does a few frames later.
        if (lockRunning(*app)) {
            waitForLock(*app);
            frame();
        }
        return true;
    }

    // Ctrl+click on the widget opens its text input (as a user types an exact value), then
    // the text is typed and Enter ends the input. False if the widget is not drawn. `fx` as
    // for click: a field with step buttons and a long label takes its text near its left end.
    bool typeInto(const std::string& name, const std::string& text, float fx = 0.5f) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        const bool found = click(name, fx);
        io.KeyCtrl = false;
        if (!found) return false;
        io.AddInputCharactersUTF8(text.c_str());
        frame();
        constexpr int kEnter = 257;  // any free slot of KeysDown
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeysDown[kEnter] = true;
        frame();
        io.KeysDown[kEnter] = false;
        frame();
        return true;
    }

private:
    void drawFrame(bool logText) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        trail.clear();
        if (logText) ImGui::LogToClipboard();
        drawMainFrame(*app, trail, HeadlessImGui::kWidth, HeadlessImGui::kHeight);
        if (logText) ImGui::LogFinish();
        ImGui::Render();
    }
};

}  // namespace veltrano
