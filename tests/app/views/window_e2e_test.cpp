// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a private virtual X display, driven with xdotool: the window opens
// with its title, the idle oscilloscope waits, a click on the direct lock (found by label
// through the program's test hook) fills the state panel and starts a moving trace; the
// radar lock fills the convergence table, shown by its check box and emptied by the direct
// lock; closing the window ends the program with 0. Screenshots are left in the working
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formula/evaluate_formula.h"
#include "support/run_command.h"

namespace veltrano {

// In its own file, away from Xlib's macros: sends the window manager's close request.
bool requestWindowClose(const std::string& display, unsigned long window);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Veltrano // Motore Universale di Risonanza & Onda Ontologica";

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// One frame of the program's trail (see button_trail.h).
struct Trail {
    unsigned long long frame = 0;
    std::map<std::string, Rect> items;  // buttons and regions by name
    std::map<std::string, std::string> texts;
};

std::optional<Trail> readTrail(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Trail t;
    std::string line;
    bool sawFrame = false;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        if (f.size() == 2 && f[0] == "frame") {
            t.frame = std::stoull(f[1]);
            sawFrame = true;
        } else if (f.size() >= 2 && f[0] == "text") {
            t.texts[f[1]] = f.size() > 2 ? f[2] : "";
        } else if (f.size() == 6) {
            t.items[f[5]] = Rect{static_cast<int>(std::lround(std::stod(f[1]))), static_cast<int>(std::lround(std::stod(f[2]))),
                                 static_cast<int>(std::lround(std::stod(f[3]))), static_cast<int>(std::lround(std::stod(f[4])))};
        }
    }
    if (!sawFrame) return std::nullopt;
    return t;
}

// Runs a shell command and returns its status and standard output (trailing newline cut).
std::pair<int, std::string> run(const std::string& command) {
    CommandResult r = runCommand(command);
    while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == '\r')) r.output.pop_back();
    return {r.exitCode, r.output};
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Starts argv with exactly the given environment, in dir, output to logPath.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir,
            const fs::path& logPath, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

std::optional<int> waitExit(pid_t pid, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// RGB pixels of one rectangle of a screenshot, through ImageMagick.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    int countNear(int r, int g, int b, int tolerance) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
                std::abs(rgb[i + 2] - b) <= tolerance) {
                ++n;
            }
        }
        return n;
    }
};

Pixels crop(const fs::path& png, const Rect& r, const fs::path& scratch) {
    Pixels p;
    const std::string geometry =
        std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x0) + "+" + std::to_string(r.y0);
    const auto [status, out] =
        run("convert " + quoted(png.string()) + " -crop " + geometry + " +repage -depth 8 rgb:" + quoted(scratch.string()));
    if (status != 0) return p;
    std::ifstream in(scratch, std::ios::binary);
    p.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    p.width = r.width();
    p.height = r.height();
    return p;
}

int differingPixels(const Pixels& a, const Pixels& b) {
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++n;
    }
    return n;
}

class WindowEndToEnd : public testing::Test {
protected:
    fs::path temp;
    fs::path hook;
    std::string display;
    pid_t xvfb = -1;
    pid_t program = -1;
    std::string windowId;

    void SetUp() override {
        char pattern[] = "/tmp/veltrano-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp = pattern;
        for (const char* d : {"home", "config", "data", "cache", "runtime"}) fs::create_directories(temp / d);
        chmod((temp / "runtime").c_str(), 0700);
        hook = temp / "trail.txt";
        startXvfb();
    }

    void TearDown() override {
        for (pid_t* pid : {&program, &xvfb}) {
            if (*pid > 0) {
                kill(*pid, *pid == program ? SIGKILL : SIGTERM);
                waitExit(*pid, std::chrono::seconds(10));
                *pid = -1;
            }
        }
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }

