#include "readandwrite/tables.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/resultsrecords.hpp"
#include "readandwrite/valuereader.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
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

// Reads a table file into `table`, the schema's columns without rows.
Table readtable(const std::string& name, Table table, std::vector<std::string>& notices) {
    const std::string text = readwholefile(name);
    ResultsRecords divided = dividerecords(text, name, ResultsLayout::rows, ',');
    if (divided.header.empty())
        throw InputOutputError(name, "is empty, but a table begins with its header row");
    if (divided.cut) {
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

ReadTables readtables(const std::string& framesname, const std::string& peaksname) {
    ReadTables read;
    read.frames = readtable(framesname, framestable({}), read.notices);
    std::error_code error;
    read.peaks = std::filesystem::exists(peaksname, error)
                     ? readtable(peaksname, peakstable({}), read.notices)
                     : peakstable({});
    return read;
}

} // namespace velmora
