// A progress line on a terminal: the share of a long piece of work, rewritten in place.
#pragma once

#include <ostream>
#include <string>

namespace velmora {

// Writes "\r<label>: 42%" to `out` whenever the whole percentage changes, and clears the line (a
// carriage return, blanks over the text, a carriage return) once the share reaches 1 or the line is
// destroyed. Meant for standard error on a terminal only; nothing else should write to that line
// while it is shown.
class ProgressLine {
  public:
    ProgressLine(std::ostream& out, std::string label) : out_(out), label_(std::move(label)) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(double share);

  private:
    void clear();

    std::ostream& out_;
    std::string label_;
    int shown_ = -1; // the percentage on the line; -1 while nothing is shown
};

} // namespace velmora
