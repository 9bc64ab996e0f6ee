// Live runs of the velmora binary (velmora run DIR --follow) on the bundled example while a writer
// appends its frames at 20 Hz, half lines included: the results files equal those of a run of the
// finished peak list with its table stored, an interrupt at any moment leaves them on a frame
// boundary, and what a live run cannot go on with ends it with one line and exit 2.
#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path example = fs::path(VELMORA_SOURCE_DIR) / "examples" / "droplet";
const char* const resultsfiles[] = {"droplet.txt", "droplet-IndexAndRadius.txt", "droplet-frames.csv",
                                    "droplet-peaks.csv"};

using testing::readfile;
using testing::split;

// The velmora binary running in the background, its output streams in files.
class Process {
  public:
    Process(const std::vector<std::string>& arguments, const testing::TempDir& captures)
        : captures_(captures) {
        std::vector<char*> argv;
        std::vector<std::string> words = {VELMORA_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, captures.file("out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, captures.file("err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }

    // Waits (at most a minute) until standard output holds `text`; false if the process ended first.
    bool waitfor(const std::string& text) {
        for (int look = 0; look < 6000; ++look) {
            if (out().find(text) != std::string::npos) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -status - 1; // ended: remember the status for wait()
                return out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void signal(int number) const {
        if (pid_ > 0) kill(pid_, number);
    }

    // The exit status, 128 + N after the signal N.
    int wait() {
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
        else
            status = -pid_ - 1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string out() const { return captures_.read("out"); }
    std::string err() const { return captures_.read("err"); }

  private:
    const testing::TempDir& captures_;
    pid_t pid_ = 0;
};

// Appends the lines of `text` to `file`, a frame every 50 ms, each line in two writes 3 ms apart.
void appendframes(const std::string& text, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    std::string frame;
    for (const std::string& line : split(text, "\n")) {
        if (line.empty()) continue;
        const std::string number = line.substr(0, line.find_first_of(" \t,"));
        if (number != frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            frame = number;
        }
        out << line.substr(0, line.size() / 2) << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        out << line.substr(line.size() / 2) << "\n" << std::flush;
    }
}

class Follow : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const testing::TempDir* dir : {&live, &batch})
            for (const char* name : {"parameters.in", "advanced.in"})
                fs::copy_file(example / name, dir->path() / name);
        peaks = readfile(example / "peaks.txt");
        batch.write("peaks.txt", peaks);
        live.write("peaks.txt", "");
    }

    // The results of the run of the finished peak list with its table stored.
    std::string batchfile(const char* name) {
        if (!fs::exists(batch.path() / name)) {
            const testing::Outcome outcome =
                testing::runcommand("'" VELMORA_BINARY "' run --mode-table store", batch.path().string());
            EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
        return batch.read(name);
    }

    std::vector<std::string> follow(std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments = {"run", live.path().string(), "--follow", "--quiet-time", "0.3"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    testing::TempDir live, batch, captures;
    std::string peaks;
};

TEST_F(Follow, ResultsEqualTheStoredTableRunOfTheFinishedPeakList) {
    for (const std::vector<std::string>& watch : {std::vector<std::string>{}, {"--poll-interval", "0.05"}}) {
        SCOPED_TRACE(watch.empty() ? "inotify" : "polling");
        for (const char* name : resultsfiles) fs::remove(live.path() / name);
        live.write("peaks.txt", "");
        Process run(follow(watch), captures);
        ASSERT_TRUE(run.waitfor("Table of modes is built.")) << run.err();
        appendframes(peaks, live.file("peaks.txt"));
        // The last frame is complete once the file has been quiet.
        ASSERT_TRUE(run.waitfor("Frame: 30 ")) << run.err();
        run.signal(SIGINT);
        EXPECT_EQ(run.wait(), 128 + SIGINT);
        EXPECT_EQ(run.err().rfind("velmora: ended by signal 2", 0), 0u) << run.err();
        std::string lines = "Constructing table of modes.\r\nTable of modes is built.\r\n";
        for (int frame = 1; frame <= 30; ++frame)
            lines += "Frame: " + std::to_string(frame) + " was completed in T seconds.\r\n";
        EXPECT_EQ(testing::maskedtimes(run.out()), lines);
        for (const char* name : resultsfiles) EXPECT_TRUE(live.read(name) == batchfile(name)) << name;
    }
}

// The sizes at which the batch run's file `text` ends a frame, in frame order from no frame on: with
// `start`, the offsets of the lines that start with it (a frame's block begins with one) and the
// file's end; without it, the end of every line (the header's, then one row per frame).
std::vector<std::size_t> frameends(const std::string& text, const std::string& start,
                                   const std::string& lineend) {
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(lineend, at) + lineend.size();
        if (start.empty())
            ends.push_back(next);
        else if (text.compare(at, start.size(), start) == 0)
            ends.push_back(at);
        at = next;
    }
    if (!start.empty()) ends.push_back(text.size());
    return ends;
}

TEST_F(Follow, AnInterruptAtAnyMomentLeavesWholeFrames) {
    std::random_device seed;
    const unsigned chosen = seed();
    SCOPED_TRACE("seed " + std::to_string(chosen));
    std::mt19937 random(chosen);
    std::uniform_int_distribution<int> moment(0, 2500);
    for (int round = 0; round < 3; ++round) {
        const int after = moment(random);
        SCOPED_TRACE("SIGINT after " + std::to_string(after) + " ms");
        for (const char* name : resultsfiles) fs::remove(live.path() / name);
        live.write("peaks.txt", "");
        Process run(follow(), captures);
        std::thread writer([&] { appendframes(peaks, live.file("peaks.txt")); });
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        run.signal(SIGINT);
        writer.join();
        EXPECT_EQ(run.wait(), 128 + SIGINT) << run.err();
        // Each file is the batch run's up to the end of a frame; the legacy files and the frames table
        // hold the same frames (every frame of the example has a fit), the peaks table their peaks.
        std::vector<int> frames;
        const struct {
            const char* name;
            std::string start, lineend;
        } files[] = {{"droplet.txt", " Frame:", "\r\n"},
                     {"droplet-IndexAndRadius.txt", "", "\r\n"},
                     {"droplet-frames.csv", "", "\n"}};
        for (const auto& file : files) {
            if (!fs::exists(live.path() / file.name)) continue; // interrupted before the headers
            const std::string written = live.read(file.name), whole = batchfile(file.name);
            const std::vector<std::size_t> ends = frameends(whole, file.start, file.lineend);
            EXPECT_EQ(whole.compare(0, written.size(), written), 0) << file.name;
            const auto found = std::find(ends.begin(), ends.end(), written.size());
            EXPECT_NE(found, ends.end()) << file.name << " ends inside a frame, at byte " << written.size();
            frames.push_back(static_cast<int>(found - ends.begin()));
        }
        for (int count : frames) EXPECT_EQ(count, frames.front());
        if (frames.empty()) continue;
        std::string peakrows;
        for (const std::string& row : split(batchfile("droplet-peaks.csv"), "\n"))
            if (!row.empty() && (peakrows.empty() || std::stoi(row) <= frames.front()))
                peakrows += row + "\n";
        EXPECT_TRUE(live.read("droplet-peaks.csv") == peakrows);
    }
}

TEST_F(Follow, WhatALiveRunCannotGoOnWithEndsIt) {
    // Three frames are there before the run; the third is complete after the quiet time.
    const std::vector<std::string> lines = split(peaks, "\n");
    std::string three;
    int count = 0;
    for (const std::string& line : lines)
        if (!line.empty() && std::stoi(line) <= 3) three += line + "\n", ++count;
    struct Case {
        const char* name;
        void (*act)(const testing::TempDir& live);
        std::string message;
    } cases[] = {
        {"a line of a frame analysed",
         [](const testing::TempDir& live) {
             std::ofstream(live.file("peaks.txt"), std::ios::app) << "3 640.5\n";
         },
         "peaks.txt: line " + std::to_string(count + 1) + ": frame 3 was already analysed"},
        {"a truncated peak list",
         [](const testing::TempDir& live) { fs::resize_file(live.file("peaks.txt"), 10); },
         "peaks.txt: was truncated from " + std::to_string(three.size()) +
             " to 10 bytes while the live run followed it; the results files hold every frame analysed "
             "before"},
        {"a replaced peak list",
         [](const testing::TempDir& live) {
             live.write("next.txt", "4 620.0\n");
             fs::rename(live.file("next.txt"), live.file("peaks.txt"));
         },
         "peaks.txt: was replaced or removed while the live run followed it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live.write("peaks.txt", three);
        Process run(follow(), captures);
        ASSERT_TRUE(run.waitfor("Frame: 3 ")) << run.err();
        c.act(live);
        EXPECT_EQ(run.wait(), 2);
        EXPECT_NE(run.err().find(c.message), std::string::npos) << run.err();
        EXPECT_EQ(run.err().find('\n'), run.err().size() - 1) << run.err();
        EXPECT_EQ(split(live.read("droplet-frames.csv"), "\n").size(), 5u); // header, 3 frames, end
    }

    // --until ends the run after that frame as a batch run ends.
    live.write("peaks.txt", three);
    Process until(follow({"--until", "2"}), captures);
    EXPECT_EQ(until.wait(), 0) << until.err();
    EXPECT_EQ(split(live.read("droplet-frames.csv"), "\n").size(), 4u);

    // Without the table's wavelength range a live run is refused, naming the settings to give.
    testing::TempDir keywords;
    for (const char* name : {"parameters.in", "advanced.in"})
        fs::copy_file(example / name, keywords.path() / name);
    ASSERT_EQ(testing::runcommand("'" VELMORA_BINARY "' convert", keywords.path().string()).status, 0);
    std::string toml;
    for (const std::string& line : split(keywords.read("velmora.toml"), "\n"))
        if (line.rfind("mode_table_wavelength_", 0) != 0) toml += line + "\n";
    keywords.write("velmora.toml", toml);
    const testing::Outcome refused = testing::runcommand(
        "'" VELMORA_BINARY "' run --config velmora.toml --follow", keywords.path().string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "velmora.toml: a live run builds its mode table before the peaks arrive and needs the "
              "wavelength range of the stored table: set mode_table_wavelength_min and "
              "mode_table_wavelength_max in [mode_table]\n");
}

} // namespace
} // namespace velmora
