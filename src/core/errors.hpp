// The failures a user can cause. Each ends the run with one line on standard error naming the file
// and the reason; the run driver turns them into exit statuses (2 for input and output errors, 1
// when memory runs out).
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// A read error, a write error or an input value the run cannot work with. what() is the whole
// diagnostic line without its line end, for example
// "parameters.in: line 13: maxl is 101, but mode orders must lie within 1..100".
class InputOutputError : public std::runtime_error {
  public:
    InputOutputError(const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), file_(file) {}
    const std::string& file() const { return file_; }

  private:
    std::string file_;
};

// Memory could not be obtained (also when an element count overflows the size arithmetic).
class MemoryError : public std::runtime_error {
  public:
    explicit MemoryError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace velmora
