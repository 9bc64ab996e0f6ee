// velmora._core: the compiled half of the Python package, a thin layer over the library. The loops
// over array elements and the runs hold no Python object and run with the interpreter lock
// released; the Python half (velmora/__init__.py) broadcasts the arguments, checks their types and
// builds the DataFrames.
#include "analysis/modelist.hpp"
#include "analysis/setup.hpp"
#include "complexbessel/complexbessel.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/threads.hpp"
#include "core/version.hpp"
#include "readandwrite/columns.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/legacyresults.hpp"
#include "readandwrite/tables.hpp"
#include "resonances/spheremodel.hpp"
#include "run/live.hpp"
#include "run/session.hpp"
#include "spectra/findpeaks.hpp"
#include "spectra/readers.hpp"
#include "spectra/spectra.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace py = pybind11;

namespace velmora::python {

namespace {

// Marks an element that has no computed value, so one bad element in an array call leaves its
// neighbours usable instead of failing the whole call.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Console text of a run on Python's sys.stdout, line by line, with the records' CR LF as a plain
// line end. The lines may come from any thread of the run: each takes the interpreter lock to write.
class PythonConsole : public std::streambuf {
  public:
    // Writes out a last line that has no newline. This matters when a run throws, because session
    // then skips its own flush and this is the last chance for the text.
    ~PythonConsole() override { flushline(); }

  protected:
    // No put area is ever set, so the stream hands over its text here one character at a time.
    // Returning anything but eof reports success; eof itself carries no character and is mapped to
    // another value for that reason.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        // The carriage return is dropped but still reported as written; returning eof here would
        // put the stream into a failed state and lose the rest of the output.
        if (c == '\r') return c;
        line_ += static_cast<char>(c);
        // Writing at line ends takes the interpreter lock once per line rather than once per
        // character.
        if (c == '\n') flushline();
        return c;
    }
    // Reached by an explicit flush of the stream, which also pushes out an unfinished line.
    int sync() override {
        flushline();
        return 0;
    }

