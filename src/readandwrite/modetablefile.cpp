/*
 * Stores a run's mode table as text and reads it back, refusing a file that does not fit the run.
 * A single traversal, fileorder, sets the order in which values are written, read, counted, hashed
 * and compared, so a change there reaches all these uses together. Storing goes from the values to
 * the description, which records the run's parameters and a digest. Loading goes the other way:
 * the description is parsed and compared with one formed from the current run, then the values are
 * read, and their digest and some recomputed positions are checked. A table without a description
 * takes another path, through checks of its text and structure.
 */
#include "readandwrite/modetablefile.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/version.hpp"
#include "readandwrite/digest.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/valuereader.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

namespace velmora {

namespace {

// Visits the stored entries in file order: section 1 (positions), then section 2 (slope and
// intercept of each entry).
template <typename Table, typename Visit>
void fileorder(Table& modetable, const ModeRanges& modes, int nri, Visit visit) {
    // Table is deduced as const or not, so the same loops let the reader assign through a
    // reference and the writer take plain values. The last index picks the quantity: 1 is the
    // position here, 2 and 3 are the slope and intercept below.
    for (int m = 0; m <= nri + 1; ++m)
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) visit(modetable(m, n, l, t, 1));
    // Slopes and intercepts exist for points 1..nri, without the two outer points of section 1.
    // With nri = 11 and one mode order of numbers 60..75 (16 of them), section 1 visits 13 * 16 *
    // 2 = 416 values and section 2 visits 11 * 16 * 2 * 2 = 704, 1120 in all.
    for (int m = 1; m <= nri; ++m)
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) {
                    visit(modetable(m, n, l, t, 2));
                    visit(modetable(m, n, l, t, 3));
                }
}

// Handed to the reader as the name of the item being read, hence the explanation in brackets for a
// file that ends too soon.
constexpr std::string_view valueitem =
    "a mode-table value (the file holds fewer values than this run's table: it was written for a smaller "
    "table or cut short)";

// Starts with a blank because it is appended directly to the end of a message.
const std::string rewrite = " (write it anew with jsw 1)";

std::string descriptionname(const std::string& filename) {
    return filename + ".info";
}

// The entries of a description in their order, each as (key, value text); the values of one key
// in the shortest text that reads back to the same double.
std::vector<std::pair<std::string, std::string>> entries(const ModeTableDescription& d) {
    // The blank goes in before every value but the first, so 4900 and 5100 give "4900 5100" and an
    // empty list gives an empty text.
    const auto list = [](const std::vector<wp>& values) {
        std::string text;
        for (wp v : values) {
            if (!text.empty()) text += ' ';
            text += shown(v);
        }
        return text;
    };
    std::vector<std::pair<std::string, std::string>> e = {
        {"format", std::to_string(d.format)},
        {"program", d.program},
        {"ri_points", std::to_string(d.ripoints)},
        {"ri_first", shown(d.rifirst)},
        {"ri_last", shown(d.rilast)},
        {"ri_step", shown(d.ristep)},
        {"radius", list({d.minrad, d.maxrad})},
        {"wavenumbers", list({d.vlow, d.vhigh})},
    };
    e.emplace_back("medium", list(d.medium));
    // Left out for format 1, so that the entries of an old description keep the keys and line
    // numbers its file really has.
    if (d.format >= 2) e.emplace_back("peak_model", std::string(peakmodelname(d.peakmodel)));
    e.emplace_back("mode_orders", std::to_string(d.modes.minl) + " " + std::to_string(d.modes.maxl));
    // The mode order is part of the key, which keeps the keys distinct when loadmodetable puts
    // them in a map. Order 1 with numbers 60..75 becomes key "mode_numbers 1" and value "60 75".
    for (int l = d.modes.minl; l <= d.modes.maxl; ++l)
        e.emplace_back("mode_numbers " + std::to_string(l),
                       std::to_string(d.modes.lowest(l)) + " " + std::to_string(d.modes.highest(l)));
    e.emplace_back("values", std::to_string(d.values));
    e.emplace_back("digest", "sha256 " + d.digest);
    return e;
}

