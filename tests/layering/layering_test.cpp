// The modules of src/ form layers: a module may include the headers of modules on lower layers and
// its own, never those of a module on its own layer or above. Each module is its own library target
// linking only the modules below it; this test keeps the includes to the same rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Layer of every module, bottom (0) to top.
const std::map<std::string, int> layers = {
    {"working_precision", 0}, {"core", 1},    {"complexbessel", 2}, {"resonances", 3},   {"adsolutions", 4},
    {"reduced", 4},           {"spectra", 4}, {"analysis", 5},      {"readandwrite", 6}, {"run", 7},
    {"commandline", 7},       {"velmora", 8}, {"calc", 8},          {"python", 8},
};

// The module of a line '#include "module/header.hpp"', or "" for any other line.
std::string includedmodule(const std::string& line) {
    const std::size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0) return "";
    const std::size_t open = line.find('"', hash), slash = line.find('/', open);
    if (open == std::string::npos || slash == std::string::npos) return "";
    return line.substr(open + 1, slash - open - 1);
}

// Checks every file below `root`; `module` names its module, or is empty when the first folder below
// root does.
void checkfiles(const fs::path& root, const std::string& module, int& files) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string own = module.empty() ? fs::relative(entry.path(), root).begin()->string() : module;
        const auto ownlayer = layers.find(own);
        ASSERT_NE(ownlayer, layers.end()) << "module " << own << " has no layer";
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string used = includedmodule(line);
            if (used.empty()) continue;
            const auto layer = layers.find(used);
            ASSERT_NE(layer, layers.end())
                << entry.path() << ":" << number << " includes unknown module " << used;
            EXPECT_TRUE(used == own || layer->second < ownlayer->second)
                << entry.path().lexically_relative(VELMORA_SOURCE_DIR) << ":" << number << ": " << own
                << " (layer " << ownlayer->second << ") includes " << used << " (layer " << layer->second
                << ")";
        }
        ++files;
    }
}

TEST(Layering, NoIncludePointsUpTheLayers) {
    int files = 0;
    checkfiles(fs::path(VELMORA_SOURCE_DIR) / "src", "", files);
    checkfiles(fs::path(VELMORA_SOURCE_DIR) / "python" / "src", "python", files);
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace velmora
