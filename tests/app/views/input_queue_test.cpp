// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame cut of the input queue: taps and clicks shorter than a frame keep every press
// and release in order, one change per key or mouse button per frame, and characters never
// overtake an editing key; the mouse buttons' state follows the frames taken.
#include "app/views/input_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace veltrano {
namespace {

constexpr int kA = 65;
constexpr int kBackspace = 259;
constexpr int kCtrl = 341;
constexpr int kRepeat = 2;

// One frame as text: "+k" press, "-k" release, "~k" repeat, "'c" character; "+mb" and "-mb"
// for mouse button b.
std::string show(const std::vector<InputEvent>& frame) {
    std::string s;
    for (const InputEvent& e : frame) {
        if (!s.empty()) s += ' ';
        if (e.kind == InputEvent::Kind::Char) {
            s += '\'' + std::string(1, static_cast<char>(e.codepoint));
        } else {
            s += e.action == kKeyPress ? "+" : e.action == kKeyRelease ? "-" : "~";
            s += e.kind == InputEvent::Kind::MouseButton ? "m" + std::to_string(e.button) : std::to_string(e.key);
        }
    }
    return s;
}

InputEvent key(int k, int action) { return InputEvent{InputEvent::Kind::Key, k, 0, action, 0, 0, 0}; }
InputEvent chr(char c) { return InputEvent{InputEvent::Kind::Char, 0, 0, 0, 0, static_cast<unsigned>(c), 0}; }
InputEvent mouse(int button, int action) { return InputEvent{InputEvent::Kind::MouseButton, 0, 0, action, 0, 0, button}; }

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
        {"quick click", {mouse(0, 1), mouse(0, 0)}, {"+m0", "-m0"}},
        {"double click", {mouse(0, 1), mouse(0, 0), mouse(0, 1), mouse(0, 0)}, {"+m0", "-m0", "+m0", "-m0"}},
        {"two buttons share frames", {mouse(0, 1), mouse(1, 1), mouse(1, 0), mouse(0, 0)}, {"+m0 +m1", "-m1 -m0"}},
        {"a button and a key of the same number are apart",
         {key(1, 1), mouse(1, 1), key(1, 0), mouse(1, 0)},
         {"+1 +m1", "-1 -m1"}},
        {"a click waits behind a key's second change", {key(kA, 1), key(kA, 0), mouse(0, 1), mouse(0, 0)},
         {"+65", "-65 +m0", "-m0"}},
        {"a key waits behind a button's second change", {mouse(0, 1), mouse(0, 0), key(kBackspace, 1), chr('x')},
         {"+m0", "-m0 +259", "'x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQueue q;
        q.pending.assign(c.events.begin(), c.events.end());
        EXPECT_EQ(frames(q), c.frames);
    }
}

// The state the GUI is given for each frame, whatever the window system's state is by then.
TEST(InputQueue, ButtonStateFollowsTheFramesTaken) {
    InputQueue q;
    for (const InputEvent& e : {mouse(0, 1), mouse(0, 0), mouse(0, 1), mouse(1, 1), key(kA, 1)}) q.pending.push_back(e);
    const std::vector<std::pair<bool, bool>> expected = {{true, false}, {false, false}, {true, true}};
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        SCOPED_TRACE(frame);
        q.takeFrame();
        EXPECT_EQ(q.buttonsDown[0], expected[frame].first);
        EXPECT_EQ(q.buttonsDown[1], expected[frame].second);
    }
    EXPECT_TRUE(q.pending.empty());
}

// Clicks that came in while a file chooser was open: the buttons' events go, keys and
// characters stay, and a button held before counts as up, so its later release presses nothing.
TEST(InputQueue, DroppedMouseButtonsLeaveKeysAndEveryButtonUp) {
    InputQueue q;
    q.pushMouseButton(2, kKeyPress, 0);
    q.takeFrame();
    ASSERT_TRUE(q.buttonsDown[2]);
    for (const InputEvent& e : {mouse(0, 1), key(kA, 1), mouse(0, 0), chr('a'), mouse(1, 1)}) q.pending.push_back(e);
    q.dropMouseButtons();
    EXPECT_EQ(q.buttonsDown, (std::array<bool, kMouseButtons>{}));
    EXPECT_EQ(frames(q), std::vector<std::string>{"+65 'a"});
    q.pushMouseButton(2, kKeyRelease, 0);
    EXPECT_EQ(show(q.takeFrame()), "-m2");
    EXPECT_EQ(q.buttonsDown, (std::array<bool, kMouseButtons>{}));
}

// A quick click and the pointer moved away before the frames take it: the press and the
// release each keep where they were made, and once the frames catch up the pointer is free.
TEST(InputQueue, EachEventKeepsThePointerWhereItHappened) {
    InputQueue q;
    double x = 0.0;
    double y = 0.0;
    q.movePointer(100.0, 20.0);
    q.pushMouseButton(0, kKeyPress, 0);
    q.pushKey(kA, kKeyPress, 0, 0);
    q.pushMouseButton(0, kKeyRelease, 0);
    q.movePointer(700.0, 500.0);
    q.pushKey(kA, kKeyRelease, 0, 0);
    const std::pair<double, double> where[] = {{100.0, 20.0}, {100.0, 20.0}};
    for (const auto& [wx, wy] : where) {
        q.takeFrame();
        ASSERT_TRUE(q.framePointer(x, y));
        EXPECT_EQ(x, wx);
        EXPECT_EQ(y, wy);
    }
    EXPECT_TRUE(q.pending.empty());
    EXPECT_FALSE(q.buttonsDown[0]);
    // The next frame takes nothing: the pointer is wherever it now is.
    q.takeFrame();
    EXPECT_FALSE(q.framePointer(x, y));
    // A key alone in a frame with nothing waiting leaves the pointer free.
    q.pushKey(kA, kKeyPress, 0, 0);
    q.takeFrame();
    EXPECT_FALSE(q.framePointer(x, y));
}

TEST(InputQueue, EmptyQueueGivesEmptyFrames) {
    InputQueue q;
    EXPECT_TRUE(q.takeFrame().empty());
    q.pushChar('z');
    EXPECT_EQ(show(q.takeFrame()), "'z");
    EXPECT_TRUE(q.takeFrame().empty());
}

}  // namespace
}  // namespace veltrano
