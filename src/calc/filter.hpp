// The line loop that every subcommand of velmora-calc runs: each non-blank input line gets its
// answer (one line, or the lines of a listing) or, when it cannot be answered, the line "error", so
// that the answers stay beside their input lines; the reason goes to standard error, naming the
// line and quoting at most 80 of its characters.
#pragma once

#include "core/errors.hpp"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::calc {

// Reads lines from `in` (a CR before the line end is dropped) and skips the blank ones; for each
// other line, answer(line, result, reason, notices) fills the answer text (line ends included) and
// returns true, or sets the reason and returns false; its notices go to standard error, naming the
// line. `layout` names the fields for the message. Returns the exit status: 0, or 2 when a line
// was not answered or `out` could not be written.
template <class Answer>
int answerlines(std::istream& in, std::ostream& out, std::ostream& err, const std::string& layout,
                Answer answer) {
    int status = 0;
    std::string line;
    for (long lineno = 1; std::getline(in, line); ++lineno) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::string result, reason;
        std::vector<std::string> notices;
        const bool answered = answer(line, result, reason, notices);
        for (const std::string& notice : notices)
            err << "standard input: line " << lineno << ": " << notice << "\n";
        if (!answered) {
            err << "standard input: line " << lineno << ": " << reason << " (fields: " << layout << "): \""
                << excerpt(line) << "\"\n";
            result = "error\r\n";
            status = 2;
        }
        out << result;
    }
    out.flush();
    if (!out) {
        err << "standard output: write error\n";
        return 2;
    }
    return status;
}

} // namespace velmora::calc
