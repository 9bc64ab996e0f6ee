// The user's guide shows the bundled files as they are: every block that the README introduces
// with "(this is `PATH`" is that file, line for line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string readfile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Readme, ExampleBlocksAreTheBundledFiles) {
    const fs::path source = VELMORA_SOURCE_DIR;
    std::istringstream readme(readfile(source / "README.md"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);) lines.push_back(line);
    const std::string marker = "(this is `";
    int blocks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find(marker);
        if (at == std::string::npos) continue;
        const std::size_t start = at + marker.size();
        const std::string name = lines[i].substr(start, lines[i].find('`', start) - start);
        SCOPED_TRACE(name);
        // The block: the indented lines after the blank line that follows the introduction.
        std::string block;
        std::size_t j = i + 1;
        if (j < lines.size() && lines[j].empty()) ++j;
        for (; j < lines.size() && lines[j].rfind("    ", 0) == 0; ++j) block += lines[j].substr(4) + "\n";
        ASSERT_TRUE(fs::exists(source / name));
        EXPECT_EQ(block, readfile(source / name));
        ++blocks;
    }
    EXPECT_GE(blocks, 2); // parameters.in and advanced.in
}

} // namespace
} // namespace velmora
