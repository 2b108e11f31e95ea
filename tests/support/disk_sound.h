// SPDX-License-Identifier: GPL-3.0-or-later
// Tests run the devices through SDL's own audio code with its file-backed driver: the
// output device writes raw PCM to a file, the capture device reads raw PCM from one.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::test {

class DiskSound : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-sound-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        outFile = dir + "/out.raw";
        inFile = dir + "/in.raw";
        // The audio subsystem reads the driver name when it starts, so each test starts
        // it afresh (the layer starts it on the first open).
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        useDriver("disk");
        setenv("SDL_DISKAUDIOFILE", outFile.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", inFile.c_str(), 1);
        // Milliseconds the driver waits per 1024-frame period.
        setDelay(2);
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    static void useDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    static void setDelay(int milliseconds) { setenv("SDL_DISKAUDIODELAY", std::to_string(milliseconds).c_str(), 1); }

    static std::vector<std::int16_t> readPcm(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
            const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
        }
        return samples;
    }

    static void writePcm(const std::string& path, const std::vector<std::int16_t>& samples) {
        std::ofstream out(path, std::ios::binary);
        for (const std::int16_t s : samples) {
            const auto u = static_cast<std::uint16_t>(s);
            const char bytes[2] = {static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
            out.write(bytes, 2);
        }
    }

public:
    // Calls `step` about once a millisecond until `done` holds; false after 20 s.
    static bool runUntil(const std::function<bool()>& done, const std::function<void()>& step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

protected:
    std::string dir;
    std::string outFile;
    std::string inFile;
};

}  // namespace veltrano::test
