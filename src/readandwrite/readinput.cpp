#include "readandwrite/readinput.hpp"

#include "readandwrite/errors.hpp"
#include "readandwrite/valuereader.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace velmora {

namespace {

const char* const parametersfile = "parameters.in";
const char* const advancedfile = "advanced.in";

// Reads values into the settings and remembers the line each came from.
class SettingReader {
  public:
    SettingReader(const std::string& filename, RunParameters& run) : in_(filename), run_(run) {}

    void labels(int count) {
        for (int i = 0; i < count; ++i) in_.skiplabel("a label line");
    }
    void group() { in_.begingroup(); }
    void integer(const std::string& name, int& value) {
        value = in_.readinteger(name);
        run_.valueline[name] = in_.linenumber();
    }
    void real(const std::string& name, wp& value) {
        value = in_.readreal(name);
        run_.valueline[name] = in_.linenumber();
    }
    std::string text(const std::string& name) {
        std::string value = in_.readtext(name);
        run_.valueline[name] = in_.linenumber();
        return value;
    }
    // A value line of an empty group is consumed whole.
    void emptygroup(const std::string& name) {
        in_.skiplabel(name);
        run_.valueline[name] = in_.linenumber();
    }

  private:
    ValueReader in_;
    RunParameters& run_;
};

// The name cut to `width` characters, without the trailing blanks the cut may expose.
std::string cut(std::string name, std::size_t width) {
    if (name.size() > width) name.resize(width);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

void readparameters(RunParameters& run) {
    SettingReader in(parametersfile, run);
    in.labels(2);
    in.group();
    run.peaklistname = in.text("peaklistname");
    in.group();
    std::string basename = in.text("base name of the results files");
    in.labels(1);
    in.group();
    in.integer("sframe", run.sframe);
    in.integer("fframe", run.fframe);
    in.integer("iframe", run.iframe);
    in.labels(2);
    in.group();
    in.real("minrad", run.minrad);
    in.real("maxrad", run.maxrad);
    in.real("irad", run.irad);
    in.group();
    in.real("minri", run.minri);
    in.real("maxri", run.maxri);
    in.real("iri", run.iri);
    in.group();
    in.real("mindis", run.mindis);
    in.real("maxdis", run.maxdis);
    in.real("idis", run.idis);
    in.labels(1);
    in.group();
    in.integer("minl", run.minl);
    in.integer("maxl", run.maxl);
    in.labels(1);
    in.group();
    in.integer("k", run.k);
    in.group();
    in.real("lambda0", run.lambda0);
    in.labels(2);
    in.group();
    in.integer("ks", run.ks);
    run.medri.clear();
    if (run.ks < 0) {
        in.emptygroup("medri");
    } else {
        // Reserved at full size before reading, so that an impossible ks fails as a memory
        // failure; the elements are only touched as their values are read.
        run.medri.reserve(static_cast<std::size_t>(run.ks) + 1);
        in.group();
        for (int j = 0; j <= run.ks; ++j) {
            wp coefficient = 0;
            in.real("medri(" + std::to_string(j) + ")", coefficient);
            run.medri.push_back(coefficient);
        }
    }
    in.labels(2);
    in.group();
    in.integer("adv", run.adv);

    basename = cut(basename, 100);
    run.altoutputname = cut(basename + "-IndexAndRadius.txt", 115);
    run.outputname = cut(basename + ".txt", 100);
}

void readadvanced(RunParameters& run) {
    SettingReader in(advancedfile, run);
    in.labels(5);
    in.group();
    in.integer("fred", run.fred);
    in.group();
    in.real("radfact", run.radfact);
    in.group();
    in.real("rifact", run.rifact);
    in.labels(2);
    in.group();
    in.integer("fcau", run.fcau);
    in.labels(2);
    in.group();
    in.integer("jsw", run.jsw);
    // The shorter wavelength bounds the range from above in wavenumber, the longer from below.
    in.real("shorter wavelength of the stored table", run.jswmax);
    in.real("longer wavelength of the stored table", run.jswmin);
    in.labels(2);
    in.group();
    in.integer("fknown", run.fknown);
    in.labels(2);
    in.group();
    in.integer("grdsearch", run.grdsearch);
}

void notice(std::ostream& notices, const char* text) {
    notices << text << "\r\n";
}

// Shortest text that reads back as the value, for messages.
std::string shown(wp value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string shown(int value) {
    return std::to_string(value);
}

class Checker {
  public:
    explicit Checker(const RunParameters& run) : run_(run) {}

    template <typename T>
    [[noreturn]] void reject(const char* file, const std::string& name, T value,
                             const std::string& reason) const {
        std::string where;
        if (auto line = run_.valueline.find(name); line != run_.valueline.end())
            where = "line " + std::to_string(line->second) + ": ";
        throw InputOutputError(file, where + name + " is " + shown(value) + ", but " + reason);
    }

    void finite(const std::string& name, wp value, const char* what) const {
        if (!std::isfinite(value))
            reject(parametersfile, name, value, std::string(what) + " must be a finite number");
    }

    // A search range: finite limits and step, a positive step, the maximum not below the minimum.
    void range(const char* minname, wp min, const char* maxname, wp max, const char* stepname,
               wp step) const {
        finite(minname, min, "a range limit");
        finite(maxname, max, "a range limit");
        finite(stepname, step, "a grid step");
        if (!(step > 0)) reject(parametersfile, stepname, step, "a grid step must be positive");
        if (max < min)
            reject(parametersfile, maxname, max,
                   std::string("it must not be below ") + minname + " (" + shown(min) + ")");
    }

  private:
    const RunParameters& run_;
};

} // namespace

wp ris(const std::vector<wp>& medri, int ks, wp v) {
    wp sum = 0;
    wp power = 1;
    for (int j = 0; j <= ks; ++j) {
        sum += medri[static_cast<std::size_t>(j)] * power;
        power *= v;
    }
    return sum;
}

void readinput(RunParameters& run, std::ostream& notices) {
    run = RunParameters();
    readparameters(run);

    if (run.lambda0 == -1) {
        run.v0 = -1;
    } else if (run.lambda0 == 0) {
        run.v0 = 0;
    } else {
        run.v0 = 1 / run.lambda0;
    }

    if (run.adv == 1) {
        readadvanced(run);
        // The stored table's wavelengths become medium-scale wavenumbers; the medium RI divides
        // here because it is evaluated at the vacuum wavenumber.
        run.jswmax = 1 / run.jswmax;
        run.jswmin = 1 / run.jswmin;
        run.jswmax = run.jswmax / ris(run.medri, run.ks, run.jswmax);
        run.jswmin = run.jswmin / ris(run.medri, run.ks, run.jswmin);
    } else {
        run.fred = 0;
        run.fcau = 0;
        run.jsw = 0;
        run.fknown = 0;
        run.grdsearch = 0;
    }

    // The order of these rules matters: with grdsearch 1 and k 0 the dispersion range collapses
    // although k ends as 1, and the Cauchy rule never applies to a grid search.
    if (run.fcau == 1 && run.grdsearch != 1) run.v0 = 0;
    if (run.k == 0) {
        run.mindis = 0;
        run.maxdis = 0;
        run.idis = 1;
        run.fred = 0;
    }
    if (run.k > 3) {
        notice(notices, "k>3 is currently not implemented, will instead use k=3.");
        run.k = 3;
    }
    if (run.grdsearch == 1) {
        notice(notices, "Using a simple grid search. Options such 'Modes are known' and 'Reduced Search' are "
                        "turned off.");
        notice(notices,
               "For the grid search k is always equal to one and the RI function is simply m0 + m1*(v-v0).");
        run.fred = 0;
        run.k = 1;
        run.fknown = 0;
        run.fcau = 0;
    }
}

void validateparameters(const RunParameters& run) {
    const Checker check(run);
    if (run.sframe < 1) check.reject(parametersfile, "sframe", run.sframe, "frames are numbered from 1");
    if (run.iframe == 0) check.reject(parametersfile, "iframe", run.iframe, "the frame step must not be 0");
    check.range("minrad", run.minrad, "maxrad", run.maxrad, "irad", run.irad);
    check.range("minri", run.minri, "maxri", run.maxri, "iri", run.iri);
    check.range("mindis", run.mindis, "maxdis", run.maxdis, "idis", run.idis);
    if (run.minl < 1 || run.minl > 100)
        check.reject(parametersfile, "minl", run.minl, "mode orders must lie within 1..100");
    if (run.maxl < 1 || run.maxl > 100)
        check.reject(parametersfile, "maxl", run.maxl, "mode orders must lie within 1..100");
    if (run.minl > run.maxl)
        check.reject(parametersfile, "minl", run.minl, "it must not exceed maxl (" + shown(run.maxl) + ")");
    if (run.k < 0)
        check.reject(parametersfile, "k", run.k, "the degree of the RI function must not be negative");
    check.finite("lambda0", run.lambda0, "the reference wavelength");
    if (run.ks < 0)
        check.reject(parametersfile, "ks", run.ks,
                     "the degree of the medium RI polynomial must not be negative");
    for (int j = 0; j <= run.ks; ++j) {
        std::string name = "medri(" + std::to_string(j) + ")";
        check.finite(name, run.medri[static_cast<std::size_t>(j)], "a medium RI coefficient");
    }
    if (run.jsw < 0 || run.jsw > 2) check.reject(advancedfile, "jsw", run.jsw, "it must be 0, 1 or 2");
    if (run.fknown != 0 && run.fknown != 1)
        check.reject(advancedfile, "fknown", run.fknown, "it must be 0 or 1");
}

} // namespace velmora
