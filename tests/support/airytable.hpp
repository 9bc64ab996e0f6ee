// The program's table of Airy zeros as a value, for tests and benchmarks.
#pragma once

#include "resonances/airyroots.hpp"

namespace velmora::testing {

inline AiryZeros airytable() {
    AiryZeros airy{};
    airyroots(airy);
    return airy;
}

} // namespace velmora::testing
