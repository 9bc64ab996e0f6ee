#include "readandwrite/tables.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/resultsrecords.hpp"
#include "readandwrite/valuereader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <system_error>

namespace velmora {

namespace {

template <typename Source> std::string headerrow(std::span<const Column<Source>> schema) {
    std::string row;
    for (const Column<Source>& column : schema) {
        if (!row.empty()) row.push_back(',');
        row += column.name;
    }
    row.push_back('\n');
    return row;
}

// A field by its column's kind: integers as digits, reals in their shortest round-trip text, both
// empty for NaN; texts as they are.
template <typename Source>
void appendfield(std::string& row, const Column<Source>& column, const Source& source) {
    if (column.kind == ColumnKind::text) {
        row += column.text(source);
        return;
    }
    const wp value = column.number(source);
    if (std::isnan(value)) return;
    char buffer[32];
    const auto end = column.kind == ColumnKind::integer
                         ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr
                         : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    row.append(buffer, end);
}

template <typename Source>
void appendrow(std::string& rows, std::span<const Column<Source>> schema, const Source& source) {
    for (std::size_t c = 0; c < schema.size(); ++c) {
        if (c > 0) rows.push_back(',');
        appendfield(rows, schema[c], source);
    }
    rows.push_back('\n');
}

// A line without its line end.
std::string_view content(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The fields of a CSV line; a field in double quotes may hold commas, a doubled quote standing for
// one.
std::vector<std::string> csvfields(std::string_view line, const std::string& name, int number) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                fields.back().push_back(c);
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else {
            fields.back().push_back(c);
        }
    }
    if (quoted)
        throw InputOutputError(name,
                               "line " + std::to_string(number) + ": a quoted field has no closing quote");
    return fields;
}

// Whether a text is an integer as the tables write one: an optional minus sign and digits.
bool integertext(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number a field of an integer or real column holds (NaN for an empty field).
wp fieldnumber(const std::string& field, const TableColumn& column, const std::string& name, int number) {
    wp value = notavailable;
    if (field.empty()) return value;
    const std::string where =
        "line " + std::to_string(number) + ": " + column.name + " is \"" + excerpt(field) + "\", ";
    if (!parsereal(field, value)) throw InputOutputError(name, where + "but it must be a number");
    if (column.kind == ColumnKind::integer && !(std::isfinite(value) && value == std::trunc(value)))
        throw InputOutputError(name, where + "but it must be a whole number");
    return value;
}

// The kind of a column the schema does not know, from its fields: integer when every field that is
// not empty is an integer, real when every one is a number, text otherwise.
ColumnKind shownkind(const std::vector<std::string>& fields) {
    bool integers = true;
    for (const std::string& field : fields) {
        if (field.empty()) continue;
        wp value;
        if (!parsereal(field, value)) return ColumnKind::text;
        integers = integers && integertext(field);
    }
    return integers ? ColumnKind::integer : ColumnKind::real;
}

// Reads the text of a table file into `table`, the schema's columns without rows; the frame of a
// last row cut off joins `cut`.
Table readtable(const std::string& name, std::string_view text, Table table,
                std::vector<std::string>& notices, std::set<int>& cut) {
    ResultsRecords divided = dividerecords(text, name, ResultsLayout::rows, ',');
    if (divided.header.empty())
        throw InputOutputError(name, "is empty, but a table begins with its header row");
    if (divided.cut) {
        cut.insert(divided.records.back().frame);
        notices.push_back(name +
                          ": its last row is cut off (the run that wrote it was killed while writing it); "
                          "the row is left out");
        divided.records.pop_back();
    }

    // The place in the table of each of the file's columns; the schema's that the file lacks stay
    // absent, and its own further ones come after them.
    const std::vector<std::string> names = csvfields(content(divided.header), name, 1);
    const std::size_t known = table.columns.size();
    std::vector<std::size_t> place;
    std::vector<bool> found(known, false);
    for (const std::string& column : names) {
        for (std::size_t c : place)
            if (table.columns[c].name == column)
                throw InputOutputError(name, "line 1: the column " + column + " is named twice");
        std::size_t c = 0;
        while (c < table.columns.size() && table.columns[c].name != column) ++c;
        if (c == table.columns.size()) table.columns.push_back({column, ColumnKind::text});
        if (c < known) found[c] = true;
        place.push_back(c);
    }

    for (const FrameRecord& record : divided.records) {
        const std::vector<std::string> fields = csvfields(content(record.bytes), name, record.line);
        if (fields.size() != names.size())
            throw InputOutputError(name, "line " + std::to_string(record.line) + ": the row has " +
                                             std::to_string(fields.size()) +
                                             " fields, but the header row names " +
                                             std::to_string(names.size()) + " columns");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            TableColumn& column = table.columns[place[i]];
            if (place[i] >= known || column.kind == ColumnKind::text)
                column.texts.push_back(fields[i]);
            else
                column.numbers.push_back(fieldnumber(fields[i], column, name, record.line));
        }
    }
    table.rows = divided.records.size();

    for (std::size_t c = 0; c < known; ++c) {
        TableColumn& column = table.columns[c];
        if (found[c]) continue;
        column.present = false;
        if (column.kind == ColumnKind::text)
            column.texts.assign(table.rows, "");
        else
            column.numbers.assign(table.rows, notavailable);
    }
    for (std::size_t c = known; c < table.columns.size(); ++c) {
        TableColumn& column = table.columns[c];
        column.kind = shownkind(column.texts);
        if (column.kind == ColumnKind::text) continue;
        for (const std::string& field : column.texts) {
            wp value = notavailable;
            if (!field.empty()) parsereal(field, value);
            column.numbers.push_back(value);
        }
        column.texts.clear();
    }
    return table;
}

} // namespace

