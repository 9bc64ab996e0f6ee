#include "readandwrite/modetablefile.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/valuereader.hpp"

#include <string_view>

namespace velmora {

namespace {

// Visits the stored entries in file order: section 1 (positions), then section 2 (slope and
// intercept of each entry).
template <typename Visit>
void fileorder(ModeTable& modetable, const ModeRanges& modes, int nri, Visit visit) {
    for (int m = 0; m <= nri + 1; ++m)
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) visit(modetable(m, n, l, t, 1));
    for (int m = 1; m <= nri; ++m)
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) {
                    visit(modetable(m, n, l, t, 2));
                    visit(modetable(m, n, l, t, 3));
                }
}

constexpr std::string_view valueitem =
    "a mode-table value (the file holds fewer values than this run's table: it was written for a smaller "
    "table or cut short)";

} // namespace

void jswreadwrite(int jsw, ModeTable& modetable, const ModeRanges& modes, int nri,
                  const std::string& filename) {
    if (jsw == 1) {
        RecordFile file(filename, RecordFile::Mode::create);
        std::string block;
        fileorder(modetable, modes, nri, [&](wp& value) {
            block += FreeFormRecord().field(value).line();
            if (block.size() > 1 << 16) {
                file.write(block);
                block.clear();
            }
        });
        file.write(block);
        file.close();
    } else if (jsw == 2) {
        ValueReader reader(filename);
        fileorder(modetable, modes, nri, [&](wp& value) {
            reader.begingroup();
            value = reader.readreal(valueitem);
        });
        reader.begingroup();
        if (reader.valueahead())
            throw InputOutputError(filename, "line " + std::to_string(reader.linenumber()) +
                                                 ": values beyond the end of this run's mode table: the file "
                                                 "was written for a larger table");
    }
}

} // namespace velmora
