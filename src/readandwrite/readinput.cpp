/*
 * Fills the settings of a run from parameter files in which a value is known only by its place.
 * readinput reads the main file and, if that sets adv to 1, the advanced one. Both pass through a
 * SettingReader, which moves a ValueReader forward and notes in the settings where each item came
 * from. The calls must follow the lines of the file exactly; one left out or moved shifts all that
 * come after it.
 */
#include "readandwrite/readinput.hpp"

#include "readandwrite/valuereader.hpp"

#include <cstddef>
#include <string_view>

namespace velmora {

namespace {

// Reads values into the settings and remembers the line each came from.
class SettingReader {
  public:
    SettingReader(const std::string& filename, Settings& settings) : in_(filename), settings_(settings) {}

    void labels(int count) {
        for (int i = 0; i < count; ++i) in_.skiplabel("a label line");
    }
    void group() { in_.begingroup(); }
    void integer(const std::string& name, int& value) {
        // The origin is noted after the read, when the reader stands on the line that held the
        // value. A read that throws leaves no origin behind.
        value = in_.readinteger(name);
        remember(name);
    }
    void real(const std::string& name, wp& value) {
        value = in_.readreal(name);
        remember(name);
    }
    std::string text(const std::string& name) {
        std::string value = in_.readtext(name);
        remember(name);
        return value;
    }
    // A value line of an empty group is consumed whole.
    void emptygroup(const std::string& name) {
        in_.skiplabel(name);
        remember(name);
    }

  private:
    void remember(const std::string& name) {
        // The name is the key, so reading the same name again replaces the earlier origin. Some
        // names are phrases and not field names, such as the base name and the two table
        // wavelengths, and a lookup must use the same words.
        settings_.origin[name] = {in_.filename(), in_.linenumber(), name};
    }

    ValueReader in_;
    Settings& settings_;
};

void readparameters(const std::string& filename, Settings& run) {
    SettingReader in(filename, run);
    in.labels(2);
    in.group();
    run.peaklistname = in.text("peaklistname");
    in.group();
    run.basename = in.text("base name of the results files");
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
    // ks is the highest index, so ks = 2 reads medri(0), medri(1) and medri(2). A negative ks
    // means no coefficients, but their line is still in the file and must be consumed, or the
    // labels after it would be taken from the wrong place.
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
}

void readadvanced(const std::string& filename, Settings& run) {
    SettingReader in(filename, run);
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
    in.real("shorter wavelength of the stored table", run.tableshort);
    in.real("longer wavelength of the stored table", run.tablelong);
    in.labels(2);
    in.group();
    in.integer("fknown", run.fknown);
    in.labels(2);
    in.group();
    in.integer("grdsearch", run.grdsearch);
}

} // namespace

Settings readinput(const std::string& parametersname, const std::string& advancedname) {
    Settings settings;
    settings.source = parametersname;
    settings.namewidth = 100;
    readparameters(parametersname, settings);
    // adv is known only after the main file is read, hence the order. For any other value the
    // advanced file is not opened and its settings keep their initial values.
    if (settings.adv == 1) readadvanced(advancedname, settings);
    return settings;
}

} // namespace velmora
