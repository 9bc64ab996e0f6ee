// The modules of src/ form layers: a module may include the headers of modules on lower layers and
// its own, never those of a module on its own layer or above. Each module is its own library target
// whose headers only it and the targets linking it can find (the include probes of this folder's
// includeprobes.cmake show an upward include failing to compile); this test keeps the includes of
// the sources to the layers, in every form the preprocessor reads, including those the build cannot
// stop ("../" names, absolute names).
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Layer of every module, bottom (0) to top.
const std::map<std::string, int> layers = {
    {"working_precision", 0}, {"core", 1},    {"complexbessel", 2}, {"resonances", 3},   {"adsolutions", 4},
    {"reduced", 4},           {"spectra", 4}, {"analysis", 5},      {"readandwrite", 6}, {"run", 7},
    {"commandline", 7},       {"velmora", 8}, {"calc", 8},          {"python", 8},
};

bool identifierchar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `code` ends in one of `prefixes` standing as a token of its own.
bool endsinprefix(std::string_view code, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        if (!code.ends_with(prefix)) continue;
        const std::string_view before = code.substr(0, code.size() - prefix.size());
        if (before.empty() || !identifierchar(before.back())) return true;
    }
    return false;
}

// An include directive: the line it begins on and the header name between its quotes or brackets.
struct Include {
    int line;
    std::string name;
    bool quoted;
};

// The include directives of a source text as the preprocessor reads them: lines are joined where a
// backslash ends one and comments are taken out (one inside a directive counts as a space), while
// string and character literals are read whole, so that a "//" or "/*" inside one starts no comment
// and no line of a raw string is taken for a directive. A directive is a line whose first token is
// '#' followed by include (or include_next or import), with any spaces between, and a header name in
// quotes or angle brackets; a header named by a macro is not read.
std::vector<Include> includes(std::string_view text) {
    // The logical lines, each with the physical line of its first token.
    const char* const space = " \t\v\f\r";
    std::vector<std::pair<int, std::string>> lines = {{1, ""}};
    enum class State { code, linecomment, blockcomment, literal, rawliteral };
    State state = State::code;
    char quote = 0;
    std::string rawend; // the text that closes the raw literal: )delimiter"
    int physical = 1;
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && at(i + 1) == '\n' && state != State::rawliteral) {
            ++physical, ++i;
            continue;
        }
        if (c == '\n') {
            ++physical;
            // An ordinary literal cannot go on past the end of its line.
            if (state == State::linecomment || state == State::literal) state = State::code;
            if (state == State::code) lines.emplace_back(physical, "");
            continue;
        }
        std::string& code = lines.back().second;
        if (state == State::code && code.find_first_not_of(space) == std::string::npos)
            lines.back().first = physical;
        switch (state) {
        case State::code:
            if (c == '/' && at(i + 1) == '/') {
                state = State::linecomment, ++i;
            } else if (c == '/' && at(i + 1) == '*') {
                state = State::blockcomment, ++i;
                code += ' ';
            } else if (c == '"' && endsinprefix(code, {"R", "u8R", "uR", "UR", "LR"})) {
                const std::size_t open = std::min(text.find('(', i), text.size());
                rawend.assign(1, ')').append(text.substr(i + 1, open - i - 1)).push_back('"');
                state = State::rawliteral, i = open;
                code += "\"\"";
            } else if (c == '"' || (c == '\'' && (code.empty() || !identifierchar(code.back()) ||
                                                  endsinprefix(code, {"u8", "u", "U", "L"})))) {
                // A quote after a number is a digit separator.
                quote = c, state = State::literal;
                code += c;
            } else {
                code += c;
            }
            break;
        case State::literal:
            code += c;
            if (c == '\\' && at(i + 1) != '\n' && i + 1 < text.size()) {
                code += text[++i];
            } else if (c == quote) {
                state = State::code;
            }
            break;
        case State::linecomment:
            break;
        case State::blockcomment:
            if (c == '*' && at(i + 1) == '/') state = State::code, ++i;
            break;
        case State::rawliteral:
            if (text.compare(i, rawend.size(), rawend) == 0) state = State::code, i += rawend.size() - 1;
            break;
        }
    }

    std::vector<Include> found;
    for (const auto& [line, code] : lines) {
        std::size_t p = code.find_first_not_of(space);
        if (p == std::string::npos || code[p] != '#') continue;
        const std::size_t word = std::min(code.find_first_not_of(space, p + 1), code.size());
        for (p = word; p < code.size() && identifierchar(code[p]);) ++p;
        const std::string directive = code.substr(word, p - word);
        if (directive != "include" && directive != "include_next" && directive != "import") continue;
        p = code.find_first_not_of(space, p);
        if (p == std::string::npos || (code[p] != '"' && code[p] != '<')) continue;
        const std::size_t end = code.find(code[p] == '"' ? '"' : '>', p + 1);
        if (end == std::string::npos) continue;
        found.push_back({line, code.substr(p + 1, end - p - 1), code[p] == '"'});
    }
    return found;
}

