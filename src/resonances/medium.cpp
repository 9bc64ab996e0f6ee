#include "resonances/medium.hpp"

#include <cstddef>

namespace velmora {

wp ris(const std::vector<wp>& medri, int ks, wp v) {
    wp sum = 0;
    wp power = 1;
    for (int j = 0; j <= ks; ++j) {
        sum += medri[static_cast<std::size_t>(j)] * power;
        power *= v;
    }
    return sum;
}

} // namespace velmora
