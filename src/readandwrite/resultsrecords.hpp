// How a results file divides into its header and the records of its frames, and which part of it a
// run killed outright left whole. Joining the pieces of a run and reading results back both divide
// files this way.
//
// The layouts:
//   blocks (BASE.txt)   a header block, then one block per frame, from its "Frame:" line (the frame's
//                       number after it) to the blank line after its mean-error line;
//   rows                a header line, then one row per record whose first item is the frame's number
//                       (BASE-IndexAndRadius.txt, items separated by tabs; the CSV tables, by commas).
// A line ends with CR LF, LF or a lone CR.
//
// The cut rule: a run killed outright can leave the record it was writing cut at any byte, since the
// kernel may end a write short when it kills the process; every record before it is whole. A row is
// whole when it ends with its line end, a block when its last lines are the mean-error line and one
// or more blank lines. A cut record's frame number is known once what follows it (a separator, the
// line end or its first half) was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ResultsLayout { blocks, rows };

struct FrameRecord {
    int frame = 0;          // the frame's number; 0 for a cut record whose number is cut too
    int line = 0;           // the number of its first line, from 1
    std::string_view bytes; // its lines, line ends included
};

struct ResultsRecords {
    std::string_view header;
    std::vector<FrameRecord> records;
    bool cut = false; // the last record is cut off

    // "its last frame, N, is cut off", or without the number when that is cut too.
    std::string cutframe() const;
};

// The lines of a text without their line ends.
std::vector<std::string_view> textlines(std::string_view text);

// `piece` extended by the bytes that follow it in the same text.
void extendpiece(std::string_view& piece, std::string_view next);

// Divides `text`, the content of the results file `name`, into header and records, in the file's
// order; separator is that of the rows' items. Throws InputOutputError naming the file and the line
// for a whole record that does not begin with its frame's number (1 or more).
ResultsRecords dividerecords(std::string_view text, const std::string& name, ResultsLayout layout,
                             char separator);

} // namespace velmora
