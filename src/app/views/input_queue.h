// SPDX-License-Identifier: GPL-3.0-or-later
// Key, character and mouse button events as the window system delivers them, handed to the
// GUI a frame at a time. The GUI keeps only each key's and button's state at the frame, so a
// press and its release between two frames would be lost: each frame takes events in order
// and stops before the second state change of any key or button, leaving the rest for the
// next frames. Each event carries the pointer's position when it happened, so a click the
// frames take late still lands where it was made. Files dropped on the window wait here
// too, for the frame to open them.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace veltrano {

struct InputEvent {
    enum class Kind { Key, Char, MouseButton };
    Kind kind = Kind::Key;
    int key = 0;  // Key: the window system's key code, action, scancode and modifiers
    int scancode = 0;
    int action = 0;  // also MouseButton's, with mods
    int mods = 0;
    unsigned int codepoint = 0;  // Char
    int button = 0;              // MouseButton: the window system's button number
    double x = 0.0;              // the pointer's position when the event came, in window units
    double y = 0.0;
};

// Key codes from this one on have no character of their own (editing keys, modifiers).
inline constexpr int kFirstNonCharacterKey = 256;
inline constexpr int kKeyRelease = 0;
inline constexpr int kKeyPress = 1;
inline constexpr int kMouseButtons = 8;

struct InputQueue {
    std::deque<InputEvent> pending;
    // Each mouse button's state after the events taken so far: what the GUI must see, since
    // the window system's own state may be ahead of the frames.
    std::array<bool, kMouseButtons> buttonsDown{};
    // The pointer as the window system's motion events last placed it, in their order.
    double pointerX = 0.0;
    double pointerY = 0.0;
    // Where the pointer was at the last event taken; the frame shows the pointer there while
    // the frames lag behind the events (framePointer).
    double takenX = 0.0;
    double takenY = 0.0;
    bool lagging = false;

    void movePointer(double x, double y) {
        pointerX = x;
        pointerY = y;
    }
    void pushKey(int key, int scancode, int action, int mods) {
        pending.push_back({InputEvent::Kind::Key, key, scancode, action, mods, 0, 0, pointerX, pointerY});
    }
    void pushChar(unsigned int codepoint) {
        pending.push_back({InputEvent::Kind::Char, 0, 0, 0, 0, codepoint, 0, pointerX, pointerY});
    }
    void pushMouseButton(int button, int action, int mods) {
        pending.push_back({InputEvent::Kind::MouseButton, 0, 0, action, mods, 0, button, pointerX, pointerY});
    }

    // Paths dropped on the window since the frame last took them, in the order given.
    std::vector<std::string> droppedPaths;
    void pushDrop(int count, const char** paths) {
        for (int i = 0; i < count; ++i) {
            if (paths[i] != nullptr) droppedPaths.emplace_back(paths[i]);
        }
    }

    // The events of the next frame, in order: at most one press or release per key and per
    // mouse button; and no character after an editing key's change, since a text field reads
    // a frame's characters before its keys.
    std::vector<InputEvent> takeFrame();
    // Where the frame just taken must see the pointer: where it was at that frame's last mouse
    // button event, or at the last event taken while more wait; nothing once the frames have
    // caught up (the pointer is then wherever it is now).
    bool framePointer(double& x, double& y) const {
        if (!lagging) return false;
        x = takenX;
        y = takenY;
        return true;
    }
    // Forgets the mouse button events still waiting and counts every button as up: clicks made
    // on the window while a file chooser was open must not reach the panel.
    void dropMouseButtons();
};

}  // namespace veltrano
