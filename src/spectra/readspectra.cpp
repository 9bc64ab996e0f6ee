// The text formats of spectra (a matrix, a folder of per-frame files), the dispatch among the three
// formats, and the checks they share.
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "spectra/readers.hpp"
#include "spectra/spectra.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora {

namespace fs = std::filesystem;

namespace spectradetail {

// The first two pixels set the direction and each later pixel is compared with the one before it.
// An empty axis passes, and a single pixel needs only a valid value. `where` is called only when a
// pixel is refused.
void checkaxis(const std::string& file, const std::vector<wp>& axis,
               const std::function<std::string(std::size_t)>& where) {
    for (std::size_t i = 0; i < axis.size(); ++i) {
        // Written as !(axis[i] > 0) so that NaN, for which every comparison is false, is refused
        // along with zero and negative values.
        if (!(axis[i] > 0) || !std::isfinite(axis[i]))
            throw InputOutputError(file, where(i) + ": wavelength " + shown(axis[i]) +
                                             " is not a positive finite number");
        if (i < 1) continue;
        const bool increasing = axis.size() > 1 && axis[1] > axis[0];
        // Equality needs its own test: on a decreasing axis a repeated value gives false on both
        // sides of the second test and would pass. For 500, 501, 500.5 the direction is
        // increasing, and pixel 2 is refused because 500.5 > 501 is false.
        if (axis[i] == axis[i - 1] || (axis[i] > axis[i - 1]) != increasing)
            throw InputOutputError(file, where(i) + ": wavelength " + shown(axis[i]) + " after " +
                                             shown(axis[i - 1]) + ", but the wavelengths must " +
                                             (axis[i] == axis[i - 1] ? "not repeat"
                                              : increasing           ? "keep increasing"
                                                                     : "keep decreasing"));
    }
}

void checkintensity(const std::string& file, wp value, const std::function<std::string()>& where) {
    // Both signs of infinity are refused; NaN passes.
    if (std::isinf(value))
        throw InputOutputError(file, where() + ": intensity " + shown(value) + " is not a finite number");
}

int framenumber(const std::string& file, wp value, const std::string& where) {
    // The range is tested before the cast because converting a value outside int's range is
    // undefined. NaN fails the first test; positive infinity equals its own truncation and is
    // stopped only by the last.
    if (!(value >= 1) || value != std::trunc(value) || value > std::numeric_limits<int>::max())
        throw InputOutputError(file,
                               where + ": frame number " + shown(value) + " is not a whole number from 1");
    return static_cast<int>(value);
}

// Sorts indices rather than the frames, so that `where` can still be asked by the order read.
// Numbers 3, 1, 2 give the order 1, 2, 0.
void sortframes(Spectra& spectra, const std::function<std::string(std::size_t)>& where) {
    std::vector<std::size_t> order(spectra.frames.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return spectra.frames[a].number < spectra.frames[b].number;
    });
    // Equal numbers are neighbours once sorted, so comparing each with the one before finds every
    // repeat; the stable sort names the pair in the order read. No frame has been moved yet, so a
    // refusal leaves `spectra` as it was.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (spectra.frames[order[i]].number == spectra.frames[order[i - 1]].number)
            throw InputOutputError(spectra.source,
                                   "frame " + std::to_string(spectra.frames[order[i]].number) +
                                       " twice: " + where(order[i - 1]) + " and " + where(order[i]));
    std::vector<Spectra::Frame> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(std::move(spectra.frames[i]));
    spectra.frames = std::move(sorted);
}

} // namespace spectradetail