    // Xvfb picks a free display number itself and reports it on a pipe once it is ready.
    void startXvfb(const std::string& screen = "1600x1000x24") {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitExit(xvfb, std::chrono::seconds(10));
            xvfb = -1;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                     {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}, temp,
                     temp / "xvfb.log", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            if (poll(&pfd, 1, 200) > 0) {
                char c[16];
                const ssize_t n = read(fds[0], c, sizeof c);
                if (n <= 0) break;
                number.append(c, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        display = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display.c_str(), 1);
    }

    void startProgram(const std::vector<std::string>& extraEnv = {}, const std::vector<std::string>& args = {}) {
        const std::string home = (temp / "home").string();
        std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + (temp / "config").string(),
                                        "XDG_DATA_HOME=" + (temp / "data").string(),
                                        "XDG_CACHE_HOME=" + (temp / "cache").string(),
                                        "XDG_RUNTIME_DIR=" + (temp / "runtime").string(), "LIBGL_ALWAYS_SOFTWARE=1",
                                        "VELTRANO_TEST_HOOK=" + hook.string()};
        // A sanitizer build's settings (report file, suppressions) reach the program too.
        if (const char* tsan = std::getenv("TSAN_OPTIONS")) env.push_back(std::string("TSAN_OPTIONS=") + tsan);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> argv = {VELTRANO_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        program = spawn(argv, env, temp, temp / "program.log");
        ASSERT_GT(program, 0);
    }

    Trail waitForFrames(unsigned long long count) {
        std::optional<Trail> first;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end) {
            const std::optional<Trail> t = readTrail(hook);
            if (t) {
                if (!first) first = t;
                if (t->frame >= first->frame + count) return *t;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the program drew no frames; its log:\n" << run("cat " + quoted((temp / "program.log").string())).second;
        return first.value_or(Trail{});
    }

    std::string findWindow() {
        const auto [status, ids] = run("xdotool search --name '^Veltrano // Motore'");
        EXPECT_EQ(status, 0) << "window not found";
        return ids.substr(0, ids.find('\n'));
    }

    void closeAndExpectExitZero() {
        ASSERT_TRUE(requestWindowClose(display, std::stoul(windowId)));
        const std::optional<int> exitCode = waitExit(program, std::chrono::seconds(30));
        program = -1;
        ASSERT_TRUE(exitCode.has_value()) << "the program did not end";
        EXPECT_EQ(*exitCode, 0);
    }

    // Moves onto the button's centre, presses and releases with frames in between, the way
    // a user's click reaches the GUI.
    void clickButton(const std::string& label) {
        const Trail t = waitForFrames(1);
        const auto it = t.items.find(label);
        ASSERT_NE(it, t.items.end()) << "no button " << label;
        const Rect& r = it->second;
        const std::string x = std::to_string((r.x0 + r.x1) / 2);
        const std::string y = std::to_string((r.y0 + r.y1) / 2);
        ASSERT_EQ(run("xdotool mousemove --window " + windowId + " " + x + " " + y).first, 0);
        waitForFrames(2);
        ASSERT_EQ(run("xdotool mousedown 1").first, 0);
        waitForFrames(2);
        ASSERT_EQ(run("xdotool mouseup 1").first, 0);
        waitForFrames(2);
    }

    // Waits until the trail's text `name` reads `value`; returns the last trail read.
    Trail waitForText(const std::string& name, const std::string& value) {
        Trail t;
        for (int i = 0; i < 600; ++i) {
            t = waitForFrames(1);
            if (t.texts.count(name) && t.texts.at(name) == value) return t;
        }
        ADD_FAILURE() << name << " never read: " << value << "; last: " << t.texts[name];
        return t;
    }

    // Focuses the formula field and empties it: Ctrl+A, then Delete, each key held `seconds`.
    void clearFormula(const std::string& seconds) {
        clickButton("##formulaInput");
        ASSERT_EQ(run("xdotool windowfocus --sync " + windowId).first, 0);
        waitForFrames(2);
        const std::string tap = " sleep " + seconds + " ";
        run("xdotool keydown ctrl keydown a" + tap + "keyup a" + tap + "keyup ctrl" + tap + "keydown Delete" + tap +
            "keyup Delete");
        waitForText("formula", "");
    }

    // Replaces the formula field's text with `text`, typed.
    void typeFormula(const std::string& text) {
        clearFormula("0.05");
        run("xdotool type --delay 2 " + quoted(text));
        waitForText("formula", text);
    }

    fs::path screenshot(const std::string& name) {
        const fs::path shot = fs::current_path() / ("window_e2e_" + name + ".png");
        EXPECT_EQ(run("import -window " + windowId + " " + quoted(shot.string())).first, 0);
        return shot;
    }
};

TEST_F(WindowEndToEnd, DirectLockPlaysIntoTheOscilloscopeAndCloseExitsZero) {
    startProgram();
    const Trail idle = waitForFrames(3);

    // The window and its exact title.
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    EXPECT_EQ(run("xdotool getwindowname " + windowId).second, kTitle);

    // Idle: the panel's buttons, no state panel, the waiting oscilloscope with no trace.
    for (const char* label : {"432 Hz", "1. AGGANCIO DIRETTO FORMULA", "2. AGGANCIO VIA RADAR FORBICE", "CARICA .ONTO"}) {
        EXPECT_TRUE(idle.items.count(label)) << label;
    }
    EXPECT_FALSE(idle.items.count("StatoEnte"));
    EXPECT_EQ(idle.texts.at("scope"), "IN ATTESA");
    ASSERT_TRUE(idle.items.count("PannelloOscilloscopio"));
    const fs::path idleShot = screenshot("1_idle");
    {
        const Rect panel{0, 0, 1000, 240};
        const Rect scope = idle.items.at("PannelloOscilloscopio");
        const Rect title{scope.x0, scope.y0, scope.x1, scope.y0 + 30};
        const Rect screen{scope.x0 + 10, scope.y0 + 40, scope.x1 - 10, scope.y1 - 10};
        const Pixels header = crop(idleShot, panel, temp / "a.rgb");
        EXPECT_GT(header.countNear(56, 189, 248, 30), 50) << "light blue header";
        EXPECT_GT(crop(idleShot, title, temp / "b.rgb").countNear(74, 222, 128, 40), 50) << "green title";
        const Pixels s = crop(idleShot, screen, temp / "c.rgb");
        EXPECT_GT(s.countNear(8, 12, 20, 4), s.width * s.height / 2) << "dark screen";
        EXPECT_EQ(s.countNear(56, 189, 248, 30), 0) << "no trace while idle";
    }

    clickButton("1. AGGANCIO DIRETTO FORMULA");
    // The lock is worked out away from the frame: its status says when it took effect.
    const Trail locked = waitForText("status", "Aggancio diretto completato: frazione esatta generata da ParserOmnar.");
    std::string log;
    const BigFraction expected = evaluateFormula("432 * Phi / rad2", log);
    EXPECT_EQ(locked.texts.at("status"), "Aggancio diretto completato: frazione esatta generata da ParserOmnar.");
    EXPECT_EQ(locked.texts.at("numerator"), expected.num.toString());
    EXPECT_EQ(locked.texts.at("denominator"), expected.den.toString());
    EXPECT_EQ(locked.texts.at("frequency"), expected.toDecimalString(80));
    EXPECT_EQ(locked.texts.at("scope"), "SINTESI DIRETTA DA FORMULA ESATTA (OMNAR -> BIGINT)");
    EXPECT_TRUE(locked.items.count("StatoEnte"));

    // A moving trace: two screenshots some frames apart differ on the oscilloscope's screen.
    const fs::path first = screenshot("2_locked");
    waitForFrames(5);
    const fs::path second = screenshot("3_moving");
    const Trail later = waitForFrames(1);
    ASSERT_TRUE(later.items.count("PannelloOscilloscopio"));
    const Rect scope = later.items.at("PannelloOscilloscopio");
    const Rect screen{scope.x0 + 10, scope.y0 + 40, scope.x1 - 10, scope.y1 - 10};
    const Pixels a = crop(first, screen, temp / "d.rgb");
    const Pixels b = crop(second, screen, temp / "e.rgb");
    EXPECT_GT(a.countNear(56, 189, 248, 30), 500) << "trace drawn";
    EXPECT_GT(differingPixels(a, b), 500) << "trace moves";
    EXPECT_GT(std::stoull(later.texts.at("cycles")), std::stoull(locked.texts.at("cycles")));

    closeAndExpectExitZero();
}

// The default formula's 220 decimals take the radar to its minimum of 272 cycles, whatever
// "Cicli Radar" says; each cycle leaves a row in the table.
TEST_F(WindowEndToEnd, RadarLockFillsTheTableShownByItsCheckBoxAndTheDirectLockEmptiesIt) {
    startProgram();
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());

    clickButton("2. AGGANCIO VIA RADAR FORBICE");
    const Trail locked = waitForText("status", "Aggancio Radar a Forbice completato (272 passi registrati).");
    EXPECT_EQ(locked.texts.at("status"), "Aggancio Radar a Forbice completato (272 passi registrati).");
    const std::string& num = locked.texts.at("numerator");
    EXPECT_EQ(num.substr(0, 14), "494.2610520344");
    EXPECT_EQ(num.size(), std::string("494.").size() + 220);
    EXPECT_EQ(locked.texts.at("denominator"), "1." + std::string(220, '0'));
    EXPECT_EQ(locked.texts.at("frequency"), num);
    EXPECT_EQ(locked.texts.at("scope"), "SINTESI VIA RADAR A FORBICE (BIGINT)");
    EXPECT_TRUE(locked.items.count("StatoEnte"));
    EXPECT_FALSE(locked.items.count("TabellaRadar")) << "the table waits for its check box";

    clickButton("Mostra Tabella Convergenza Radar");
    const Trail shown = waitForFrames(2);
    ASSERT_TRUE(shown.items.count("TabellaRadar"));
    const Rect table = shown.items.at("TabellaRadar");
    EXPECT_GT(table.y0, shown.items.at("StatoEnte").y1) << "the table sits under the state panel";
    EXPECT_GT(table.height(), 100);
    const fs::path shot = screenshot("4_radar_table");
    const Pixels tablePixels = crop(shot, table, temp / "f.rgb");
    EXPECT_GT(tablePixels.countNear(250, 191, 36, 40), 50) << "amber table heading";

    clickButton("1. AGGANCIO DIRETTO FORMULA");
    const Trail direct = waitForText("status", "Aggancio diretto completato: frazione esatta generata da ParserOmnar.");
    EXPECT_EQ(direct.texts.at("status"), "Aggancio diretto completato: frazione esatta generata da ParserOmnar.");
    EXPECT_TRUE(direct.items.count("Mostra Tabella Convergenza Radar"));
    EXPECT_FALSE(direct.items.count("TabellaRadar")) << "the direct lock empties the table";
    screenshot("5_direct_after_radar");

    closeAndExpectExitZero();
}

// The state panel after each lock: every value with its "Copia" button inside the panel,
// the frequency first and wholly inside the window.
TEST_F(WindowEndToEnd, StatePanelShowsEveryValueAfterEitherLock) {
    startProgram();
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());

