// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame cut of the key queue: taps shorter than a frame keep every press and release
// in order, one change per key per frame, and characters never overtake an editing key.
#include "app/views/input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrano {
namespace {

// Key codes as the queue receives them. kRepeat is the action that show prints as "~" because it
// is neither kKeyPress nor kKeyRelease.
constexpr int kA = 65;
constexpr int kBackspace = 259;
constexpr int kCtrl = 341;
constexpr int kRepeat = 2;

// One frame as text: "+k" press, "-k" release, "~k" repeat, "'c" character.
std::string show(const std::vector<InputEvent>& frame) {
    std::string s;
    for (const InputEvent& e : frame) {
        if (!s.empty()) s += ' ';
        if (e.kind == InputEvent::Kind::Char) {
            s += '\'' + std::string(1, static_cast<char>(e.codepoint));
        } else {
            s += (e.action == kKeyPress ? "+" : e.action == kKeyRelease ? "-" : "~") + std::to_string(e.key);
        }
    }
    return s;
}

// Drains the queue one frame at a time. This relies on each takeFrame removing at least one event
// from a non-empty queue, or the loop would not end.
std::vector<std::string> frames(InputQueue& q) {
    std::vector<std::string> out;
    while (!q.pending.empty()) out.push_back(show(q.takeFrame()));
    return out;
}

TEST(InputQueue, SplitsTapsIntoFramesInOrder) {
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        std::vector<std::string> frames;
    };
    // key fills the key code and the action (1 press, 0 release, as the expected "+" and "-"
    // show). chr fills only the codepoint.
    const auto key = [](int k, int action) { return InputEvent{InputEvent::Kind::Key, k, 0, action, 0, 0}; };
    const auto chr = [](char c) { return InputEvent{InputEvent::Kind::Char, 0, 0, 0, 0, static_cast<unsigned>(c)}; };
    // In "typed letters", key 65's release and key 66's press share a frame because they are
    // different keys. 66's release must wait, since 66 already changed in that frame.
    const Case cases[] = {
        {"three backspace taps",
         {key(kBackspace, 1), key(kBackspace, 0), key(kBackspace, 1), key(kBackspace, 0), key(kBackspace, 1),
          key(kBackspace, 0)},
         {"+259", "-259", "+259", "-259", "+259", "-259"}},
        {"ctrl+a tap", {key(kCtrl, 1), key(kA, 1), key(kA, 0), key(kCtrl, 0)}, {"+341 +65", "-65 -341"}},
        {"typed letters share frames", {key(kA, 1), chr('a'), key(kA, 0), key(66, 1), chr('b'), key(66, 0)},
         {"+65 'a", "-65 +66 'b", "-66"}},
        {"a character waits behind an editing key", {key(kBackspace, 1), chr('x'), key(kBackspace, 0)},
         {"+259", "'x -259"}},
        {"repeats change no state", {key(kBackspace, 1), key(kBackspace, kRepeat), key(kBackspace, kRepeat)},
         {"+259 ~259 ~259"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQueue q;
        // Events go straight into pending, so the cut is tested apart from how events are pushed.
        q.pending.assign(c.events.begin(), c.events.end());
        EXPECT_EQ(frames(q), c.frames);
    }
}

TEST(InputQueue, EmptyQueueGivesEmptyFrames) {
    InputQueue q;
    EXPECT_TRUE(q.takeFrame().empty());
    // A lone character forms a frame of its own, and the queue is empty again afterwards.
    q.pushChar('z');
    EXPECT_EQ(show(q.takeFrame()), "'z");
    EXPECT_TRUE(q.takeFrame().empty());
}

}  // namespace
}  // namespace veltrano