std::string framestableheader() {
    return headerrow(framecolumns());
}

std::string peakstableheader() {
    return headerrow(peakcolumns());
}

std::string framestablerow(const FrameResult& result) {
    std::string row;
    appendrow(row, framecolumns(), result);
    return row;
}

std::string peakstablerows(const FrameResult& result) {
    std::string rows;
    for (std::size_t i = 0; i < result.peaks.size(); ++i)
        appendrow(rows, peakcolumns(), FramePeak{result, i});
    return rows;
}

void writetableheaders(const std::string& framesname, const std::string& peaksname) {
    RecordFile frames(framesname, RecordFile::Mode::create);
    frames.write(framestableheader());
    frames.close();
    RecordFile peaks(peaksname, RecordFile::Mode::create);
    peaks.write(peakstableheader());
    peaks.close();
}

namespace {

// A frame's records in the files of a results set, as counted there.
struct FrameTally {
    int framesrows = 0;    // rows in the frames table
    int peaks = 0;         // the peaks its frames row counts
    bool assigned = false; // its frames row gives peaks_left_out: the frame has an assignment
    int peakrows = 0, blocks = 0, indexrows = 0;
};

// The whole records of a file: a record cut off at its end does not count.
std::vector<FrameRecord> wholerecords(std::string_view text, const std::string& name, ResultsLayout layout,
                                      char separator) {
    ResultsRecords divided = dividerecords(text, name, layout, separator);
    if (divided.cut) divided.records.pop_back();
    return std::move(divided.records);
}

std::string counted(int count, const char* one, const char* many) {
    return (count == 0 ? "no" : std::to_string(count)) + " " + (count == 1 ? one : many);
}

} // namespace

