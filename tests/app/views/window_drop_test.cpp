// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the window, from the drop callback the window installs to the frame's
// open action, on a real hidden GLFW window (run under Xvfb: Xvfb has no drag source, so
// the test calls the installed callback as GLFW would from glfwPollEvents).
#include "app/views/window_drop.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofile/sndfile_util.h"
#include "persist/onto_test_util.h"

namespace veltrano {
namespace {

class WindowDropTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    AppState app;
    InputQueue queue;
    GLFWwindow* window = nullptr;
    GLFWdropfun installed = nullptr;

    void SetUp() override {
        ASSERT_TRUE(glfwInit()) << "no X display: the test runs through tests/support/under_xvfb.sh";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window = glfwCreateWindow(64, 64, "drop", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwSetWindowUserPointer(window, &queue);
        acceptDrops(window);
        // What the window now calls on a drop (setting a callback returns the one before).
        installed = glfwSetDropCallback(window, nullptr);
        glfwSetDropCallback(window, installed);
        ASSERT_NE(installed, nullptr);
    }
    void TearDown() override {
        if (window != nullptr) glfwDestroyWindow(window);
        glfwTerminate();
    }

    void drop(const std::vector<std::string>& paths) {
        std::vector<const char*> given;
        for (const std::string& p : paths) given.push_back(p.c_str());
        installed(window, static_cast<int>(given.size()), given.data());
    }
};

TEST_F(WindowDropTest, FrameOpensTheFirstFileDroppedSinceTheLastFrame) {
    const std::string onto = dir.file("onda.onto");
    const std::string audio = dir.file("tono.wav");
    const std::string missing = dir.file("manca.onto");
    test::writeBytes(onto, test::v2Fraction("432", "1", 48000));
    ASSERT_TRUE(test::writeToneWav(audio));
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> drops;  // one callback each, all before the frame
        std::string statusAtFrame;
        std::string statusLoaded;
        std::vector<std::string> recent;
    };
    const Case cases[] = {
        {"one .onto", {{onto}}, "Caricamento in corso: " + onto, "File .onto caricato: " + onto, {onto}},
        {"one audio file", {{audio}}, "Caricamento in corso: " + audio, "File audio caricato: " + audio, {audio}},
        {"three at once",
         {{audio, onto, missing}},
         "Caricamento in corso: " + audio + " (aperto solo il primo dei 3 file trascinati)",
         "File audio caricato: " + audio,
         {audio}},
        {"two drops in one frame",
         {{missing}, {onto}},
         "File non trovato: " + missing + " (aperto solo il primo dei 2 file trascinati)",
         "File non trovato: " + missing + " (aperto solo il primo dei 2 file trascinati)",
         {}},
        {"nothing dropped", {}, kStartupStatus, kStartupStatus, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState fresh;
        for (const auto& paths : c.drops) drop(paths);
        // Nothing happens inside the callback: the state waits for the frame.
        EXPECT_EQ(fresh.statusLog, kStartupStatus);
        EXPECT_FALSE(fresh.jobs.load.busy());
        openDroppedFiles(fresh, queue);
        EXPECT_EQ(fresh.statusLog, c.statusAtFrame);
        EXPECT_TRUE(queue.droppedPaths.empty());
        settleJobs(fresh);
        EXPECT_EQ(fresh.statusLog, c.statusLoaded);
        EXPECT_EQ(fresh.recentFiles, c.recent);
        // The next frame finds nothing more to open.
        openDroppedFiles(fresh, queue);
        EXPECT_EQ(fresh.statusLog, c.statusLoaded);
    }
}

}  // namespace
}  // namespace veltrano