// What each entry means, for messages.
std::string meaning(const std::string& key) {
    static const std::map<std::string, std::string> meanings = {
        {"format", "the format of the table"},
        {"ri_points", "the number of RI grid points"},
        {"ri_first", "the first point of the relative-RI grid"},
        {"ri_last", "the last point of the relative-RI grid"},
        {"ri_step", "the step of the relative-RI grid"},
        {"radius", "the radius range"},
        {"wavenumbers", "the wavenumber range of the mode numbers"},
        {"medium", "the medium RI coefficients"},
        {"peak_model", "the peak model"},
        {"mode_orders", "the range of mode orders"},
        {"values", "the number of values"},
    };
    const auto found = meanings.find(key);
    if (found != meanings.end()) return found->second;
    // 13 is the length of "mode_numbers " with its blank, so what remains is the mode order:
    // "mode_numbers 2" ends in "mode order 2".
    if (key.rfind("mode_numbers ", 0) == 0) return "the mode-number range of mode order " + key.substr(13);
    return key;
}

// Parsing of one description line.
class DescriptionLine {
  public:
    // A reader moves through its line once, from left to right; each call takes up where the
    // previous one stopped, so the calls must follow the order of the values.
    DescriptionLine(const std::string& filename, int number, std::string_view text)
        : filename_(filename), number_(number), text_(text) {}

    // Only the blank separates words; a tab counts as part of a word. At the end of the line the
    // result is empty, which end() and the loop over the medium coefficients use as their stop
    // sign.
    std::string_view word() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ' ') ++at_;
        return text_.substr(start, at_ - start);
    }
    void key(std::string_view expected) {
        if (word() != expected) fail(std::string(1, '\'').append(expected).append("' expected"));
    }
    wp real() { return real(word()); }
    wp real(std::string_view w) const {
        // These spellings are settled before from_chars, so each gives one fixed value, and NaN
        // becomes the quiet NaN.
        if (w == "NaN") return std::numeric_limits<wp>::quiet_NaN();
        if (w == "Infinity" || w == "-Infinity")
            return w[0] == '-' ? -std::numeric_limits<wp>::infinity() : std::numeric_limits<wp>::infinity();
        wp value = 0;
        const auto result = std::from_chars(w.data(), w.data() + w.size(), value);
        // from_chars stops at the first character it cannot use and still reports success, so
        // "4900x" would pass as 4900 without the test of ptr. A number out of range sets ec and is
        // refused as well.
        if (w.empty() || result.ec != std::errc() || result.ptr != w.data() + w.size())
            fail("'" + excerpt(w) + "' is not a real number");
        return value;
    }
    template <typename Integer> Integer integer() {
        const std::string_view w = word();
        Integer value = 0;
        // For an unsigned type from_chars takes no minus sign, so "-1" as the number of values is
        // refused instead of wrapping to a huge count.
        const auto result = std::from_chars(w.data(), w.data() + w.size(), value);
        if (w.empty() || result.ec != std::errc() || result.ptr != w.data() + w.size())
            fail("'" + excerpt(w) + "' is not an integer");
        return value;
    }
    // Takes everything up to the end of the line, inner and trailing blanks included, for values
    // that may consist of several words or none.
    std::string rest() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
        const std::string_view r = text_.substr(at_);
        at_ = text_.size();
        return std::string(r);
    }
    // Trailing blanks pass, since word() skips them and then finds nothing.
    void end() {
        if (!word().empty()) fail("more values than expected");
    }
    // Never returns, so callers can go on to use a value after the check without an else branch.
    [[noreturn]] void fail(const std::string& reason) const {
        throw InputOutputError(filename_, "line " + std::to_string(number_) + ": " + reason +
                                              ": the description of the stored table is damaged" + rewrite);
    }

  private:
    // A reference, and text_ is a view: the file name and the text of the description must both
    // outlive the reader.
    const std::string& filename_;
    int number_;
    std::string_view text_;
    // The first character not yet consumed; it never moves back.
    std::size_t at_ = 0;
};

