// Running one of the built commands as a user would, and small text helpers for its files.
#pragma once

#include "support/tempdir.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace velmora::testing {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs `command` (a binary with its arguments) through the shell in `workdir`, with `input` on its
// standard input, and returns its exit status and both output streams byte for byte. `prefix` is
// put before the command in the same shell, for instance "ulimit -v 100000; ".
inline Outcome runcommand(const std::string& command, const std::string& workdir,
                          const std::string& input = "", const std::string& prefix = "") {
    TempDir captures;
    const std::string in = captures.write("in", input);
    const std::string line = prefix + "cd '" + workdir + "' && " + command + " < '" + in + "' > '" +
                             captures.file("out") + "' 2> '" + captures.file("err") + "'";
    const int raw = std::system(line.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = captures.read("out");
    outcome.err = captures.read("err");
    return outcome;
}

inline std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0, end;
    while ((end = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The fields of every non-empty line of a CSV table's text, header row first.
inline std::vector<std::vector<std::string>> csvrows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : split(text, "\n"))
        if (!line.empty()) rows.push_back(split(line, ","));
    return rows;
}

// Console records with the frames' times masked, which vary from run to run: "completed in 0.006
// seconds" becomes "completed in T seconds" when the time has digits, a point and three decimals.
inline std::string maskedtimes(const std::string& out) {
    const std::string before = "completed in ", after = " seconds";
    std::string masked;
    std::size_t at = 0, found;
    while ((found = out.find(before, at)) != std::string::npos) {
        const std::size_t start = found + before.size();
        const std::size_t end = out.find(after, start);
        const std::string time = out.substr(start, end == std::string::npos ? 0 : end - start);
        const std::size_t point = time.find('.');
        const bool wellformed = point != std::string::npos && point > 0 && time.size() == point + 4 &&
                                time.find_first_not_of("0123456789.") == std::string::npos;
        masked += out.substr(at, start - at) + (wellformed ? "T" : time);
        at = start + time.size();
    }
    return masked + out.substr(at);
}

} // namespace velmora::testing