  private:
    void flushline() {
        // Leaves before asking for the lock, so a flush with nothing pending costs no wait for the
        // interpreter.
        if (line_.empty()) return;
        // Works whether or not the calling thread already holds the lock: a run prints with it
        // released, while the destructor runs in session after it has been taken back.
        py::gil_scoped_acquire gil;
        try {
            // sys.stdout is looked up for each line, so a stream that Python code has put in its
            // place receives the text.
            py::module_::import("sys").attr("stdout").attr("write")(line_);
        } catch (py::error_already_set& error) {
            // A failed write, say to a closed stdout, is reported by Python and the run goes on.
            // It must not leave as an exception, since the destructor also comes through here and
            // a throw from there would end the process.
            error.discard_as_unraisable("velmora console");
        }
        // Cleared after a failed write too, so the same text is not tried again with the next
        // line.
        line_.clear();
    }
    std::string line_;
};

// Discards what a quiet run prints.
class Silence : public std::streambuf {
  protected:
    // Reports success for each character, which keeps the stream in a good state while nothing is
    // stored.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Ends a run early when the user interrupts it (Ctrl-C): called between frames and between the table
// build's tasks on the thread that started the run, the one on which Python handles signals.
void interruption() {
    py::gil_scoped_acquire gil;
    // A nonzero result means a signal handler raised, by default KeyboardInterrupt. The thrown
    // object takes that Python error with it through the C++ frames, and building it needs the
    // lock held above.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The thread count of a call, threads= as given (None: 0, which the run resolves): refused beyond
// what a run takes, naming the argument.
int requestedthreads(long long threads) {
    return threads > 0 ? threadcount(threads, "threads") : 0;
}

// Arguments arrive as contiguous row-major arrays of exactly T, converted if need be, which lets
// the loops below walk raw pointers from 0 to size. The forced cast also accepts lossy
// conversions: 2.7 passed for an integer array becomes 2 without an error.
template <typename T> using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Resonance positions over flat arrays of one length, on up to `threads` threads (0: as a run
// chooses) once the arrays are long enough that starting the threads pays; each position is
// computed alone, so the result does not depend on the thread count.
constexpr py::ssize_t parallelsize = 4096, chunk = 512;

Array<std::complex<double>> resonance(const Array<long long>& n, const Array<long long>& l,
                                      const Array<double>& m, const Array<long long>& t, long long threads) {
    const py::ssize_t size = n.size();
    if (l.size() != size || m.size() != size || t.size() != size)
        throw InternalError("the arguments differ in length");
    const long long *np = n.data(), *lp = l.data(), *tp = t.data();
    const double* mp = m.data();
    for (py::ssize_t i = 0; i < size; ++i) {
        if (lp[i] < 1 || lp[i] > 100)
            throw InputOutputError("", "l is " + std::to_string(lp[i]) +
                                           ", but mode orders must lie within 1..100");
        if (tp[i] != 0 && tp[i] != 1)
            throw InputOutputError("",
                                   "pol is " + std::to_string(tp[i]) + ", but it must be 0 (TE) or 1 (TM)");
    }
    const int requested = requestedthreads(threads);
    const int count = size >= parallelsize ? threadcount(requested) : 1;
    Array<std::complex<double>> result(size);
    std::complex<double>* out = result.mutable_data();
    {
        py::gil_scoped_release release;
        const DielectricSphere model;
        parallelfor(count, (size + chunk - 1) / chunk, [&](long long block) {
            const py::ssize_t end = std::min<py::ssize_t>(size, (block + 1) * chunk);
            for (py::ssize_t i = block * chunk; i < end; ++i) {
                const long long number = np[i];
                // Mode numbers beyond the int range have no position the Bessel functions reach.
                out[i] = number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min()
                             ? std::complex<double>(nan, nan)
                             : model.resonance({static_cast<int>(number), static_cast<int>(lp[i]),
                                                static_cast<int>(tp[i])},
                                               mp[i]);
            }
        });
    }
    return result;
}

// Values (size x count), nz and ierr of a Bessel function over flat arrays of one length; members
// that are not computed (ierr other than 0 and 3) are NaN.
template <typename Function> py::tuple besselrun(py::ssize_t size, long long count, Function evaluate) {
    if (count < 1)
        throw InputOutputError("", "n is " + std::to_string(count) + ", but at least 1 order is needed");
    // velmora-calc's bound on the members of one evaluation.
    if (count > complexbessel::largestmembers)
        throw InputOutputError("", "n is " + std::to_string(count) + ", but at most " +
                                       std::to_string(complexbessel::largestmembers) +
                                       " members are computed per element");
    Array<std::complex<double>> values({size, static_cast<py::ssize_t>(count)});
    Array<int> nz(size), ierr(size);
    std::complex<double>* out = values.mutable_data();
    int *nzp = nz.mutable_data(), *ierrp = ierr.mutable_data();
    {
        py::gil_scoped_release release;
        for (py::ssize_t i = 0; i < size; ++i) {
            std::complex<double>* cy = out + i * count;
            for (int k = 0; k < count; ++k) cy[k] = std::complex<double>(nan, nan);
            evaluate(i, cy, nzp[i], ierrp[i]);
            if (ierrp[i] != 0 && ierrp[i] != 3)
                for (int k = 0; k < count; ++k) cy[k] = std::complex<double>(nan, nan);
        }
    }
    return py::make_tuple(values, nz, ierr);
}

py::tuple besselj(const Array<double>& nu, const Array<std::complex<double>>& z, long long count, int kode) {
    if (nu.size() != z.size()) throw InternalError("the arguments differ in length");
    const double* nup = nu.data();
    const std::complex<double>* zp = z.data();
    return besselrun(nu.size(), count, [&](py::ssize_t i, std::complex<double>* cy, int& nz, int& ierr) {
        complexbessel::cbesj(zp[i], nup[i], kode, static_cast<int>(count), cy, nz, ierr);
    });
}

py::tuple hankel(const Array<long long>& kind, const Array<double>& nu, const Array<std::complex<double>>& z,
                 long long count, int kode) {
    if (nu.size() != z.size() || kind.size() != z.size())
        throw InternalError("the arguments differ in length");
    const long long* kp = kind.data();
    for (py::ssize_t i = 0; i < kind.size(); ++i)
        if (kp[i] != 1 && kp[i] != 2)
            throw InputOutputError("", "kind is " + std::to_string(kp[i]) + ", but it must be 1 or 2");
    const double* nup = nu.data();
    const std::complex<double>* zp = z.data();
    return besselrun(nu.size(), count, [&](py::ssize_t i, std::complex<double>* cy, int& nz, int& ierr) {
        complexbessel::cbesh(zp[i], nup[i], kode, static_cast<int>(kp[i]), static_cast<int>(count), cy, nz,
                             ierr);
    });
}

// The notices of a reading or a listing as UserWarnings, pointing at the caller of the package's function.
void warn(const std::vector<std::string>& notices) {
    for (const std::string& notice : notices)
        if (PyErr_WarnEx(PyExc_UserWarning, notice.c_str(), 2) != 0) throw py::error_already_set();
}

py::dict modes(double radius, const std::vector<double>& sphere, double lambda0,
               const std::vector<double>& medium, double lambdamin, double lambdamax, int lmax,
               const std::string& peakmodel) {
    const std::optional<PeakModel> peaks = peakmodelnamed(peakmodel);
    if (!peaks)
        throw InputOutputError("", "peak_model is '" + peakmodel +
                                       "', but it must be \"pole\" or \"scattering\"");
    std::vector<ListedMode> lines;
    std::vector<std::string> notices;
    {
        py::gil_scoped_release release;
        SphereInMedium s;
        s.peaks = *peaks;
        s.radius = radius;
        s.sphere = sphere;
        s.lambda0 = lambda0;
        s.medium = medium;
        lines = modelist(s, lambdamin, lambdamax, lmax, &notices);
    }
    warn(notices);
    const py::ssize_t size = static_cast<py::ssize_t>(lines.size());
    Array<int> n(size), l(size);
    Array<double> wavelength(size), linewidth(size), q(size);
    Array<bool> resolved(size);
    py::list pol;
    for (py::ssize_t i = 0; i < size; ++i) {
        const ListedMode& line = lines[static_cast<std::size_t>(i)];
        n.mutable_data()[i] = line.n;
        l.mutable_data()[i] = line.l;
        pol.append(line.t == 0 ? "TE" : "TM");
        wavelength.mutable_data()[i] = line.wavelength;
        linewidth.mutable_data()[i] = line.linewidth;
        q.mutable_data()[i] = line.q;
        resolved.mutable_data()[i] = line.resolved;
    }
    py::dict columns;
    columns["n"] = n, columns["l"] = l, columns["pol"] = pol, columns["wavelength"] = wavelength;
    columns["linewidth"] = linewidth, columns["q"] = q, columns["resolved"] = resolved;
    return columns;
}

// A table as the package takes it: a list of (name, kind, values) in the table's column order, the
// values by the column's kind: integers as int64, or as float64 with NaN where a value is missing;
// reals as float64; texts as a list of str; a column of the schema that a file lacks as float64 NaN.
py::list pythontable(const Table& table) {
    py::list columns;
    const py::ssize_t rows = static_cast<py::ssize_t>(table.rows);
    for (const TableColumn& column : table.columns) {
        py::object values;
        const bool missing =
            std::any_of(column.numbers.begin(), column.numbers.end(), [](double v) { return std::isnan(v); });
        if (!column.present) {
            Array<double> nans(rows);
            std::fill_n(nans.mutable_data(), rows, nan);
            values = nans;
        } else if (column.kind == ColumnKind::text) {
            py::list texts;
            for (const std::string& text : column.texts) texts.append(text);
            values = texts;
        } else if (column.kind == ColumnKind::integer && !missing) {
            Array<long long> integers(rows);
            std::copy(column.numbers.begin(), column.numbers.end(), integers.mutable_data());
            values = integers;
        } else {
            Array<double> reals(rows);
            std::copy(column.numbers.begin(), column.numbers.end(), reals.mutable_data());
            values = reals;
        }
        columns.append(py::make_tuple(column.name, kindname(column.kind), values));
    }
    return columns;
}

py::dict pythontables(const Table& frames, const Table& peaks) {
    py::dict tables;
    tables["frames"] = pythontable(frames);
    tables["peaks"] = pythontable(peaks);
    return tables;
}

py::dict resultstables(const std::vector<FrameResult>& results) {
    return pythontables(framestable(results), peakstable(results));
}

// A session of `settings` with the console on Python's stdout (or silent) and Ctrl-C ending it
// between frames; the tables with the settings' length unit, and the notice of the older reference
// key as a UserWarning, which a quiet session would not show.
template <typename Start>
py::dict session(const Settings& settings, long long threads, bool quiet, bool write, Start start) {
    PythonConsole console;
    Silence silence;
    std::ostream out(quiet ? static_cast<std::streambuf*>(&silence) : &console);
    SessionOptions options;
    options.threads = requestedthreads(threads);
    options.quiet = quiet;
    options.write = write;
    options.poll = interruption;
    Session result;
    {
        py::gil_scoped_release release;
        try {
            result = start(options, out);
            out.flush();
        } catch (...) {
            // A read that Ctrl-C broke off (a FIFO whose writer is silent) ends as the interrupt.
            interruption();
            throw;
        }
    }
    if (const std::string notice = referencenotice(settings); !notice.empty()) warn({notice});
    py::dict tables = resultstables(result.frames);
    tables["length_unit"] = settings.lengthunit;
    return tables;
}

py::dict run(const std::string& folder, const std::string& config, long long threads, bool write,
             bool quiet) {
    RunOptions options;
    options.folder = folder;
    options.config = config;
    const Settings settings = readconfiguration(options);
    return session(settings, threads, quiet, write,
                   [&](const SessionOptions& o, std::ostream& out) { return runsession(settings, o, out); });
}

py::dict analyse(const Array<long long>& frame, const Array<double>& wavelength, py::object known,
                 const std::map<std::string, Array<double>>& measured,
                 const std::map<std::string, KeywordValue>& values, long long threads, bool quiet) {
    const std::string source = "velmora.analyse";
    const Settings settings = readkeywordvalues(values, source);
    PeakList peaks;
    peaks.source = source;
    const py::ssize_t size = wavelength.size();
    if (frame.size() != size)
        throw InputOutputError(source, "the frame numbers and wavelengths differ in length");
    for (py::ssize_t i = 0; i < size; ++i) {
        const long long f = frame.data()[i];
        if (f > std::numeric_limits<int>::max() || f < std::numeric_limits<int>::min())
            throw InputOutputError(source, "peak " + std::to_string(i + 1) + ": frame number " +
                                               std::to_string(f) + " lies beyond the range of frame numbers");
        peaks.frame.push_back(static_cast<int>(f));
        peaks.wavelength.push_back(wavelength.data()[i]);
    }
    if (!known.is_none()) {
        const auto modes = known.cast<Array<long long>>();
        if (modes.ndim() != 2 || modes.shape(0) != size || modes.shape(1) != 3)
            throw InputOutputError(source, "the modes must be one n, l, pol triple per peak");
        for (py::ssize_t i = 0; i < size; ++i) {
            ModeAssignment mode{};
            for (int c = 0; c < 3; ++c) {
                const long long value = modes.at(i, c);
                mode[static_cast<std::size_t>(c)] =
                    value > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : value < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                              : static_cast<int>(value);
            }
            peaks.known.push_back(mode);
        }
    }
    // What the peaks' line-shape fits measured, by the CSV peak list's column names.
    for (const auto& [name, column] : {std::pair<const char*, std::vector<wp>*>{"sigma", &peaks.sigma},
                                       {"fwhm", &peaks.fwhm},
                                       {"fwhm_sigma", &peaks.fwhm_sigma},
                                       {"instrument_fwhm", &peaks.instrumentfwhm}}) {
        const auto found = measured.find(name);
        if (found == measured.end()) continue;
        const Array<double>& values = found->second;
        if (values.ndim() != 1 || values.size() != size)
            throw InputOutputError(source,
                                   std::string("the peaks' ") + name + " must be one number per peak");
        column->assign(values.data(), values.data() + size);
    }
    return session(settings, threads, quiet, false, [&](const SessionOptions& o, std::ostream& out) {
        return analysesession(settings, peaks, o, out);
    });
}

// The tables of a command-line run, BASE-frames.csv and BASE-peaks.csv, each frame checked against
// the legacy files BASE.txt and BASE-IndexAndRadius.txt too.
py::dict readtables(const std::string& frames, const std::string& peaks, const std::string& main,
                    const std::string& index) {
    ReadTables read;
    {
        py::gil_scoped_release release;
        read = velmora::readtables(frames, peaks, main, index);
    }
    warn(read.notices);
    return pythontables(read.frames, read.peaks);
}

// The tables of a legacy results file BASE.txt.
py::dict readlegacy(const std::string& filename) {
    LegacyResults read;
    {
        py::gil_scoped_release release;
        read = readlegacyresults(filename);
    }
    warn(read.notices);
    return resultstables(read.frames);
}

// The columns of the schema: for each table a list of (name, kind, unit).
template <typename Source> py::list schema(std::span<const Column<Source>> columns) {
    py::list list;
    for (const Column<Source>& column : columns)
        list.append(py::make_tuple(column.name, kindname(column.kind), column.unit));
    return list;
}

// The base name of the results files of a configuration, as its run names them, and its length unit.
py::tuple resultsbase(const std::string& folder, const std::string& config) {
    RunOptions options;
    options.folder = folder;
    options.config = config;
    const Settings settings = readconfiguration(options);
    return py::make_tuple(settings.path(settings.basename), settings.lengthunit);
}

// A live run in the Python process, for velmora.follow: the run's own LiveRun, its waits and its
// frames with the interpreter lock released, its console on Python's stdout (or silent), Ctrl-C
// ending it between frames.
class Live {
  public:
    Live(const std::string& folder, const std::string& config, int threads, bool write, bool quiet,
         double quiettime, double pollinterval, int until)
        : out_(quiet ? static_cast<std::streambuf*>(&silence_) : &console_) {
        RunOptions options;
        options.folder = folder;
        options.config = config;
        options.follow = true;
        const Settings settings = readconfiguration(options);
        LiveOptions live;
        live.threads = threads;
        live.quiet = quiet;
        live.write = write;
        live.follow.quiettime = quiettime;
        live.follow.pollinterval = pollinterval;
        if (until > 0) live.follow.until = until;
        live.poll = interruption;
        py::gil_scoped_release release;
        run_ = std::make_unique<LiveRun>(settings, live, out_);
        out_.flush();
    }

    // The tables of the frames that completed within `timeout` seconds.
    py::dict next(double timeout) {
        std::vector<FrameResult> frames;
        if (run_) {
            py::gil_scoped_release release;
            frames = run_->next(timeout);
            out_.flush();
        }
        return resultstables(frames);
    }

    bool ended() const { return !run_ || run_->ended(); }

    // The closing lines of the run; the results files closed. Nothing more is analysed.
    void finish() {
        if (!run_) return;
        py::gil_scoped_release release;
        run_->finish();
        out_.flush();
        run_.reset();
    }

  private:
    PythonConsole console_;
    Silence silence_;
    std::ostream out_;
    std::unique_ptr<LiveRun> run_;
};

// ---------------------------------------------------------------------------------------------
// Spectra and their peaks: velmora.read_spectra and velmora.find_peaks, on the code of velmora peaks.

// A column of reals as a numpy array.
Array<double> realarray(const std::vector<wp>& values) {
    Array<double> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// Spectra as arrays: frame (F), wavelength (P when the frames share one axis, else F x P) and
// intensity (F x P), rows shorter than P padded with NaN.
py::dict spectraarrays(const std::string& path, const std::string& wavelength, const std::string& intensity,
                       const std::string& frame) {
    Spectra spectra;
    {
        py::gil_scoped_release release;
        spectra = readspectra(path, SpectraNames{wavelength, intensity, frame});
    }
    const py::ssize_t frames = static_cast<py::ssize_t>(spectra.frames.size());
    py::ssize_t pixels = 0;
    for (const std::vector<wp>& axis : spectra.axes)
        pixels = std::max(pixels, static_cast<py::ssize_t>(axis.size()));
    const bool shared = spectra.axes.size() == 1;
    Array<long long> numbers(frames);
    Array<double> values({frames, pixels});
    Array<double> axes = shared ? Array<double>(pixels) : Array<double>({frames, pixels});
    for (py::ssize_t f = 0; f < frames; ++f) {
        const Spectra::Frame& one = spectra.frames[static_cast<std::size_t>(f)];
        numbers.mutable_data()[f] = one.number;
        const std::span<const wp> axis = spectra.wavelength(one);
        for (py::ssize_t i = 0; i < pixels; ++i) {
            const bool has = i < static_cast<py::ssize_t>(axis.size());
            values.mutable_data()[f * pixels + i] = has ? one.intensity[static_cast<std::size_t>(i)] : nan;
            if (!shared) axes.mutable_data()[f * pixels + i] = has ? axis[static_cast<std::size_t>(i)] : nan;
        }
    }
    if (shared) std::copy(spectra.axes[0].begin(), spectra.axes[0].end(), axes.mutable_data());
    py::dict result;
    result["frame"] = numbers, result["wavelength"] = axes, result["intensity"] = values;
    return result;
}

// The peaks of frames given as arrays: wavelength (1 x P shared, or F x P), intensity (F x P), frame
// (F); a pixel whose wavelength or intensity is NaN is left out. The columns of the CSV peak list.
py::dict peakcolumns(const Array<double>& wavelength, const Array<double>& intensity,
                     const Array<long long>& frame, const PeakOptions& options, long long threads) {
    if (intensity.ndim() != 2 || wavelength.ndim() != 2 || frame.ndim() != 1)
        throw std::invalid_argument("the spectra must be frames x pixels");
    const py::ssize_t frames = intensity.shape(0), pixels = intensity.shape(1);
    if (wavelength.shape(1) != pixels || (wavelength.shape(0) != 1 && wavelength.shape(0) != frames))
        throw std::invalid_argument("the wavelengths and the intensities differ in shape");
    if (frame.shape(0) != frames) throw std::invalid_argument("there is not one frame number per spectrum");
    const std::string source = "velmora.find_peaks";
    Spectra spectra;
    spectra.source = source;
    for (py::ssize_t a = 0; a < wavelength.shape(0); ++a) {
        std::vector<wp> axis(wavelength.data() + a * pixels, wavelength.data() + (a + 1) * pixels);
        // The axis of the pixels that have a wavelength must be positive, finite and monotone.
        std::vector<wp> given;
        for (wp w : axis)
            if (!std::isnan(w)) given.push_back(w);
        spectradetail::checkaxis(source, given, [&](std::size_t i) {
            return (wavelength.shape(0) > 1 ? "spectrum " + std::to_string(a + 1) + ", " : std::string()) +
                   "wavelength " + std::to_string(i + 1);
        });
        spectra.axes.push_back(std::move(axis));
    }
    for (py::ssize_t f = 0; f < frames; ++f) {
        Spectra::Frame one;
        const long long number = frame.data()[f];
        one.number = static_cast<int>(
            std::clamp<long long>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        if (one.number != number || number < 1)
            throw InputOutputError(source, "frame number " + std::to_string(number) +
                                               " is not a whole number from 1");
        one.axis = wavelength.shape(0) == 1 ? 0 : static_cast<std::size_t>(f);
        one.intensity.assign(intensity.data() + f * pixels, intensity.data() + (f + 1) * pixels);
        const std::vector<wp>& axis = spectra.axes[one.axis];
        for (py::ssize_t i = 0; i < pixels; ++i) {
            wp& value = one.intensity[static_cast<std::size_t>(i)];
            if (std::isnan(axis[static_cast<std::size_t>(i)])) value = nan;
            if (std::isinf(value))
                throw InputOutputError(source, "spectrum " + std::to_string(f + 1) + ", pixel " +
                                                   std::to_string(i + 1) + ": intensity " + shown(value) +
                                                   " is not a finite number");
        }
        spectra.frames.push_back(std::move(one));
    }
    const int workers = threadcount(requestedthreads(threads));
    PeakList peaks;
    {
        py::gil_scoped_release release;
        peaks = findpeaks(spectra, options, workers);
    }
    const py::ssize_t count = static_cast<py::ssize_t>(peaks.frame.size());
    Array<long long> numbers(count);
    for (py::ssize_t i = 0; i < count; ++i)
        numbers.mutable_data()[i] = peaks.frame[static_cast<std::size_t>(i)];
    py::dict columns;
    columns["frame"] = numbers, columns["wavelength"] = realarray(peaks.wavelength),
    columns["sigma"] = realarray(peaks.sigma);
    columns["fwhm"] = realarray(peaks.fwhm), columns["fwhm_sigma"] = realarray(peaks.fwhm_sigma);
    columns["amplitude"] = realarray(peaks.amplitude), columns["snr"] = realarray(peaks.snr);
    columns["instrument_fwhm"] = realarray(peaks.instrumentfwhm);
    return columns;
}

// The pixels of one spectrum as velmora peaks analyses them, in increasing wavelength, with the
// baseline it subtracts: the columns wavelength, intensity and baseline (empty below 5 pixels).
py::dict baselinecolumns(const Array<double>& wavelength, const Array<double>& intensity, int baselinewidth,
                         double windowmin, double windowmax) {
    if (wavelength.ndim() != 1 || intensity.ndim() != 1 || wavelength.size() != intensity.size())
        throw std::invalid_argument("the wavelengths and the intensities differ in shape");
    PeakOptions options;
    options.baselinewidth = baselinewidth;
    options.windowmin = windowmin;
    options.windowmax = windowmax;
    std::vector<wp> x(wavelength.data(), wavelength.data() + wavelength.size());
    std::vector<wp> y(intensity.data(), intensity.data() + intensity.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::isnan(x[i])) y[i] = nan;
    AnalysedPixels pixels;
    {
        py::gil_scoped_release release;
        pixels = analysedpixels(x, y, options);
    }
    py::dict columns;
    columns["wavelength"] = realarray(pixels.wavelength), columns["intensity"] = realarray(pixels.intensity);
    columns["baseline"] = realarray(pixels.baseline);
    return columns;
}

void definespectra(py::module_& module) {
    module.def("baseline", &baselinecolumns, py::arg("wavelength"), py::arg("intensity"),
               py::arg("baseline_width"), py::arg("window_min"), py::arg("window_max"));
    module.def("read_spectra", &spectraarrays, py::arg("path"), py::arg("wavelength"), py::arg("intensity"),
               py::arg("frame"));
    module.def(
        "find_peaks",
        [](const Array<double>& wavelength, const Array<double>& intensity, const Array<long long>& frame,
           double instrumentfwhm, double minsnr, double minseparation, int baselinewidth, double windowmin,
           double windowmax, long long threads) {
            PeakOptions options;
            options.instrumentfwhm = instrumentfwhm;
            options.minsnr = minsnr;
            options.minseparation = minseparation;
            options.baselinewidth = baselinewidth;
            options.windowmin = windowmin;
            options.windowmax = windowmax;
            return peakcolumns(wavelength, intensity, frame, options, threads);
        },
        py::arg("wavelength"), py::arg("intensity"), py::arg("frame"), py::arg("instrument_fwhm"),
        py::arg("min_snr"), py::arg("min_separation"), py::arg("baseline_width"), py::arg("window_min"),
        py::arg("window_max"), py::arg("threads"));
}

} // namespace

} // namespace velmora::python

PYBIND11_MODULE(_core, module) {
    using namespace velmora::python;
    module.doc() = "velmora's compiled core; use the functions of the velmora package.";
    module.attr("version") = velmora::velmoraversion;

    // Every failure a user can cause reaches Python as an exception with the program's message.
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const velmora::InputOutputError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const velmora::MemoryError& error) {
            PyErr_SetString(PyExc_MemoryError, error.what());
        } catch (const std::filesystem::filesystem_error& error) {
            const std::string path = error.path1().empty() ? "velmora" : error.path1().string();
            PyErr_SetString(PyExc_OSError, (path + ": " + error.code().message()).c_str());
        } catch (const velmora::InternalError& error) {
            PyErr_SetString(PyExc_RuntimeError,
                            (std::string("velmora: internal error: ") + error.what()).c_str());
        }
    });

