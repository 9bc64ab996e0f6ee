// velmora._core: the compiled half of the Python package, a thin layer over the library. The loops
// over array elements and the runs hold no Python object and run with the interpreter lock
// released; the Python half (velmora/__init__.py) broadcasts the arguments, checks their types and
// builds the DataFrames.
#include "analysis/modelist.hpp"
#include "complexbessel/complexbessel.hpp"
#include "core/errors.hpp"
#include "core/version.hpp"
#include "readandwrite/keywordfile.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/medium.hpp"
#include "resonances/mieres.hpp"
#include "run/session.hpp"
#include "run/threads.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace py = pybind11;

namespace velmora::python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Console text of a run on Python's sys.stdout, line by line, with the records' CR LF as a plain
// line end. The lines may come from any thread of the run: each takes the interpreter lock to write.
class PythonConsole : public std::streambuf {
  public:
    ~PythonConsole() override { flushline(); }

  protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        if (c == '\r') return c;
        line_ += static_cast<char>(c);
        if (c == '\n') flushline();
        return c;
    }
    int sync() override {
        flushline();
        return 0;
    }

  private:
    void flushline() {
        if (line_.empty()) return;
        py::gil_scoped_acquire gil;
        try {
            py::module_::import("sys").attr("stdout").attr("write")(line_);
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("velmora console");
        }
        line_.clear();
    }
    std::string line_;
};

