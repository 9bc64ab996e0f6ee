// The failures of the program, one channel for each kind of fault:
//   - numerical kernels return values with a status: the complex Bessel functions their nz and ierr
//     codes, the resonance positions and other derived values NaN where they do not exist;
//   - a fault in what the user gave (a file, a setting, a value) throws InputOutputError with its
//     origin: the file, and where the format has them the line and the setting;
//   - memory that cannot be obtained throws MemoryError (or std::bad_alloc);
//   - a broken invariant of the program itself throws InternalError.
// The commands turn each into one line on standard error and an exit status (reportfailure): 2 for
// input and output errors, 1 when memory runs out or for an internal fault, never an abort.
#pragma once

#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A read error, a write error or an input value the run cannot work with. what() is the whole
// diagnostic line without its line end, for example
// "parameters.in: line 13: maxl is 101, but mode orders must lie within 1..100"; without a file
// (an input whose caller names its origin, such as the line of a filter) the reason alone.
class InputOutputError : public std::runtime_error {
  public:
    InputOutputError(const std::string& file, const std::string& reason)
        : std::runtime_error(file.empty() ? reason : file + ": " + reason), file_(file) {}
    const std::string& file() const { return file_; }

  private:
    std::string file_;
};

// A message quotes at most longestquote characters of a user's input, so that a bad token of
// megabytes still gives one readable line.
inline constexpr std::size_t longestquote = 80;

// `text` as a message quotes it: its first longestquote bytes, then "... (N bytes)" when it is
// longer; bytes that are not printable ASCII are shown as \xNN, so that the quote stays on one
// line (a NUL byte, a line end or half of a UTF-8 sequence cut by the bound included).
std::string excerpt(std::string_view text);

// Memory could not be obtained (also when an element count overflows the size arithmetic).
class MemoryError : public std::runtime_error {
  public:
    explicit MemoryError(const std::string& what) : std::runtime_error(what) {}
};

// A broken invariant: a call the program's own code should never make (arguments beyond a table,
// arrays of the wrong length). Never a user's input.
class InternalError : public std::logic_error {
  public:
    explicit InternalError(const std::string& what) : std::logic_error(what) {}
};

// The end of a command that failed: called while an exception is being handled, it writes the one
// diagnostic line of the exception to `err` (LF-ended, as every line on standard error) and returns
// the exit status. InputOutputError and the library's errors of a user's input
// (std::filesystem::filesystem_error, std::out_of_range, std::invalid_argument, std::length_error)
// give 2; MemoryError and std::bad_alloc "PROGRAM: out of memory" and 1; InternalError and any
// other exception "PROGRAM: internal error: ..." and 1.
int reportfailure(const std::string& program, std::ostream& err);

} // namespace velmora
