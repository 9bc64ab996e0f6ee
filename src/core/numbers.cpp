/*
 * Converts numbers to grid counts and message text, settling NaN and out-of-range or infinite
 * values before the general conversion.
 */
#include "core/numbers.hpp"

#include <charconv>
#include <cmath>

namespace velmora {

int nint(wp value) {
    constexpr wp limit = 2147483646.0;
    // Converting NaN or an out-of-range value to int is undefined, so these checks must precede
    // the cast; 3e9 returns 2147483646.
    if (!(value == value)) return 0;
    const wp rounded = std::round(value);
    if (rounded > limit) return static_cast<int>(limit);
    if (rounded < -limit) return -static_cast<int>(limit);
    return static_cast<int>(rounded);
}

bool finitevalues(std::span<const wp> values) {
    // An empty span gives true.
    for (wp value : values)
        if (!std::isfinite(value)) return false;
    return true;
}

std::string shown(wp value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string shown(int value) {
    return std::to_string(value);
}

void notice(std::ostream& out, std::string_view text) {
    out << text << "\r\n";
}

} // namespace velmora
