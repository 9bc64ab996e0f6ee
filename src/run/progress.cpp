#include "run/progress.hpp"

#include <cmath>

namespace velmora {

void ProgressLine::show(double share) {
    if (!(share < 1)) {
        clear();
        return;
    }
    const int percent = share > 0 ? static_cast<int>(std::floor(share * 100)) : 0;
    // Reports from several threads may arrive out of order: the line only moves forward.
    if (percent <= shown_) return;
    shown_ = percent;
    out_ << '\r' << label_ << ": " << percent << '%' << std::flush;
}

void ProgressLine::clear() {
    if (shown_ < 0) return;
    out_ << '\r' << std::string(label_.size() + 6, ' ') << '\r' << std::flush;
    shown_ = -1;
}

} // namespace velmora
