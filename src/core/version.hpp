// The program's version, from the project version of the build.
#pragma once

namespace velmora {

inline constexpr const char* velmoraversion = VELMORA_VERSION;

} // namespace velmora