// Discards what a quiet run prints.
class Silence : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Ends a run early when the user interrupts it (Ctrl-C): called between frames on the thread that
// started the run, the one on which Python handles signals.
void interruption() {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

AiryZeros zeros() {
    const AiryZeros airy = airyzeros();
    return airy;
}

template <typename T> using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Resonance positions over flat arrays of one length, on up to `threads` threads (0: as a run
// chooses) once the arrays are long enough that starting the threads pays; each position is
// computed alone, so the result does not depend on the thread count.
constexpr py::ssize_t parallelsize = 4096, chunk = 512;

Array<std::complex<double>> resonance(const Array<long long>& n, const Array<long long>& l,
                                      const Array<double>& m, const Array<long long>& t, int threads) {
    const py::ssize_t size = n.size();
    if (l.size() != size || m.size() != size || t.size() != size)
        throw std::invalid_argument("the arguments differ in length");
    const long long *np = n.data(), *lp = l.data(), *tp = t.data();
    const double* mp = m.data();
    for (py::ssize_t i = 0; i < size; ++i) {
        if (lp[i] < 1 || lp[i] > 100)
            throw std::invalid_argument("l is " + std::to_string(lp[i]) +
                                        ", but mode orders must lie within 1..100");
        if (tp[i] != 0 && tp[i] != 1)
            throw std::invalid_argument("pol is " + std::to_string(tp[i]) +
                                        ", but it must be 0 (TE) or 1 (TM)");
    }
    const int count = size >= parallelsize ? threadcount(threads) : 1;
    Array<std::complex<double>> result(size);
    std::complex<double>* out = result.mutable_data();
    {
        py::gil_scoped_release release;
        const AiryZeros airy = zeros();
        parallelfor(count, (size + chunk - 1) / chunk, [&](long long block) {
            const py::ssize_t end = std::min<py::ssize_t>(size, (block + 1) * chunk);
            for (py::ssize_t i = block * chunk; i < end; ++i) {
                const long long number = np[i];
                // Mode numbers beyond the int range have no position the Bessel functions reach.
                out[i] = number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min()
                             ? std::complex<double>(nan, nan)
                             : mieres(static_cast<int>(number), airy[lp[i]], mp[i], static_cast<int>(tp[i]));
            }
        });
    }
    return result;
}

// Values (size x count), nz and ierr of a Bessel function over flat arrays of one length; members
// that are not computed (ierr other than 0 and 3) are NaN.
template <typename Function> py::tuple besselrun(py::ssize_t size, int count, Function evaluate) {
    if (count < 1)
        throw std::invalid_argument("n is " + std::to_string(count) + ", but at least 1 order is needed");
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

py::tuple besselj(const Array<double>& nu, const Array<std::complex<double>>& z, int count, int kode) {
    if (nu.size() != z.size()) throw std::invalid_argument("the arguments differ in length");
    const double* nup = nu.data();
    const std::complex<double>* zp = z.data();
    return besselrun(nu.size(), count, [&](py::ssize_t i, std::complex<double>* cy, int& nz, int& ierr) {
        complexbessel::cbesj(zp[i], nup[i], kode, count, cy, nz, ierr);
    });
}

py::tuple hankel(const Array<long long>& kind, const Array<double>& nu, const Array<std::complex<double>>& z,
                 int count, int kode) {
    if (nu.size() != z.size() || kind.size() != z.size())
        throw std::invalid_argument("the arguments differ in length");
    const long long* kp = kind.data();
    for (py::ssize_t i = 0; i < kind.size(); ++i)
        if (kp[i] != 1 && kp[i] != 2)
            throw std::invalid_argument("kind is " + std::to_string(kp[i]) + ", but it must be 1 or 2");
    const double* nup = nu.data();
    const std::complex<double>* zp = z.data();
    return besselrun(nu.size(), count, [&](py::ssize_t i, std::complex<double>* cy, int& nz, int& ierr) {
        complexbessel::cbesh(zp[i], nup[i], kode, static_cast<int>(kp[i]), count, cy, nz, ierr);
    });
}

py::dict modes(double radius, const std::vector<double>& sphere, double lambda0,
               const std::vector<double>& medium, double lambdamin, double lambdamax, int lmax) {
    std::vector<ListedMode> lines;
    {
        py::gil_scoped_release release;
        SphereInMedium s;
        s.radius = radius;
        s.sphere = sphere;
        s.lambda0 = lambda0;
        s.medium = medium;
        lines = modelist(s, lambdamin, lambdamax, lmax, zeros());
    }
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

// A column of the rows: numbers as an array, texts as a list.
template <typename Row, typename T> py::object column(const std::vector<Row>& rows, T Row::*member) {
    if constexpr (std::is_same_v<T, std::string>) {
        py::list values;
        for (const Row& row : rows) values.append(row.*member);
        return values;
    } else {
        Array<T> values(static_cast<py::ssize_t>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) values.mutable_data()[i] = rows[i].*member;
        return values;
    }
}

// The tidy tables of a session as two dicts of columns, in the tables' column order.
py::dict tables(const Session& session) {
    std::vector<FrameRow> frames;
    std::vector<PeakRow> peaks;
    for (const FrameResult& result : session.frames) {
        TidyRows rows = tidyrows(result);
        frames.push_back(std::move(rows.frame));
        for (PeakRow& peak : rows.peaks) peaks.push_back(std::move(peak));
    }
    py::dict f, p;
#define VELMORA_COLUMN(table, rows, Row, name) table[#name] = column(rows, &Row::name)
    VELMORA_COLUMN(f, frames, FrameRow, frame);
    VELMORA_COLUMN(f, frames, FrameRow, status);
    VELMORA_COLUMN(f, frames, FrameRow, peaks);
    VELMORA_COLUMN(f, frames, FrameRow, orders);
    VELMORA_COLUMN(f, frames, FrameRow, radius);
    VELMORA_COLUMN(f, frames, FrameRow, radius_sd);
    VELMORA_COLUMN(f, frames, FrameRow, m0);
    VELMORA_COLUMN(f, frames, FrameRow, m0_sd);
    VELMORA_COLUMN(f, frames, FrameRow, m1);
    VELMORA_COLUMN(f, frames, FrameRow, m1_sd);
    VELMORA_COLUMN(f, frames, FrameRow, m2);
    VELMORA_COLUMN(f, frames, FrameRow, m2_sd);
    VELMORA_COLUMN(f, frames, FrameRow, m3);
    VELMORA_COLUMN(f, frames, FrameRow, m3_sd);
    VELMORA_COLUMN(f, frames, FrameRow, ri_absolute);
    VELMORA_COLUMN(f, frames, FrameRow, ri_absolute_sd);
    VELMORA_COLUMN(f, frames, FrameRow, lambda_ref);
    VELMORA_COLUMN(f, frames, FrameRow, radius_m0_corr);
    VELMORA_COLUMN(f, frames, FrameRow, rms_residual_nm);
    VELMORA_COLUMN(f, frames, FrameRow, margin);
    VELMORA_COLUMN(p, peaks, PeakRow, frame);
    VELMORA_COLUMN(p, peaks, PeakRow, peak);
    VELMORA_COLUMN(p, peaks, PeakRow, wavelength_obs);
    VELMORA_COLUMN(p, peaks, PeakRow, n);
    VELMORA_COLUMN(p, peaks, PeakRow, l);
    VELMORA_COLUMN(p, peaks, PeakRow, pol);
    VELMORA_COLUMN(p, peaks, PeakRow, wavelength_calc);
    VELMORA_COLUMN(p, peaks, PeakRow, residual_nm);
    VELMORA_COLUMN(p, peaks, PeakRow, linewidth_nm);
    VELMORA_COLUMN(p, peaks, PeakRow, q);
#undef VELMORA_COLUMN
    py::dict result;
    result["frames"] = f;
    result["peaks"] = p;
    return result;
}

// A session with the console on Python's stdout (or silent) and Ctrl-C ending it between frames.
template <typename Start> py::dict session(int threads, bool quiet, bool write, Start start) {
    PythonConsole console;
    Silence silence;
    std::ostream out(quiet ? static_cast<std::streambuf*>(&silence) : &console);
    SessionOptions options;
    options.threads = threads;
    options.quiet = quiet;
    options.write = write;
    options.poll = interruption;
    Session result;
    {
        py::gil_scoped_release release;
        result = start(options, out);
        out.flush();
    }
    return tables(result);
}

py::dict run(const std::string& folder, const std::string& config, int threads, bool write, bool quiet) {
    RunOptions options;
    options.folder = folder;
    options.config = config;
    return session(threads, quiet, write, [&](const SessionOptions& o, std::ostream& out) {
        return runsession(readconfiguration(options), o, out);
    });
}

py::dict analyse(const Array<long long>& frame, const Array<double>& wavelength, py::object known,
                 const std::map<std::string, KeywordValue>& values, int threads, bool quiet) {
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
    return session(threads, quiet, false, [&](const SessionOptions& o, std::ostream& out) {
        return analysesession(settings, peaks, o, out);
    });
}

// The medium's RI polynomial and the vacuum wavenumber of a medium-scale one, the program's own, for
// the coefficients of the medium (at least one).
int mediumdegree(const std::vector<double>& medium) {
    if (medium.empty()) throw std::invalid_argument("the medium has no RI coefficient");
    return static_cast<int>(medium.size()) - 1;
}

double mediumri(const std::vector<double>& medium, double v) {
    return ris(medium, mediumdegree(medium), v);
}

double vacuum(const std::vector<double>& medium, double v) {
    return vacuumwavenumber(medium, mediumdegree(medium), v);
}

// The base name of the results files of a configuration, as its run names them.
std::string resultsbase(const std::string& folder, const std::string& config) {
    RunOptions options;
    options.folder = folder;
    options.config = config;
    const Settings settings = readconfiguration(options);
    return settings.path(settings.basename);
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
        }
    });

    module.def("resonance", &resonance, py::arg("n"), py::arg("l"), py::arg("m"), py::arg("t"),
               py::arg("threads"));
    module.def("besselj", &besselj, py::arg("nu"), py::arg("z"), py::arg("n"), py::arg("kode"));
    module.def("hankel", &hankel, py::arg("kind"), py::arg("nu"), py::arg("z"), py::arg("n"),
               py::arg("kode"));
    module.def("modes", &modes, py::arg("radius"), py::arg("sphere"), py::arg("lambda0"), py::arg("medium"),
               py::arg("lambdamin"), py::arg("lambdamax"), py::arg("lmax"));
    module.def("run", &run, py::arg("folder"), py::arg("config"), py::arg("threads"), py::arg("write"),
               py::arg("quiet"));
    module.def("analyse", &analyse, py::arg("frame"), py::arg("wavelength"), py::arg("known"),
               py::arg("settings"), py::arg("threads"), py::arg("quiet"));
    module.def("ris", &mediumri, py::arg("medium"), py::arg("v"));
    module.def("vacuumwavenumber", &vacuum, py::arg("medium"), py::arg("v"));
    module.def("resultsbase", &resultsbase, py::arg("folder"), py::arg("config"));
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