    for (const char* lock : {"1. AGGANCIO DIRETTO FORMULA", "2. AGGANCIO VIA RADAR FORBICE"}) {
        SCOPED_TRACE(lock);
        clickButton(lock);
        const Trail t = waitForFrames(2);
        ASSERT_TRUE(t.items.count("StatoEnte"));
        const Rect panel = t.items.at("StatoEnte");
        EXPECT_LE(panel.x1, 1440);
        int above = panel.y0;
        for (const char* button : {"Copia##frequenza", "Copia##numeratore", "Copia##denominatore"}) {
            ASSERT_TRUE(t.items.count(button)) << button;
            const Rect r = t.items.at(button);
            EXPECT_GT(r.y0, above) << button;
            EXPECT_LT(r.y1, panel.y1) << button;
            above = r.y0;
        }
        screenshot(std::string("6_state_panel_") + (lock[0] == '1' ? "direct" : "radar"));
    }
    closeAndExpectExitZero();
}

// At 900x600 the panel does not fit: the main window scrolls down and right until the last
// buttons and the oscilloscope (never shorter than 200 pixels) are in view; the window
// tells the window manager its minimum size.
TEST_F(WindowEndToEnd, SmallWindowScrollsToEveryWidgetAndKeepsTheOscilloscopeTall) {
    startProgram();
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    ASSERT_EQ(run("xdotool windowsize " + windowId + " 900 600").first, 0);
    clickButton("1. AGGANCIO DIRETTO FORMULA");
    Trail t = waitForFrames(3);
    ASSERT_TRUE(t.items.count("PannelloOscilloscopio"));
    EXPECT_GE(t.items.at("PannelloOscilloscopio").height(), 200);
    EXPECT_GT(t.items.at("CARICA .ONTO").x1, 900) << "the action row is wider than the window";
    screenshot("7_small_top");

    // Wheel down and right (X buttons 5 and 7) over the panel's heading.
    ASSERT_EQ(run("xdotool mousemove --window " + windowId + " 300 40").first, 0);
    for (int i = 0; i < 40; ++i) {
        run("xdotool click 5 click 7");
        waitForFrames(1);
    }
    t = waitForFrames(2);
    for (const char* label : {"SALVA .ONTO", "CARICA .ONTO"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(t.items.count(label));
        const Rect r = t.items.at(label);
        EXPECT_GE(r.x0, 0);
        EXPECT_LE(r.x1, 900);
    }
    ASSERT_TRUE(t.items.count("PannelloOscilloscopio"));
    EXPECT_LE(t.items.at("PannelloOscilloscopio").y1, 600) << "scrolled down to the oscilloscope's bottom";
    screenshot("8_small_scrolled");
    const auto [status, hints] = run("xprop -id " + windowId + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 720 by 480"), std::string::npos) << hints;
    closeAndExpectExitZero();
}

// On a 900x600 screen the window opens inside it. A formula of 22 301 / 22 299 digits locks
// and the window goes on drawing it; "Copia" says so; nothing is written into the folder the
// program was started from.
TEST_F(WindowEndToEnd, SmallScreenAndAHugeFraction) {
    startXvfb("900x600x24");
    startProgram();
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    const auto [status, geometry] = run("xdotool getwindowgeometry --shell " + windowId);
    ASSERT_EQ(status, 0);
    std::map<std::string, int> g;
    std::stringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) g[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
    }
    EXPECT_GE(g["X"], 0);
    EXPECT_GE(g["Y"], 0);
    EXPECT_LE(g["X"] + g["WIDTH"], 900) << geometry;
    EXPECT_LE(g["Y"] + g["HEIGHT"], 600) << geometry;

    typeFormula("zeta(3)^40 * sin(exp(50))");
    clickButton("1. AGGANCIO DIRETTO FORMULA");
    const Trail locked = waitForText("status", "Aggancio diretto completato: frazione esatta generata da ParserOmnar.");
    EXPECT_EQ(locked.texts.at("numerator").size(), 22301u);
    const Trail later = waitForFrames(10);
    ASSERT_TRUE(later.items.count("StatoEnte"));
    screenshot("10_huge_fraction");
    clickButton("Copia##numeratore");
    waitForText("status", "Copiato negli appunti.");
    closeAndExpectExitZero();
    EXPECT_FALSE(fs::exists(temp / "imgui.ini"));
}

// Messages longer than the window wrap inside it; a tone past half the rate is said.
TEST_F(WindowEndToEnd, LongMessagesWrapAndAliasingIsSaid) {
    startProgram();
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    const std::string name(300, 'x');
    typeFormula(name);
    clickButton("1. AGGANCIO DIRETTO FORMULA");
    const Trail refused = waitForText("status", "Errore nella formula: controlla la sintassi. Errore Sintattico: "
                                                "Costante o funzione sconosciuta '" + name + "'");
    ASSERT_TRUE(refused.items.count("LOG SISTEMA"));
    const Rect line = refused.items.at("LOG SISTEMA");
    EXPECT_LE(line.x1, 1440);
    EXPECT_GT(line.height(), 30) << "on more than one line";
    screenshot("11_long_status");

    typeFormula("30000");
    clickButton("1. AGGANCIO DIRETTO FORMULA");
    waitForText("status", "Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz.");
    closeAndExpectExitZero();
}

// Frames slowed to 20 a second and keys tapped for 5 ms, shorter than a frame: Ctrl+A then
// Delete empties the field, three Backspace taps remove three characters. The typed faulty
// formula is then refused by the radar lock, as by the direct lock.
TEST_F(WindowEndToEnd, ShortKeyTapsBetweenFramesAllTakeEffect) {
    startProgram({"VELTRANO_TEST_FRAME_DELAY_MS=50"});
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    clearFormula("0.005");
    run("xdotool type --delay 5 '12345'");
    const std::string tap = " sleep 0.005 ";
    waitForText("formula", "12345");
    run("xdotool" + std::string(" keydown BackSpace") + tap + "keyup BackSpace" + tap + "keydown BackSpace" + tap +
        "keyup BackSpace" + tap + "keydown BackSpace" + tap + "keyup BackSpace");
    waitForText("formula", "12");
    run("xdotool type --delay 5 ' +'");
    waitForText("formula", "12 +");

    clickButton("2. AGGANCIO VIA RADAR FORBICE");
    const Trail refused =
        waitForText("status", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''");
    EXPECT_FALSE(refused.items.count("StatoEnte"));
    EXPECT_EQ(refused.texts.at("scope"), "IN ATTESA");
    closeAndExpectExitZero();
}

// Frames slowed to about 7 a second and clicks of 5 ms, press and release inside one frame:
// each press and each release reaches the panel in a frame of its own. A quick click presses
// a preset, also when the pointer has left it before the frames take the release; a click
// followed at once by a second press still held presses its preset before the second press
// ends, though the window system already counts the button as down.
TEST_F(WindowEndToEnd, QuickClicksBetweenFramesEachPressTheButton) {
    startProgram({"VELTRANO_TEST_FRAME_DELAY_MS=150"});
    const Trail first = waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    ASSERT_EQ(first.texts.at("formula"), "432 * Phi / rad2");
    struct Click {
        const char* preset;
        const char* formula;
        std::string xdotool;
    };
    const std::string tap = " sleep 0.005 ";
    const Click clicks[] = {
        {"Eulero * 160", "e * 160", "mousedown 1" + tap + "mouseup 1" + tap + "mousemove 5 5"},
        {"432 Hz", "432", "mousedown 1" + tap + "mouseup 1"},
        {"Pi * 100", "Pi * 100", "mousedown 1" + tap + "mouseup 1" + tap + "mousedown 1"},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.preset);
        const std::string shot = "10_quick_click_" + std::to_string(&c - clicks);
        const Trail t = waitForFrames(1);
        ASSERT_TRUE(t.items.count(c.preset));
        const Rect r = t.items.at(c.preset);
        ASSERT_EQ(run("xdotool mousemove --window " + windowId + " " + std::to_string((r.x0 + r.x1) / 2) + " " +
                      std::to_string((r.y0 + r.y1) / 2)).first, 0);
        waitForFrames(2);
        ASSERT_EQ(run("xdotool " + c.xdotool).first, 0);
        const Trail pressed = waitForText("formula", c.formula);
        if (pressed.texts.at("formula") != c.formula) screenshot(shot);
    }
    run("xdotool mouseup 1");
    EXPECT_EQ(waitForFrames(2).texts.at("formula"), "Pi * 100");
    closeAndExpectExitZero();
}

// Every lock evaluation made 3 s longer (a test-only setting): the window keeps drawing
// with "Calcolo in corso...", a second lock is refused, then the first lock's result arrives.
TEST_F(WindowEndToEnd, LongLockKeepsTheWindowDrawingAndRefusesASecondLock) {
    startProgram({"VELTRANO_TEST_LOCK_DELAY_MS=3000"});
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());

    clickButton("1. AGGANCIO DIRETTO FORMULA");
    const Trail running = waitForText("status", "Calcolo in corso...");
    clickButton("2. AGGANCIO VIA RADAR FORBICE");
    const Trail later = waitForFrames(5);
    EXPECT_EQ(later.texts.at("status"), "Calcolo in corso...") << "frames go on during the lock";
    EXPECT_FALSE(later.items.count("StatoEnte"));
    screenshot("9_lock_running");

    const Trail done = waitForText("status", "Aggancio diretto completato: frazione esatta generata da ParserOmnar.");
    EXPECT_EQ(done.texts.at("scope"), "SINTESI DIRETTA DA FORMULA ESATTA (OMNAR -> BIGINT)") << "the radar lock was refused";
    EXPECT_GT(done.frame, running.frame + 5);
    const Trail after = waitForFrames(10);
    EXPECT_EQ(after.texts.at("status"), done.texts.at("status"));
    closeAndExpectExitZero();
}

