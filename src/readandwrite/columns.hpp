// The column schema of the two tidy tables of a run: every column of BASE-frames.csv and
// BASE-peaks.csv named once, in order, with its kind, its unit and how its value is read from a frame
// result. The CSV writer and reader and the Python package take their columns from here, and the
// joining of pieces finds each row's frame in the first column; a new column is one more entry in
// a list in columns.cpp.
//
// A frames row reads one FrameResult; a peaks row reads one peak of it, with the frame. A column's
// kind decides its text in the CSV tables (integers as digits, reals in their shortest round-trip
// text, both empty where not available; texts as they are) and its type in Python (integers as
// int64, or as float64 with NaN where a value is missing; reals as float64; texts as str).
#pragma once

#include "analysis/frame.hpp"
#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ColumnKind { integer, real, text };

// "integer", "real", "text".
const char* kindname(ColumnKind kind);

// One peak of a frame result, the source of a row of the peaks table.
struct FramePeak {
    const FrameResult& frame;
    std::size_t index; // the peak's place in the frame, from 0
    const PeakResult& peak() const { return frame.peaks[index]; }
};

// A column: its name in the header row, its kind, its unit ("" for counts, texts and dimensionless
// values; "length" is the length unit of the peak list) and its value in a row. Integer and real
// columns have `number` (NaN where the value is not available), text columns `text`.
template <typename Source> struct Column {
    const char* name;
    ColumnKind kind;
    const char* unit;
    wp (*number)(const Source&) = nullptr;
    std::string (*text)(const Source&) = nullptr;
};

using FrameColumn = Column<FrameResult>;
using PeakColumn = Column<FramePeak>;

// The columns of BASE-frames.csv and BASE-peaks.csv, in order.
std::span<const FrameColumn> framecolumns();
std::span<const PeakColumn> peakcolumns();

// A table held column by column, as the tables' readers return it and the Python package takes it.
struct TableColumn {
    std::string name;
    ColumnKind kind = ColumnKind::real;
    bool present = true;              // false for a column of the schema that a file read lacks
    std::vector<wp> numbers{};        // integer and real columns: one per row, NaN where not available
    std::vector<std::string> texts{}; // text columns: one per row
};

struct Table {
    std::vector<TableColumn> columns;
    std::size_t rows = 0;

    // The column of that name, or nullptr when the table has none.
    const TableColumn* column(std::string_view name) const;
};

// The tables of frame results, in the order given: the schema's columns with one frames row per
// result and one peaks row per peak of every result.
Table framestable(std::span<const FrameResult> results);
Table peakstable(std::span<const FrameResult> results);

} // namespace velmora
