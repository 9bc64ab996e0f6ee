// The files README.md shows as they are: the bundled example's parameter files and the keyword file
// velmora init writes.
#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::readfile;

// The lines after the line holding `marker`: the indented block (its indent removed) or, when the
// next line opens a fenced block, the fenced block; each line with its LF.
std::string blockafter(const std::string& readme, const std::string& marker) {
    std::istringstream in(readme.substr(readme.find(marker)));
    std::string line, block;
    std::getline(in, line);
    std::getline(in, line);
    if (line.empty()) std::getline(in, line);
    if (line.rfind("```", 0) == 0) {
        while (std::getline(in, line) && line != "```") block += line + "\n";
        return block;
    }
    do {
        if (line.rfind("    ", 0) != 0) break;
        block += line.substr(4) + "\n";
    } while (std::getline(in, line));
    return block;
}

TEST(Readme, ShowsTheFilesAsTheyAre) {
    const fs::path source(VELMORA_SOURCE_DIR);
    const std::string readme = readfile(source / "README.md");
    for (const char* name : {"parameters.in", "advanced.in"}) {
        std::string file = readfile(source / "examples" / "droplet" / name);
        if (file.empty() || file.back() != '\n') file += "\n";
        EXPECT_EQ(blockafter(readme, std::string("(this is `examples/droplet/") + name + "`"), file) << name;
    }
    testing::TempDir dir;
    ASSERT_EQ(testing::runcommand("'" VELMORA_BINARY "' init", dir.path().string()).status, 0);
    EXPECT_EQ(blockafter(readme, "This is the file `velmora init` writes:"), dir.read("velmora.toml"));
}

// The continuous integration runs the README's second set-up command, the one that installs
// everything the tests need; the first installs what velmora itself needs, and builds no test.
TEST(Readme, SetUpCommandsAreTheOnesRun) {
    const fs::path source(VELMORA_SOURCE_DIR);
    const std::string readme = readfile(source / "README.md");
    const std::string first = blockafter(readme, "Build velmora and run it on the bundled example:"),
                      second = blockafter(readme, "Build and run the whole test suite:");
    EXPECT_EQ(first.rfind("bash tools/install-dependencies.sh velmora && ", 0), 0u) << first;
    EXPECT_NE(first.find("-DVELMORA_TESTS=OFF"), std::string::npos) << first;
    EXPECT_EQ(second.rfind("bash tools/install-dependencies.sh tests && ", 0), 0u) << second;
    EXPECT_NE(readfile(source / ".ci" / "run").find("\n" + second), std::string::npos) << second;
}

} // namespace
} // namespace velmora
