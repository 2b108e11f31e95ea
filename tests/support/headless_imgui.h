// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing tests and benchmarks run on a bare ImGui context: no window, no renderer, no
// settings file.
#pragma once

#include <imgui.h>

namespace veltrano {

struct HeadlessImGui {
    static constexpr int kWidth = 1440;
    static constexpr int kHeight = 920;

    HeadlessImGui() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kWidth, kHeight);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;
};

}  // namespace veltrano
