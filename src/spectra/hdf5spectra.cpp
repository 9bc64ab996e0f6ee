// Spectra from an HDF5 file through the HDF5 library's C API: the datasets of the wavelengths, the
// intensities (frames along the first axis, as h5py users write them) and optionally the frame
// numbers, each read converted to double by the library.
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "spectra/readers.hpp"

#include <hdf5.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::spectradetail {

namespace {

// The library's own error reports go to standard error unless turned off; velmora says what went
// wrong in one line of its own.
void silencehdf5() {
    // Both entry points call this before anything else, so that the failed opens and lookups they
    // expect print nothing; the flag limits the switch to one call however many files are read.
    static std::once_flag once;
    std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

// An HDF5 identifier closed by `close` when it goes.
class Handle {
  public:
    // Takes over the identifier, even a failed one: the library marks failure by a negative value,
    // which is kept for valid() and not closed. `close` must match the identifier's kind, such as
    // H5Dclose for a dataset.
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Handle() {
        if (id_ >= 0) close_(id_);
    }
    // A copy would close the same identifier a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }

  private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// A dataset read whole as doubles, with its dimensions.
struct Dataset {
    // The values lie row by row, the last dimension running fastest. A scalar dataset has no
    // dimensions but one value.
    std::vector<hsize_t> dims;
    std::vector<wp> values;
};

// The dataset `name` of the file, or nullopt-like empty dims with `found` false when it is missing.
bool readdataset(const std::string& path, hid_t file, const std::string& name, Dataset& out) {
    if (H5Lexists(file, name.c_str(), H5P_DEFAULT) <= 0) {
        // H5Lexists refuses a path whose groups are missing; both mean no such dataset.
        return false;
    }
    // The link may lead to something else, such as a group; opening it as a dataset then fails,
    // which is an error rather than a missing dataset.
    const Handle dataset(H5Dopen2(file, name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataset.valid()) throw InputOutputError(path, name + " is not a dataset");
    const Handle type(H5Dget_type(dataset.get()), H5Tclose);
    // An unreadable type becomes H5T_NO_CLASS and is refused by the same test as strings and
    // compounds, before the library is asked to convert anything.
    const H5T_class_t kind = type.valid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
    if (kind != H5T_INTEGER && kind != H5T_FLOAT)
        throw InputOutputError(path,
                               "dataset " + name + " does not hold numbers (integers or floating point)");
    const Handle space(H5Dget_space(dataset.get()), H5Sclose);
    const int rank = space.valid() ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0) throw InputOutputError(path, "dataset " + name + ": its shape cannot be read");
    out.dims.assign(static_cast<std::size_t>(rank), 0);
    if (rank > 0) H5Sget_simple_extent_dims(space.get(), out.dims.data(), nullptr);
    // Starting from 1 gives a scalar its single value, while any dimension of 0 makes the whole
    // count 0.
    hsize_t count = 1;
    for (hsize_t d : out.dims) {
        // Tested by division before multiplying, so that neither the count nor its size in bytes
        // can wrap round. With 64-bit sizes and 8-byte values the limit is 2^61 - 1 values: a
        // count of 2^40 and d = 2^30 compare 2^40 with 2^31 - 1 and throw.
        if (d != 0 && count > std::numeric_limits<std::size_t>::max() / sizeof(wp) / d)
            throw MemoryError(path + ": dataset " + name + " is too large");
        count *= d;
    }
    out.values.resize(static_cast<std::size_t>(count));
    // The library writes native doubles straight into the vector, so wp must be double here, and
    // the vector must have its full size before the call.
    if (count > 0 &&
        H5Dread(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.values.data()) < 0)
        throw InputOutputError(path, "dataset " + name + " cannot be read");
    return true;
}

// Dimensions 3 and 1024 give "(3 x 1024)", a scalar gives "()".
std::string shape(const std::vector<hsize_t>& dims) {
    std::string text = "(";
    for (std::size_t i = 0; i < dims.size(); ++i) text += (i ? " x " : "") + std::to_string(dims[i]);
    return text + ")";
}

} // namespace

bool ishdf5(const std::string& path) {
    silencehdf5();
    // Zero (another format) and a negative value (the file cannot be examined) both count as no.
    return H5Fis_hdf5(path.c_str()) > 0;
}

Spectra readhdf5spectra(const std::string& path, const SpectraNames& names) {
    silencehdf5();
    // Declared before the datasets are read, so the file stays open until the function returns or
    // throws.
    const Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.valid()) throw InputOutputError(path, "cannot be opened as an HDF5 file");

    Dataset wavelength, intensity, frames;
    if (!readdataset(path, file.get(), names.wavelength, wavelength))
        throw InputOutputError(path,
                               "has no dataset " + names.wavelength + " (the wavelength of every pixel)");
    if (!readdataset(path, file.get(), names.intensity, intensity))
        throw InputOutputError(path,
                               "has no dataset " + names.intensity + " (the intensities, frames x pixels)");
    // Numbering is optional: an empty name or a missing dataset falls back to row numbers, but a
    // dataset that exists with the wrong shape is an error below.
    const bool numbered = !names.frame.empty() && readdataset(path, file.get(), names.frame, frames);

    if (wavelength.dims.size() != 1)
        throw InputOutputError(path, "dataset " + names.wavelength + " has the shape " +
                                         shape(wavelength.dims) +
                                         ", but it must be one-dimensional (pixels)");
    const std::size_t pixels = wavelength.values.size();
    if (pixels == 0) throw InputOutputError(path, "dataset " + names.wavelength + " holds no pixel");
    // A plain list of intensities is one frame: 1024 values become 1 x 1024 and pass the same
    // check as a table.
    if (intensity.dims.size() == 1) intensity.dims.insert(intensity.dims.begin(), 1);
    if (intensity.dims.size() != 2 || intensity.dims[1] != pixels)
        throw InputOutputError(path,
                               "dataset " + names.intensity + " has the shape " + shape(intensity.dims) +
                                   ", but it must be (frames x " + std::to_string(pixels) +
                                   "), one row per frame and one column per pixel of " + names.wavelength);
    const std::size_t count = static_cast<std::size_t>(intensity.dims[0]);
    // The rank is tested as well as the count, so a 1 x 5 table is refused for 5 rows.
    if (numbered && (frames.dims.size() != 1 || frames.values.size() != count))
        throw InputOutputError(path, "dataset " + names.frame + " has the shape " + shape(frames.dims) +
                                         ", but it must hold one frame number for each of the " +
                                         std::to_string(count) + " rows of " + names.intensity);

    // The axis is checked while wavelength.values still holds it; it is moved into the result
    // below, which is why `pixels` was taken earlier.
    checkaxis(path, wavelength.values, [&](std::size_t i) {
        return "dataset " + names.wavelength + ", pixel " + std::to_string(i + 1);
    });
    Spectra spectra;
    spectra.source = path;
    spectra.axes.push_back(std::move(wavelength.values));
    spectra.frames.resize(count);
    for (std::size_t f = 0; f < count; ++f) {
        Spectra::Frame& frame = spectra.frames[f];
        const std::string row = "dataset " + names.intensity + ", row " + std::to_string(f + 1);
        // Rows count from 1 when the file gives no numbers, and the count stops at the largest int
        // instead of overflowing the cast.
        frame.number = numbered
                           ? framenumber(path, frames.values[f],
                                         "dataset " + names.frame + ", entry " + std::to_string(f + 1))
                           : static_cast<int>(std::min<std::size_t>(f + 1, std::numeric_limits<int>::max()));
        // Row f starts f * pixels values in: with 1024 pixels, row index 2 covers values 2048 to
        // 3071. The shape check above guarantees that they exist.
        const wp* values = intensity.values.data() + f * pixels;
        frame.intensity.assign(values, values + pixels);
        // The position is passed as a callable, so its text need not be built for every pixel.
        for (std::size_t i = 0; i < pixels; ++i)
            checkintensity(path, values[i], [&] { return row + ", pixel " + std::to_string(i + 1); });
    }
    intensity.values = {};
    sortframes(spectra,
               [&](std::size_t i) { return "row " + std::to_string(i + 1) + " of " + names.intensity; });
    return spectra;
}

} // namespace velmora::spectradetail
