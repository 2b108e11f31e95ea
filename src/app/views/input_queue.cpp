// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame cut of the key and character queue.
#include "app/views/input_queue.h"

#include <algorithm>

namespace veltrano {

std::vector<InputEvent> InputQueue::takeFrame() {
    std::vector<InputEvent> frame;
    std::vector<int> changed;  // keys pressed or released in this frame
    bool editingKeyChanged = false;
    while (!pending.empty()) {
        const InputEvent& e = pending.front();
        if (e.kind == InputEvent::Kind::Char) {
            if (editingKeyChanged) break;
        } else if (e.action == kKeyPress || e.action == kKeyRelease) {
            if (std::find(changed.begin(), changed.end(), e.key) != changed.end()) break;
            changed.push_back(e.key);
            if (e.key >= kFirstNonCharacterKey) editingKeyChanged = true;
        }
        frame.push_back(e);
        pending.pop_front();
    }
    return frame;
}

}  // namespace veltrano