std::vector<FrameFault> framefaults(const ResultsTexts& texts) {
    std::map<int, FrameTally> tally;
    // The frames table counts each frame's peaks and tells whether it has an assignment, where it has
    // those columns (a table written by hand may not).
    bool counts = false;
    if (texts.frames) {
        const ResultsRecords divided =
            dividerecords(*texts.frames, texts.framesname, ResultsLayout::rows, ',');
        const std::vector<std::string> names = csvfields(content(divided.header), texts.framesname, 1);
        const auto at = [&](std::string_view column) {
            return static_cast<std::size_t>(std::find(names.begin(), names.end(), column) - names.begin());
        };
        const std::size_t peaks = at("peaks"), leftout = at("peaks_left_out");
        counts = peaks < names.size() && leftout < names.size();
        for (const FrameRecord& record :
             wholerecords(*texts.frames, texts.framesname, ResultsLayout::rows, ',')) {
            FrameTally& frame = tally[record.frame];
            ++frame.framesrows;
            if (!counts) continue;
            const std::vector<std::string> fields =
                csvfields(content(record.bytes), texts.framesname, record.line);
            if (fields.size() != names.size()) continue; // the reading of the table names it
            const std::string& count = fields[peaks];
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), frame.peaks);
            if (error != std::errc() || end != count.data() + count.size()) frame.peaks = -1;
            frame.assigned = !fields[leftout].empty();
        }
    }
    if (texts.peaks)
        for (const FrameRecord& record :
             wholerecords(*texts.peaks, texts.peaksname, ResultsLayout::rows, ','))
            ++tally[record.frame].peakrows;
    if (texts.main)
        for (const FrameRecord& record :
             wholerecords(*texts.main, texts.mainname, ResultsLayout::blocks, '\t'))
            ++tally[record.frame].blocks;
    if (texts.index)
        for (const FrameRecord& record :
             wholerecords(*texts.index, texts.indexname, ResultsLayout::rows, '\t'))
            ++tally[record.frame].indexrows;

    std::vector<FrameFault> faults;
    for (const auto& [frame, t] : tally) {
        const std::string name = "frame " + std::to_string(frame);
        std::string reason;
        if (texts.frames && t.framesrows != 1) {
            reason = name + " has " + counted(t.framesrows, "row", "rows") + " in " + texts.framesname;
        } else if (texts.frames && counts) {
            // What the frames row asks of the other files.
            const int rows = t.assigned ? t.peaks : 0, records = t.assigned ? 1 : 0;
            const std::string given = "its row in " + texts.framesname +
                                      (t.assigned ? " counts " + counted(t.peaks, "peak", "peaks")
                                                  : std::string(" gives it no assignment"));
            if (texts.peaks && t.peakrows != rows)
                reason = name + " has " + counted(t.peakrows, "row", "rows") + " in " + texts.peaksname +
                         ", but " + given;
            else if (texts.main && t.blocks != records)
                reason = name + " has " + counted(t.blocks, "block", "blocks") + " in " + texts.mainname +
                         ", but " + given;
            else if (texts.index && t.indexrows != records)
                reason = name + " has " + counted(t.indexrows, "row", "rows") + " in " + texts.indexname +
                         ", but " + given;
        } else if (texts.main && texts.index && t.blocks != t.indexrows) {
            reason = name + " has " + counted(t.blocks, "block", "blocks") + " in " + texts.mainname +
                     " and " + counted(t.indexrows, "row", "rows") + " in " + texts.indexname;
        }
        if (!reason.empty()) faults.push_back({frame, reason});
    }
    return faults;
}

namespace {

// The table without the rows of the frames `left` (its first column holds the frame).
void leaveout(Table& table, const std::set<int>& left) {
    const TableColumn* frames = table.column("frame");
    if (!frames || left.empty()) return;
    std::vector<bool> keep(table.rows);
    for (std::size_t r = 0; r < table.rows; ++r) keep[r] = !left.count(static_cast<int>(frames->numbers[r]));
    for (TableColumn& column : table.columns) {
        std::size_t to = 0;
        for (std::size_t r = 0; r < table.rows; ++r) {
            if (!keep[r]) continue;
            if (to != r && !column.numbers.empty()) column.numbers[to] = column.numbers[r];
            if (to != r && !column.texts.empty()) column.texts[to] = std::move(column.texts[r]);
            ++to;
        }
        if (!column.numbers.empty()) column.numbers.resize(to);
        if (!column.texts.empty()) column.texts.resize(to);
    }
    table.rows = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true));
}

} // namespace

ReadTables readtables(const std::string& framesname, const std::string& peaksname,
                      const std::string& mainname, const std::string& indexname) {
    ReadTables read;
    std::error_code error;
    const auto there = [&](const std::string& name) {
        return !name.empty() && std::filesystem::exists(name, error);
    };
    const std::string framestext = readwholefile(framesname);
    const std::string peakstext = there(peaksname) ? readwholefile(peaksname) : std::string();
    std::set<int> cut; // frames whose cut row is left out with a notice already
    read.frames = readtable(framesname, framestext, framestable({}), read.notices, cut);
    read.peaks = there(peaksname) ? readtable(peaksname, peakstext, peakstable({}), read.notices, cut)
                                  : peakstable({});

    ResultsTexts texts{mainname, indexname, framesname, peaksname, {}, {}, framestext, {}};
    if (there(peaksname)) texts.peaks = peakstext;
    const std::string maintext = there(mainname) ? readwholefile(mainname) : std::string();
    const std::string indextext = there(indexname) ? readwholefile(indexname) : std::string();
    if (there(mainname)) texts.main = maintext;
    if (there(indexname)) texts.index = indextext;
    std::set<int> left;
    for (const FrameFault& fault : framefaults(texts)) {
        if (!cut.count(fault.frame))
            read.notices.push_back(
                fault.reason +
                " (a run killed while writing it, or files changed since); the frame is left out");
        left.insert(fault.frame);
    }
    leaveout(read.frames, left);
    leaveout(read.peaks, left);
    return read;
}

} // namespace velmora