// The folders of velmora's modules: src/, whose first folders are the modules, and folders that are
// one module whole (python/src).
struct Tree {
    fs::path src;
    std::vector<std::pair<fs::path, std::string>> wholemodules;

    // The module of a file by where it lies, or its path when it lies outside every module.
    std::string moduleof(const fs::path& file) const {
        const fs::path below = file.lexically_relative(src);
        if (!below.empty() && *below.begin() != "..") return below.begin()->string();
        for (const auto& [folder, module] : wholemodules) {
            const fs::path inside = file.lexically_relative(folder);
            if (!inside.empty() && *inside.begin() != "..") return module;
        }
        return file.string();
    }

    // The module whose header `include` of the file `file` names, as the compiler finds it: beside
    // the file where a quoted name is there, and for every name that starts with "." or ".." or is
    // absolute; else below an include root, whose first folder is the module. None for a header of
    // another library (an angle-bracket name, or a quoted one without a folder, that is no module's).
    std::optional<std::string> includedmodule(const fs::path& file, const Include& include) const {
        const fs::path name(include.name);
        if (name.empty()) return std::nullopt;
        const std::string first = name.begin()->string();
        const fs::path beside = (file.parent_path() / name).lexically_normal();
        if (name.is_absolute() || first == "." || first == ".." || (include.quoted && fs::exists(beside)))
            return moduleof(beside);
        const fs::path normal = name.lexically_normal();
        const std::string module = normal.begin()->string();
        if (layers.count(module) || fs::is_directory(src / module)) return module;
        if (include.quoted && include.name.find('/') != std::string::npos) return module;
        return std::nullopt;
    }
};

// The includes of the file `file` of module `own` that point up the layers or beside, one message
// each; also one for an include of no known module.
std::vector<std::string> layerfaults(const Tree& tree, const fs::path& file, const std::string& own,
                                     const fs::path& shownfrom) {
    std::vector<std::string> faults;
    const auto ownlayer = layers.find(own);
    const std::string where = file.lexically_relative(shownfrom).string() + ":";
    if (ownlayer == layers.end()) return {where + " module " + own + " has no layer"};
    for (const Include& include : includes(testing::readfile(file))) {
        const std::optional<std::string> used = tree.includedmodule(file, include);
        if (!used || *used == own) continue;
        const auto layer = layers.find(*used);
        const std::string at = where + std::to_string(include.line) + ": ";
        if (layer == layers.end())
            faults.push_back(at + "includes " + include.name + " of unknown module " + *used);
        else if (layer->second >= ownlayer->second)
            faults.push_back(at + own + " (layer " + std::to_string(ownlayer->second) + ") includes " +
                             *used + " (layer " + std::to_string(layer->second) + ")");
    }
    return faults;
}

