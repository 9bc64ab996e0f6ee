#include "readandwrite/modetablefile.hpp"

#include "readandwrite/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/valuereader.hpp"

#include <string_view>

namespace velmora {

namespace {

// Visits the stored entries in file order: section 1 (positions), then section 2 (slope and
// intercept of each entry).
template <typename Visit>
void fileorder(ModeTable& modetable, std::span<const int> minn, std::span<const int> maxn, int minl, int maxl,
               int nri, Visit visit) {
    for (int m = 0; m <= nri + 1; ++m)
        for (int l = minl; l <= maxl; ++l)
            for (int n = minn[l - minl]; n <= maxn[l - minl]; ++n)
                for (int t = 0; t <= 1; ++t) visit(modetable(m, n, l, t, 1));
    for (int m = 1; m <= nri; ++m)
        for (int l = minl; l <= maxl; ++l)
            for (int n = minn[l - minl]; n <= maxn[l - minl]; ++n)
                for (int t = 0; t <= 1; ++t) {
                    visit(modetable(m, n, l, t, 2));
                    visit(modetable(m, n, l, t, 3));
                }
}

constexpr std::string_view valueitem =
    "a mode-table value (the file holds fewer values than this run's table: it was written for a smaller "
    "table or cut short)";

} // namespace

void jswreadwrite(int jsw, ModeTable& modetable, std::span<const int> minn, std::span<const int> maxn,
                  int minl, int maxl, int nri, const std::string& filename) {
    if (jsw == 1) {
        RecordFile file(filename, RecordFile::Mode::create);
        std::string block;
        fileorder(modetable, minn, maxn, minl, maxl, nri, [&](wp& value) {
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
        fileorder(modetable, minn, maxn, minl, maxl, nri, [&](wp& value) {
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