namespace {

using namespace spectradetail;

// Opened in binary so that line ends arrive unchanged for readmatrix to split.
std::string wholefile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputOutputError(path, std::string("cannot be read: ") + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw InputOutputError(path, std::string("cannot be read: ") + std::strerror(errno));
    return text;
}

// Strips blanks only, not tabs, and returns a view into the caller's text.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a line: split at tabs when it holds one, else at commas when it holds one, else at
// runs of blanks. One separator after the last cell is allowed.
std::vector<std::string_view> cells(std::string_view line) {
    std::vector<std::string_view> out;
    // A comma on a line that holds a tab stays inside its cell: "500", tab, "1,5" gives the cells
    // "500" and "1,5", and number then refuses the second.
    const char separator = line.find('\t') != std::string_view::npos  ? '\t'
                           : line.find(',') != std::string_view::npos ? ','
                                                                      : ' ';
    if (separator == ' ') {
        for (std::size_t at = line.find_first_not_of(' '); at != std::string_view::npos;) {
            // The last cell has no blank after it, so find gives npos; min turns that into the
            // line's length, from which the next search finds nothing and ends the loop.
            const std::size_t end = std::min(line.find(' ', at), line.size());
            out.push_back(line.substr(at, end - at));
            at = line.find_first_not_of(' ', end);
        }
        return out;
    }
    // Unlike runs of blanks, each tab or comma ends a cell, so "1,,3" gives three cells with the
    // middle one empty, which lets readmatrix name the column of the gap.
    for (std::size_t at = 0;;) {
        const std::size_t end = line.find(separator, at);
        out.push_back(
            trimmed(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // Only one empty cell is dropped: "500,1," has two cells, but "500,1,," keeps three.
    if (out.size() > 1 && out.back().empty()) out.pop_back();
    return out;
}

// A decimal number, "NaN" or "Infinity" (any case, optional sign); nullopt for any other text.
std::optional<wp> number(std::string_view cell) {
    // from_chars accepts a leading minus but no plus, so one plus is taken off first.
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    if (cell.empty() || cell.front() == '+') return std::nullopt;
    wp value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" would read as 12 without
    // this test that the whole cell was used.
    if (end != cell.data() + cell.size()) return std::nullopt;
    // Beyond the range of double a decimal reads as that infinity, or as zero (or a subnormal)
    // below it, as strtod rounds it.
    if (error == std::errc::result_out_of_range) return std::strtod(std::string(cell).c_str(), nullptr);
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::string at(int line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column + 1);
}

std::string celltext(std::string_view cell) {
    return "\"" + std::string(cell.substr(0, 40)) + (cell.size() > 40 ? "..." : "") + "\"";
}

// A text matrix as read: its axis, the frames' intensities by column, the header's frame numbers
// (empty without a header row), and the line of every pixel and of the header.
struct Matrix {
    std::vector<wp> axis;
    // columns[c][i] belongs to axis[i] and pixelline[i]; the three grow together, one entry per
    // line of numbers.
    std::vector<std::vector<wp>> columns;
    std::vector<int> pixelline;
    // Keeps the cell above the wavelength too, so header[c + 1] belongs to columns[c].
    std::vector<std::string> header;
    int headerline = 0;
};

// One pass over the text: the first line with content fixes the width and may be the header, and
// every later one must have that width and hold only numbers. The order of the wavelengths is
// checked at the end, over the whole axis.
Matrix readmatrix(const std::string& file) {
    const std::string text = wholefile(file);
    std::string_view rest(text);
    // Left in place, the mark would stick to the first cell, which would then not read as a number
    // and would turn the first pixel into a header.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3); // a byte-order mark
    Matrix matrix;
    std::size_t width = 0;
    int widthline = 0;
    // Counts skipped lines as well, so the numbers in messages are those of the file.
    for (int line = 1; !rest.empty(); ++line) {
        const std::size_t end = rest.find_first_of("\r\n");
        std::string_view content = rest.substr(0, end);
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            // CR LF is removed as one line end; taken as two, it would count every line twice.
            rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
        }
        const std::string_view start = trimmed(content);
        if (start.empty() || start.front() == '#' || start.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        std::vector<std::string_view> row = cells(content);
        if (width == 0) {
            width = row.size();
            widthline = line;
            if (width < 2)
                throw InputOutputError(file, "line " + std::to_string(line) +
                                                 ": one column, but a spectrum needs the wavelength and at "
                                                 "least one frame's intensity");
            matrix.columns.resize(width - 1);
            // Only the first cell decides. An empty one, as in ",1,2", also makes a header, while
            // a row starting with a number is a pixel even if it was meant as a heading.
            if (!number(row[0])) {
                // Copied into strings because the cells are views into `text`, which ends with
                // this function.
                matrix.header.assign(row.begin(), row.end());
                matrix.headerline = line;
                continue;
            }
        }
        if (row.size() != width)
            throw InputOutputError(file, "line " + std::to_string(line) + ": " + std::to_string(row.size()) +
                                             (row.size() == 1 ? " cell" : " cells") + ", but line " +
                                             std::to_string(widthline) + " has " + std::to_string(width));
        for (std::size_t c = 0; c < width; ++c) {
            if (row[c].empty()) throw InputOutputError(file, at(line, c) + ": the cell is empty");
            const std::optional<wp> value = number(row[c]);
            if (!value)
                throw InputOutputError(file, at(line, c) + ": " + celltext(row[c]) + " is not a number");
            if (c == 0) {
                matrix.axis.push_back(*value);
            } else {
                checkintensity(file, *value, [&] { return at(line, c); });
                matrix.columns[c - 1].push_back(*value);
            }
        }
        matrix.pixelline.push_back(line);
    }
    // Reached by an empty file and also by one with a header but no pixels.
    if (matrix.axis.empty()) throw InputOutputError(file, "holds no spectrum: no line of numbers");
    checkaxis(file, matrix.axis, [&](std::size_t i) { return at(matrix.pixelline[i], 0); });
    return matrix;
}

// All frames share the single axis, so Frame::axis keeps its default of 0.
Spectra readtextmatrix(const std::string& file) {
    Matrix matrix = readmatrix(file);
    Spectra spectra;
    spectra.source = file;
    spectra.axes.push_back(std::move(matrix.axis));
    std::vector<std::string> origins;
    for (std::size_t c = 0; c < matrix.columns.size(); ++c) {
        Spectra::Frame frame;
        if (matrix.header.empty()) {
            frame.number = static_cast<int>(std::min<std::size_t>(c + 1, std::numeric_limits<int>::max()));
        } else {
            // Cell 0 of the header stands above the wavelength, so columns[0] takes its number
            // from header[1], reported as column 2.
            const std::string where = at(matrix.headerline, c + 1);
            const std::optional<wp> value = number(matrix.header[c + 1]);
            if (!value)
                throw InputOutputError(file, where + ": " + celltext(matrix.header[c + 1]) +
                                                 " is not a frame number; the header row gives one per "
                                                 "column after the wavelength");
            frame.number = framenumber(file, *value, where);
        }
        frame.intensity = std::move(matrix.columns[c]);
        spectra.frames.push_back(std::move(frame));
        origins.push_back("column " + std::to_string(c + 2));
    }
    // `origins` is filled in the order read, which is the index sortframes passes to `where`.
    sortframes(spectra, [&](std::size_t i) { return origins[i]; });
    return spectra;
}

// The frame number of a file of a folder: the last run of digits in its name.
std::optional<wp> namedframe(const std::string& name) {
    // Searches the whole name, extension included: "run2_frame_0012.txt" gives 12, but
    // "frame_12.h5" gives 5.
    const std::size_t last = name.find_last_of("0123456789");
    if (last == std::string::npos) return std::nullopt;
    std::size_t first = last;
    while (first > 0 && name[first - 1] >= '0' && name[first - 1] <= '9') --first;
    // Leading zeros are no part of the value; a run too long for a double is a huge frame number.
    wp value = 0;
    // Floating-point arithmetic does not wrap as int would, so an overlong run stays large and
    // framenumber refuses it.
    for (std::size_t i = first; i <= last; ++i) value = value * 10 + (name[i] - '0');
    return value;
}

// The files of a folder that may hold spectra: regular files whose names do not start with ".", in
// the order of their paths.
std::vector<fs::path> spectrumfiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        // A separate error code, so that an entry whose type cannot be found is skipped without
        // ending the listing as a failure.
        std::error_code kind;
        if (!entry->is_regular_file(kind)) continue;
        files.push_back(entry->path());
    }
    // Tested after the loop, which also stops on an error, so a partial list is never returned.
    if (error) throw InputOutputError(folder, "cannot be listed: " + error.message());
    // The order a directory is listed in is unspecified. This one is textual, with "frame_10"
    // before "frame_2"; sortframes later orders by number.
    std::sort(files.begin(), files.end());
    return files;
}

// Each file gives one frame, numbered by its name; a header row in it is accepted but its cells
// are not used. An empty list gives a Spectra without frames, so readfolder makes that refusal
// itself.
Spectra readfolderfiles(const std::string& folder, const std::vector<fs::path>& files) {
    Spectra spectra;
    spectra.source = folder;
    std::vector<std::string> names;
    for (const fs::path& path : files) {
        const std::string file = path.string();
        const std::optional<wp> digits = namedframe(path.filename().string());
        if (!digits)
            throw InputOutputError(file, "its name holds no digits, which would give its frame number");
        Matrix matrix = readmatrix(file);
        if (matrix.columns.size() != 1)
            throw InputOutputError(file, "line " + std::to_string(matrix.pixelline.front()) + ": " +
                                             std::to_string(matrix.columns.size() + 1) +
                                             " columns, but a frame's file has two: wavelength and "
                                             "intensity");
        Spectra::Frame frame;
        frame.number = framenumber(file, *digits, "the last digits of its name");
        // Compared only with the axis added last: files with axes A, A, B, A give three entries,
        // not two. Sorting the frames later leaves `axes` in place, so the indices stay valid.
        if (spectra.axes.empty() || spectra.axes.back() != matrix.axis)
            spectra.axes.push_back(std::move(matrix.axis));
        frame.axis = spectra.axes.size() - 1;
        frame.intensity = std::move(matrix.columns.front());
        spectra.frames.push_back(std::move(frame));
        names.push_back(path.filename().string());
    }
    sortframes(spectra, [&](std::size_t i) { return names[i]; });
    return spectra;
}

Spectra readfolder(const std::string& folder) {
    const std::vector<fs::path> files = spectrumfiles(folder);
    if (files.empty()) throw InputOutputError(folder, "holds no file of a spectrum");
    return readfolderfiles(folder, files);
}

} // namespace

// Looks at names only and opens no file. An empty folder gives an empty list, and two files of one
// frame are both listed; readfolderfiles refuses such a pair when it reads them together.
std::vector<FrameFile> framefiles(const std::string& folder) {
    std::vector<FrameFile> found;
    for (const fs::path& path : spectrumfiles(folder)) {
        const std::optional<wp> digits = namedframe(path.filename().string());
        if (!digits)
            throw InputOutputError(path.string(),
                                   "its name holds no digits, which would give its frame number");
        found.push_back({path.string(), framenumber(path.string(), *digits, "the last digits of its name")});
    }
    return found;
}

// `folder` serves only as the source named in messages; the files are opened by their own paths,
// and spectrumfiles' filter is not applied to them.
Spectra readframefiles(const std::string& folder, const std::vector<std::string>& files) {
    return readfolderfiles(folder, std::vector<fs::path>(files.begin(), files.end()));
}

Spectra readspectra(const std::string& path, const SpectraNames& names) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
        throw InputOutputError(
            path, "cannot be read: " + (error ? error.message() : std::string("No such file or directory")));
    if (fs::is_directory(status)) return readfolder(path);
    // Text has no test of its own and so comes last: whatever is neither a folder nor HDF5 goes to
    // readmatrix, which refuses it if its cells do not read as numbers. `names` matters only here.
    if (ishdf5(path)) return readhdf5spectra(path, names);
    return readtextmatrix(path);
}

} // namespace velmora
