// A complete, valid pair of parameter files whose lines a test can replace one by one (index =
// line number). A line may hold a line end of its own to spread a group over several lines.
#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

struct ParameterFiles {
    std::vector<std::string> parameters = {
        "",                     // (no line 0)
        "velmora test run",     // 1
        "peak list, base name", // 2
        "peaks.txt",            // 3
        "results",              // 4
        "frames",               // 5
        "2 9 1",                // 6
        "ranges",               // 7
        "min max step",         // 8
        "3000, 4000, 2 radius", // 9
        "1.40 1.50 0.001",      // 10
        "-20\t20\t2",           // 11
        "mode orders",          // 12
        "1 3",                  // 13
        "k, lambda0",           // 14
        "2",                    // 15
        "600",                  // 16
        "medium",               // 17
        "ks, coefficients",     // 18
        "1",                    // 19
        "1.33 1D-3",            // 20
        "advanced?",            // 21
        "",                     // 22
        "1",                    // 23
    };
    std::vector<std::string> advanced = {
        "",               // (no line 0)
        "advanced",       // 1
        "",               // 2
        "",               // 3
        "",               // 4
        "reduced search", // 5
        "1",              // 6
        "0.02",           // 7
        "0.03",           // 8
        "",               // 9
        "form",           // 10
        "0",              // 11
        "",               // 12
        "mode table",     // 13
        "1, 550, 650",    // 14
        "",               // 15
        "known",          // 16
        "0",              // 17
        "",               // 18
        "grid search",    // 19
        "0",              // 20
    };

    static std::string text(const std::vector<std::string>& lines, const char* end = "\r\n") {
        std::string all;
        for (std::size_t i = 1; i < lines.size(); ++i) all += lines[i] + end;
        return all;
    }
};

} // namespace velmora::testing