    module.def("resonance", &resonance, py::arg("n"), py::arg("l"), py::arg("m"), py::arg("t"),
               py::arg("threads"));
    module.def("besselj", &besselj, py::arg("nu"), py::arg("z"), py::arg("n"), py::arg("kode"));
    module.def("hankel", &hankel, py::arg("kind"), py::arg("nu"), py::arg("z"), py::arg("n"),
               py::arg("kode"));
    module.def("modes", &modes, py::arg("radius"), py::arg("sphere"), py::arg("lambda0"), py::arg("medium"),
               py::arg("lambdamin"), py::arg("lambdamax"), py::arg("lmax"), py::arg("peak_model"));
    module.def("run", &run, py::arg("folder"), py::arg("config"), py::arg("threads"), py::arg("write"),
               py::arg("quiet"));
    module.def("analyse", &analyse, py::arg("frame"), py::arg("wavelength"), py::arg("known"),
               py::arg("measured"), py::arg("settings"), py::arg("threads"), py::arg("quiet"));
    module.def("readtables", &readtables, py::arg("frames"), py::arg("peaks"), py::arg("main"),
               py::arg("index"));
    py::class_<Live>(module, "LiveRun")
        .def(py::init<const std::string&, const std::string&, int, bool, bool, double, double, int>(),
             py::arg("folder"), py::arg("config"), py::arg("threads"), py::arg("write"), py::arg("quiet"),
             py::arg("quiettime"), py::arg("pollinterval"), py::arg("until"))
        .def("next", &Live::next, py::arg("timeout"))
        .def("ended", &Live::ended)
        .def("finish", &Live::finish);
    module.def("readlegacy", &readlegacy, py::arg("filename"));
    module.def("columns", [] {
        py::dict tables;
        tables["frames"] = schema(velmora::framecolumns());
        tables["peaks"] = schema(velmora::peakcolumns());
        return tables;
    });
    module.def("resultsbase", &resultsbase, py::arg("folder"), py::arg("config"));
    definespectra(module);
    module.def("keywordnames", [] {
        py::list names;
        for (const velmora::KeywordName& key : velmora::keywordnames()) {
            py::dict row;
            row["name"] = key.name, row["section"] = key.section, row["kind"] = key.kind;
            row["need"] = key.need, row["comment"] = key.comment;
            names.append(row);
        }
        return names;
    });
}