TEST(Layering, NoIncludePointsUpTheLayers) {
    const fs::path source(VELMORA_SOURCE_DIR);
    const Tree tree{source / "src", {{source / "python" / "src", "python"}}};
    int files = 0;
    for (const fs::path& root : {tree.src, tree.wholemodules[0].first}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            for (const std::string& fault :
                 layerfaults(tree, entry.path(), tree.moduleof(entry.path()), source))
                ADD_FAILURE() << fault;
        }
    }
    EXPECT_GT(files, 0);
}

// Every form of an include of a module above, in a header of core beside the headers it may name.
TEST(Layering, ReadsEveryFormOfInclude) {
    const testing::TempDir dir;
    const Tree tree{dir.path() / "src", {}};
    for (const char* folder : {"core", "run", "tests"}) fs::create_directories(tree.src / folder);
    dir.write("src/core/modes.hpp", "");
    dir.write("src/run/threads.hpp", "");
    dir.write("src/tests/help.hpp", "");
    const fs::path probe = tree.src / "core" / "probe.hpp";

    const struct {
        std::string text;
        std::vector<std::string> faults; // the lines and modules of the faults found
    } cases[] = {
        {"#include \"run/threads.hpp\"", {"1 run"}},
        {"#  include \"run/threads.hpp\"\n  # include <run/threads.hpp>\n\t#include<run/threads.hpp>",
         {"1 run", "2 run", "3 run"}},
        {"#include_next <run/threads.hpp>\n#import \"run/threads.hpp\"", {"1 run", "2 run"}},
        {"#include \"../run/threads.hpp\"\n#include <./../run/threads.hpp>\n#include "
         "\"core/../run/threads.hpp\"",
         {"1 run", "2 run", "3 run"}},
        {"#include \"" + (tree.src / "run" / "threads.hpp").string() + "\"", {"1 run"}},
        // A comment before the '#' or inside the directive, a directive continued on the next line.
        {"/* why */ #include \"run/threads.hpp\" // why\n#include /* why */ <run/threads.hpp>\n/*\n*/ "
         "#include "
         "<run/threads.hpp>",
         {"1 run", "2 run", "4 run"}},
        {"#include \\\n  \"run/threads.hpp\"\n#include \"run/\\\nthreads.hpp\"", {"1 run", "3 run"}},
        // Not includes: in comments, in a raw string.
        {"// #include \"run/threads.hpp\"\n/*\n#include \"run/threads.hpp\"\n*/\n// a comment \\\n#include "
         "\"run/threads.hpp\"",
         {}},
        {"auto s = R\"x(\n#include \"run/threads.hpp\"\n)\" )x\";\n#include \"run/threads.hpp\"", {"4 run"}},
        // Literals that hold a comment's opening, a digit separator: the includes after them count.
        {"auto s = \"/*\", c = '\"', t = u8'/';\nint n = 1'000'000;\n#include \"run/threads.hpp\"",
         {"3 run"}},
        // The own module, other libraries, a folder of src/ that has no layer.
        {"#include \"core/modes.hpp\"\n#include \"modes.hpp\"\n#include <vector>\n#include <gtest/gtest.h>",
         {}},
        {"#include \"tests/help.hpp\"\n#include \"toml++/toml.h\"", {"1 tests", "2 toml++"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> faults;
        for (const Include& include : includes(c.text)) {
            const std::optional<std::string> used = tree.includedmodule(probe, include);
            if (used && *used != "core") faults.push_back(std::to_string(include.line) + " " + *used);
        }
        EXPECT_EQ(faults, c.faults) << c.text;
    }
    // A fault is named with its file, line and layers.
    dir.write("src/core/probe.hpp", "\n#include \"run/threads.hpp\"\n");
    EXPECT_EQ(layerfaults(tree, probe, "core", dir.path()),
              std::vector<std::string>{"src/core/probe.hpp:2: core (layer 1) includes run (layer 7)"});
}

} // namespace
} // namespace velmora