// The lines of a text, without their line ends (LF, CR LF or a lone CR).
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        // Counts CR LF as one line end. In "a\r\nb" the search stops at 1, this step moves to 2,
        // and the next line starts at 3; without it an empty line would appear between the two and
        // shift the line numbers.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return result;
}

} // namespace

namespace {

void writevalues(const ModeTable& modetable, const ModeRanges& modes, int nri, const std::string& filename) {
    RecordFile file(filename, RecordFile::Mode::create);
    std::string block;
    // Records are gathered in a block so that the file is not written to once per value.
    fileorder(modetable, modes, nri, [&](wp value) {
        block += FreeFormRecord().field(value).line();
        // The shift binds tighter than the comparison, so the limit is 65536 bytes. With records
        // of 28 bytes the block goes out after 2341 values, at 65548 bytes.
        if (block.size() > 1 << 16) {
            file.write(block);
            block.clear();
        }
    });
    // Writes what is left below the limit; a small table goes out entirely here.
    file.write(block);
    file.close();
}

} // namespace

void jswreadwrite(int jsw, ModeTable& modetable, const ModeRanges& modes, int nri,
                  const std::string& filename) {
    if (jsw == 1) {
        writevalues(modetable, modes, nri, filename);
    } else if (jsw == 2) {
        ValueReader reader(filename);
        fileorder(modetable, modes, nri, [&](wp& value) {
            // Each value begins a group of its own, matching the writer's one record per value.
            reader.begingroup();
            // Assigns straight into the caller's table, so a read that throws half-way leaves the
            // earlier entries already replaced.
            value = reader.readreal(valueitem);
        });
        reader.begingroup();
        // The loop takes exactly as many values as this table has. A file of 1200 values read into
        // a table of 1120 would raise no error up to this point; only the value still ahead shows
        // that it is too large.
        if (reader.valueahead())
            throw InputOutputError(filename, "line " + std::to_string(reader.linenumber()) +
                                                 ": values beyond the end of this run's mode table: the file "
                                                 "was written for a larger table");
    }
}

// Hashes the values in memory, not the text of the file, so other line ends or added blank lines
// leave the digest unchanged, while a changed or moved value alters it.
std::string modetabledigest(const ModeTable& modetable, const ModeRanges& modes, int nri) {
    Sha256 digest;
    fileorder(modetable, modes, nri, [&](wp value) { digest.add(value); });
    return digest.hex();
}

namespace {

// The entries of a description that the run decides: its RI points, radius range, wavenumber range,
// medium, modes and the number of values in the file.
void describerun(ModeTableDescription& d, const ModeTable& modetable, const SearchPlan& plan) {
    // Leaves format, program and digest alone: describemodetable sets them itself, and
    // loadmodetable keeps those of the stored description.
    d.ripoints = plan.ri.count;
    // The grid counts from 1, so the last point is at(count). The outer points 0 and count + 1 are
    // in the table but not recorded here.
    d.rifirst = plan.ri.at(1);
    d.rilast = plan.ri.at(plan.ri.count);
    d.ristep = plan.ri.step;
    d.minrad = plan.radius.min;
    d.maxrad = plan.radius.max;
    d.vlow = plan.vlow;
    d.vhigh = plan.vhigh;
    d.medium = plan.medium().coefficients;
    d.peakmodel = plan.peakmodel;
    d.modes = plan.modes;
    std::size_t values = 0;
    // Counting by the traversal itself keeps the number in step with what is written. The values
    // are ignored, so loadmodetable can call this before the table is loaded.
    fileorder(modetable, plan.modes, plan.ri.count, [&](wp) { ++values; });
    d.values = values;
}

} // namespace

