#include "readandwrite/keywordfile.hpp"

namespace velmora {

Settings readkeywordfile(const std::string& filename) {
    throw InputOutputError(filename, "keyword configuration files cannot be read by this build");
}

} // namespace velmora