// A close request while a lock is still evaluated (for a minute) ends the program at once.
TEST_F(WindowEndToEnd, CloseDuringALockExitsPromptly) {
    startProgram({"VELTRANO_TEST_LOCK_DELAY_MS=60000"});
    waitForFrames(3);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    clickButton("2. AGGANCIO VIA RADAR FORBICE");
    waitForText("status", "Calcolo in corso...");
    ASSERT_TRUE(requestWindowClose(display, std::stoul(windowId)));
    const std::optional<int> exitCode = waitExit(program, std::chrono::seconds(20));
    program = -1;
    ASSERT_TRUE(exitCode.has_value()) << "the program waited for the lock";
    EXPECT_EQ(*exitCode, 0);
}

// A file opened from the command line joins the desktop's recent files (GTK's list), also
// when the window closes right after the load, before GTK's own delay to write the list.
TEST_F(WindowEndToEnd, OpenedFileReachesTheDesktopRecentFilesBeforeTheProgramEnds) {
    const fs::path onto = temp / "onda.onto";
    {
        std::ofstream out(onto, std::ios::binary);
        out.write("VT_ONTO2\x01\x00\x00\x00\x80\xbb\x00\x00\x00\x00\x00\x00"
                  "\x03\x00\x00\x00" "432" "\x01\x00\x00\x00" "1", 32);
    }
    startProgram({}, {onto.string()});
    waitForFrames(1);
    windowId = findWindow();
    ASSERT_FALSE(windowId.empty());
    waitForText("status", "File .onto caricato: " + onto.string());
    closeAndExpectExitZero();
    std::ifstream list(temp / "data" / "recently-used.xbel");
    const std::string written((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("file://" + onto.string()), std::string::npos) << written;
}

}  // namespace
}  // namespace veltrano