ModeTableDescription describemodetable(const ModeTable& modetable, const SearchPlan& plan) {
    ModeTableDescription d;
    d.format = modetableformat;
    d.program = velmoraversion;
    describerun(d, modetable, plan);
    d.digest = modetabledigest(modetable, plan.modes, plan.ri.count);
    return d;
}

std::string descriptiontext(const ModeTableDescription& description) {
    std::string text = "velmora mode table\n";
    for (const auto& [key, value] : entries(description)) text += key + " " + value + "\n";
    return text;
}

// Reads the lines strictly in the order entries() gives them; a missing, swapped or extra line is
// refused where it is met. The parsed result describes the file alone, and the comparison with the
// run is left to loadmodetable.
ModeTableDescription readdescription(const std::string& filename) {
    const std::string text = readwholefile(filename);
    // The views point into the text above, which therefore has to live as long as they do.
    const std::vector<std::string_view> all = lines(text);
    std::size_t next = 0;
    ModeTableDescription d;
    // Takes the next line, consumes its key and returns a reader standing before the first value.
    // The index counts from 0 and messages from 1, hence the added 1.
    const auto line = [&](std::string_view key) {
        if (next >= all.size())
            throw InputOutputError(filename, "line " + std::to_string(next + 1) +
                                                 ": end of file while reading '" + std::string(key) +
                                                 "': the description of the stored table is damaged" +
                                                 rewrite);
        DescriptionLine reader(filename, static_cast<int>(next) + 1, all[next]);
        ++next;
        // An empty key means that the line has none, as for the title.
        if (!key.empty()) reader.key(key);
        return reader;
    };
    {
        DescriptionLine first = line("");
        if (first.rest() != "velmora mode table") first.fail("not the description of a velmora mode table");
    }
    {
        DescriptionLine format = line("format");
        // Settled before the remaining lines, because the format decides whether a peak_model line
        // follows.
        d.format = format.integer<int>();
        format.end();
        if (d.format != 1 && d.format != modetableformat)
            throw InputOutputError(filename, "line 2: format " + std::to_string(d.format) +
                                                 " is not one of the formats 1 and " +
                                                 std::to_string(modetableformat) +
                                                 " this velmora reads: the table was written by another "
                                                 "velmora" +
                                                 rewrite);
    }
    d.program = line("program").rest();
    {
        DescriptionLine l = line("ri_points");
        d.ripoints = l.integer<int>();
        l.end();
    }
    // Pairs each key with the field it fills, in file order, as the three lines have the same
    // shape.
    for (auto [key, value] : {std::pair<const char*, wp*>{"ri_first", &d.rifirst},
                              {"ri_last", &d.rilast},
                              {"ri_step", &d.ristep}}) {
        DescriptionLine l = line(key);
        *value = l.real();
        l.end();
    }
    {
        DescriptionLine l = line("radius");
        d.minrad = l.real();
        d.maxrad = l.real();
        l.end();
    }
    {
        DescriptionLine l = line("wavenumbers");
        d.vlow = l.real();
        d.vhigh = l.real();
        l.end();
    }
    {
        DescriptionLine l = line("medium");
        // The number of coefficients is not recorded, so words are taken until the line ends; at
        // least one is required.
        for (std::string_view w = l.word(); !w.empty(); w = l.word()) d.medium.push_back(l.real(w));
        if (d.medium.empty()) l.fail("no medium RI coefficient");
    }
    // Format 1 has no such line, and the field then keeps its default, pole.
    if (d.format >= 2) {
        DescriptionLine l = line("peak_model");
        const std::string_view word = l.word();
        const std::optional<PeakModel> model = peakmodelnamed(word);
        if (!model) l.fail("'" + std::string(word) + "' is not a peak model (\"pole\" or \"scattering\")");
        d.peakmodel = *model;
        l.end();
    }
    {
        DescriptionLine l = line("mode_orders");
        d.modes.minl = l.integer<int>();
        d.modes.maxl = l.integer<int>();
        l.end();
        // Checked before the loop below uses the range, which limits it to at most 100 lines.
        if (d.modes.minl < 1 || d.modes.maxl > 100 || d.modes.minl > d.modes.maxl)
            l.fail("mode orders " + std::to_string(d.modes.minl) + " .. " + std::to_string(d.modes.maxl) +
                   " outside 1..100");
    }
    for (int l = d.modes.minl; l <= d.modes.maxl; ++l) {
        DescriptionLine numbers = line("mode_numbers");
        // The mode order follows the key on the line and must match the loop, since the limits are
        // appended without it: element 0 of minn and maxn belongs to minl, the next to minl + 1.
        if (numbers.integer<int>() != l)
            numbers.fail("the mode numbers of mode order " + std::to_string(l) + " expected");
        d.modes.minn.push_back(numbers.integer<int>());
        d.modes.maxn.push_back(numbers.integer<int>());
        numbers.end();
    }
    {
        DescriptionLine l = line("values");
        d.values = l.integer<std::size_t>();
        l.end();
    }
    {
        DescriptionLine l = line("digest");
        // The name of the hash is read as a second key, so a digest of another kind is refused by
        // name.
        l.key("sha256");
        d.digest = std::string(l.word());
        l.end();
        // Capital letters are refused too, because the digest is later compared as text.
        if (d.digest.size() != 64 || d.digest.find_first_not_of("0123456789abcdef") != std::string::npos)
            l.fail("the digest is not 64 hexadecimal digits");
    }
    // Blank lines at the end are accepted; anything else after the digest is not.
    for (; next < all.size(); ++next)
        if (all[next].find_first_not_of(" \t") != std::string_view::npos)
            DescriptionLine(filename, static_cast<int>(next) + 1, all[next]).fail("more lines than expected");
    return d;
}

