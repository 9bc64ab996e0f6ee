// Runs a test inside a fresh temporary working directory and returns to the old one afterwards.
#pragma once

#include "support/tempdir.hpp"

#include <filesystem>

namespace velmora::testing {

class WorkingDir : public TempDir {
  public:
    WorkingDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
    ~WorkingDir() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

} // namespace velmora::testing
