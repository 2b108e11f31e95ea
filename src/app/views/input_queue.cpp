// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame cut of the key, character and mouse button queue.
#include "app/views/input_queue.h"

#include <algorithm>

namespace veltrano {

std::vector<InputEvent> InputQueue::takeFrame() {
    std::vector<InputEvent> frame;
    // Keys and mouse buttons pressed or released in this frame.
    std::vector<int> changedKeys;
    std::vector<int> changedButtons;
    bool editingKeyChanged = false;
    bool buttonTaken = false;
    while (!pending.empty()) {
        const InputEvent& e = pending.front();
        if (e.kind == InputEvent::Kind::Char) {
            if (editingKeyChanged) break;
        } else if (e.action == kKeyPress || e.action == kKeyRelease) {
            const bool isKey = e.kind == InputEvent::Kind::Key;
            std::vector<int>& changed = isKey ? changedKeys : changedButtons;
            const int id = isKey ? e.key : e.button;
            if (std::find(changed.begin(), changed.end(), id) != changed.end()) break;
            changed.push_back(id);
            if (isKey && e.key >= kFirstNonCharacterKey) editingKeyChanged = true;
            if (!isKey && e.button >= 0 && e.button < kMouseButtons) buttonsDown[e.button] = e.action == kKeyPress;
        }
        // The frame's last button event places the pointer; else its last event of any kind.
        if (e.kind == InputEvent::Kind::MouseButton || !buttonTaken) {
            takenX = e.x;
            takenY = e.y;
        }
        buttonTaken = buttonTaken || e.kind == InputEvent::Kind::MouseButton;
        frame.push_back(e);
        pending.pop_front();
    }
    lagging = buttonTaken || !pending.empty();
    return frame;
}

void InputQueue::dropMouseButtons() {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const InputEvent& e) { return e.kind == InputEvent::Kind::MouseButton; }),
                  pending.end());
    buttonsDown.fill(false);
    lagging = false;
}

}  // namespace veltrano