void storemodetable(const ModeTable& modetable, const SearchPlan& plan, const std::string& filename) {
    const std::string info = descriptionname(filename);
    std::error_code error;
    // Removing a file that does not exist is no error, so a first store passes. A real failure
    // stops the store before the values are touched.
    std::filesystem::remove(info, error);
    if (error) throw InputOutputError(info, "cannot remove the earlier description: " + error.message());
    writevalues(modetable, plan.modes, plan.ri.count, filename);
    RecordFile file(info, RecordFile::Mode::create);
    // The digest comes from the table in memory, not from the file just written, so a match on
    // loading also shows that the values survived the way through text.
    file.write(descriptiontext(describemodetable(modetable, plan)));
    file.close();
}

namespace {

// Refuses a stored table whose peaks are those of another peak model than the run's: `line` the line
// of its description that records the model, 0 where none does (a table of an earlier velmora).
[[noreturn]] void refusemodel(const std::string& filename, PeakModel stored, PeakModel run, int line) {
    const std::string where = line > 0 ? "line " + std::to_string(line) + ": the stored table holds"
                                       : "the stored table, written by an earlier velmora, holds";
    throw InputOutputError(filename, where + " the peaks of the peak model \"" +
                                         std::string(peakmodelname(stored)) + "\", but this run's is \"" +
                                         std::string(peakmodelname(run)) +
                                         "\": store a table with this run's peak model, or load it with \"" +
                                         std::string(peakmodelname(stored)) + "\"");
}

} // namespace

void loadmodetable(ModeTable& modetable, const SearchPlan& plan, const std::string& filename) {
    const std::string info = descriptionname(filename);
    const int nri = plan.ri.count;
    if (!std::filesystem::exists(info)) {
        // Without a description the table counts as one of pole peaks, so a run with another model
        // is refused before any value is read.
        if (plan.peakmodel != PeakModel::pole) refusemodel(filename, PeakModel::pole, plan.peakmodel, 0);
        // A table written by an earlier velmora: proven by its structure and recomputation.
        jswreadwrite(2, modetable, plan.modes, nri, filename);
        // Has to follow the reading, as it forms the expected text again from the loaded values.
        checkwholevalues(modetable, plan.modes, nri, filename);
        provemodetable(modetable, plan.modes, nri, plan.ri.min, plan.ri.step, *plan.model, filename);
        checkmodetable(modetable, plan.modes, nri, plan.ri.min, plan.ri.step, *plan.model, filename);
        return;
    }

    // The description must describe this run before the values are read.
    const ModeTableDescription stored = readdescription(info);
    // Starting from the stored description gives both sides the same format, and so the same keys:
    // a format 1 file is not refused for lacking a peak_model line.
    ModeTableDescription run = stored;
    describerun(run, modetable, plan);
    const auto expected = entries(run), found = entries(stored);
    // Compares the fields and not the entries, because with format 1 neither list has a peak_model
    // entry and the loop below would miss the difference.
    if (stored.peakmodel != run.peakmodel) {
        int line = 0;
        for (std::size_t i = 0; i < found.size(); ++i)
            if (found[i].first == "peak_model") line = static_cast<int>(i) + 2;
        refusemodel(info, stored.peakmodel, run.peakmodel, line);
    }
    std::map<std::string, std::string> recorded(found.begin(), found.end());
    // Starts at the title and is raised for skipped entries too. The first difference throws, so
    // all lines before it agree and the number fits the file.
    int line = 1;
    for (const auto& [key, value] : expected) {
        ++line;
        // The program may differ between runs, and the digest can be judged only once the values
        // are read.
        if (key == "program" || key == "digest") continue;
        const auto at = recorded.find(key);
        const std::string there = at == recorded.end() ? "absent" : at->second;
        // Comparing text is enough, since equal doubles have the same shortest text.
        if (there != value)
            throw InputOutputError(info, "line " + std::to_string(line) + ": " + meaning(key) + " is " +
                                             there + " in the description but " + value +
                                             " for this run: the stored table was written for another run" +
                                             rewrite);
    }

    // From here on the caller's table is overwritten, so its contents must not be used if this or
    // a later check throws.
    jswreadwrite(2, modetable, plan.modes, nri, filename);
    if (modetabledigest(modetable, plan.modes, nri) != stored.digest)
        throw InputOutputError(filename, "the values do not match the digest of their description " + info +
                                             ": the file was changed or damaged after it was written" +
                                             rewrite);
    checkmodetable(modetable, plan.modes, nri, plan.ri.min, plan.ri.step, *plan.model, filename);
}

// Writes each loaded value again and compares the text with the file. A last number cut from 17
// digits to 6 still reads as a valid real, but writing it again gives 17 digits and the difference
// shows. The table must already hold the values of this file.
void checkwholevalues(const ModeTable& modetable, const ModeRanges& modes, int nri,
                      const std::string& filename) {
    const std::string text = readwholefile(filename);
    const std::vector<std::string_view> all = lines(text);
    std::size_t next = 0;
    const auto trimmed = [](std::string_view s) {
        const std::size_t start = s.find_first_not_of(" \t");
        // A line of blanks alone must leave here, as substr throws for a start beyond the end.
        if (start == std::string_view::npos) return std::string_view();
        return s.substr(start, s.find_last_not_of(" \t") - start + 1);
    };
    fileorder(modetable, modes, nri, [&](wp value) {
        while (next < all.size() && trimmed(all[next]).empty()) ++next;
        // Past the last line the text is empty, which matches no written value and so ends in the
        // error below.
        const std::string_view written = next < all.size() ? trimmed(all[next]) : std::string_view();
        const std::string field = untrimmedfield(value);
        if (written != trimmed(field))
            throw InputOutputError(filename,
                                   "line " + std::to_string(next + 1) + ": '" + excerpt(written) +
                                       "' is not a whole value as velmora writes them (17 significant "
                                       "digits): the file was cut short or changed" +
                                       rewrite);
        ++next;
    });
}

} // namespace velmora
