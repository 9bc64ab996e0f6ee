#include "run/merge.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/valuereader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// How a results file is divided into its per-frame parts.
enum class Layout {
    blocks, // a header block, then blocks that each begin with a " Frame:<tab>N" line
    rows,   // a header line, then rows whose first item is the frame
};

struct ResultsKind {
    const char* suffix;
    Layout layout;
    char separator; // between the items of a row
    bool needed;
};

const ResultsKind kinds[] = {
    {".txt", Layout::blocks, '\t', true},
    {"-IndexAndRadius.txt", Layout::rows, '\t', true},
    {"-frames.csv", Layout::rows, ',', false},
    {"-peaks.csv", Layout::rows, ',', false},
};

// One frame's part of a file: its lines, line ends included.
struct FramePart {
    int frame = 0;
    std::string_view bytes;
};

// A results file as read, held whole; its header and parts are pieces of that text, in place (the
// text stays where it is when the file is moved).
struct ResultsFile {
    std::string name;
    std::unique_ptr<const std::string> text;
    std::string_view header;
    std::vector<FramePart> parts;
};

// `piece` extended by the bytes that follow it in the same text.
void extend(std::string_view& piece, std::string_view next) {
    piece = piece.empty() ? next : std::string_view(piece.data(), piece.size() + next.size());
}

// The frame number at the start of `text` after blanks, ending at the separator or the line end.
std::optional<int> framenumber(std::string_view text, char separator) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    int frame = 0;
    const auto [end, error] = std::from_chars(first, last, frame);
    if (error != std::errc() || end == first || frame < 1) return std::nullopt;
    if (end != last && *end != separator && *end != '\r' && *end != '\n') return std::nullopt;
    return frame;
}

// `text` without its last line end, or false if it does not end with one.
bool chopline(std::string_view& text) {
    if (text.empty() || text.back() != '\n') return false;
    text.remove_suffix(!text.ends_with("\r\n") ? 1 : 2);
    return true;
}

// Whether a frame's part is whole. A run killed outright can leave the last one cut at any byte, as
// the kernel may end a write short when the process is killed. A row ends with its line end; a block
// with its mean-error line and the blank line after it.
bool whole(std::string_view bytes, Layout layout) {
    if (!chopline(bytes)) return false;
    if (layout == Layout::rows) return true;
    if (!chopline(bytes)) return false;
    const std::string_view last = bytes.substr(bytes.rfind('\n') + 1);
    return last.starts_with(" Mean error squared");
}

ResultsFile readresults(const std::string& name, const ResultsKind& kind) {
    ResultsFile file{name, std::make_unique<const std::string>(readwholefile(name)), {}, {}};
    const std::string& text = *file.text;
    const std::string_view blockstart = " Frame:\t";
    std::size_t at = 0;
    for (int line = 1; at < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string_view bytes = std::string_view(text).substr(at, end - at);
        at = end;
        // A cut last line: the number of its frame is known once what follows it (a separator, a
        // line end) was written, 0 otherwise.
        const bool cut = !bytes.ends_with('\n');
        const bool numbered = !cut || bytes.ends_with('\r');
        if (kind.layout == Layout::blocks) {
            // After a whole block (or the header) a cut line can only be the next block's first.
            const bool starts = bytes.starts_with(blockstart) ||
                                (cut && (file.parts.empty() ? blockstart.starts_with(bytes)
                                                            : whole(file.parts.back().bytes, kind.layout)));
            if (starts) {
                const std::optional<int> frame =
                    framenumber(bytes.substr(std::min(bytes.size(), blockstart.size())), '\t');
                if (!frame && !cut)
                    throw InputOutputError(name, "line " + std::to_string(line) +
                                                     ": a frame block must begin with the frame's number");
                file.parts.push_back({frame && numbered ? *frame : 0, {}});
            }
            extend(file.parts.empty() ? file.header : file.parts.back().bytes, bytes);
        } else if (line == 1) {
            file.header = bytes;
        } else {
            std::optional<int> frame = framenumber(bytes, kind.separator);
            if (cut && (!frame || (!numbered && bytes.find(kind.separator) == std::string_view::npos)))
                frame = 0;
            if (!frame)
                throw InputOutputError(name, "line " + std::to_string(line) +
                                                 ": a row must begin with its frame number");
            // A frame's rows stand together: one part per frame.
            if (file.parts.empty() || file.parts.back().frame != *frame) file.parts.push_back({*frame, {}});
            extend(file.parts.back().bytes, bytes);
        }
    }
    if (file.header.empty())
        throw InputOutputError(name, "is empty, but a results file begins with its header");
    if (!file.parts.empty() && !whole(file.parts.back().bytes, kind.layout))
        throw InputOutputError(name, "its last frame" +
                                         (file.parts.back().frame > 0
                                              ? ", " + std::to_string(file.parts.back().frame) + ","
                                              : std::string()) +
                                         " is cut off: the run that wrote it was killed while writing it");
    return file;
}

// The line (from 1) at which two texts first differ.
int firstdifference(std::string_view a, std::string_view b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return 1 + static_cast<int>(std::count(a.begin(), mismatch.first, '\n'));
}

} // namespace

MergedResults mergeresults(const std::string& outbase, const std::vector<std::string>& pieces) {
    if (pieces.empty()) throw InputOutputError(outbase, "no pieces to join");
    std::error_code error;
    const auto where = [&](const std::string& base) {
        return fs::weakly_canonical(fs::path(base + kinds[0].suffix), error);
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (where(pieces[i]) == where(outbase))
            throw InputOutputError(outbase,
                                   "is one of the pieces; give the joined results a base name of their own");
        for (std::size_t j = 0; j < i; ++j)
            if (where(pieces[j]) == where(pieces[i]))
                throw InputOutputError(pieces[i], "is given twice as a piece");
    }

    // Every file of every piece, read and divided before anything is written.
    struct Joined {
        const ResultsKind* kind;
        std::vector<ResultsFile> pieces;
    };
    std::vector<Joined> joined;
    for (const ResultsKind& kind : kinds) {
        std::vector<std::string> present, missing;
        for (const std::string& piece : pieces)
            (kind.needed || fs::exists(piece + kind.suffix, error) ? present : missing)
                .push_back(piece + kind.suffix);
        if (present.empty()) continue;
        if (!missing.empty())
            throw InputOutputError(missing.front(),
                                   "is missing, but " + present.front() +
                                       " is there; every piece must hold the same results files");
        Joined files{&kind, {}};
        for (const std::string& name : present) files.pieces.push_back(readresults(name, kind));
        const ResultsFile& first = files.pieces.front();
        for (const ResultsFile& file : files.pieces)
            if (file.header != first.header)
                throw InputOutputError(file.name,
                                       "its header differs from that of " + first.name + " at line " +
                                           std::to_string(firstdifference(file.header, first.header)) +
                                           "; the pieces are not of one run");
        joined.push_back(std::move(files));
    }

    // The direction of the frames: from any piece that holds two, else from the order of the pieces.
    int direction = 0;
    std::string decidedby;
    for (const Joined& files : joined)
        for (const ResultsFile& file : files.pieces) {
            int own = 0;
            for (std::size_t i = 1; i < file.parts.size(); ++i) {
                const int step = file.parts[i].frame > file.parts[i - 1].frame ? 1 : -1;
                if (own == 0) own = step;
                if (step != own)
                    throw InputOutputError(file.name, "its frames are not in the order of a run");
            }
            if (own == 0) continue;
            if (direction == 0) {
                direction = own;
                decidedby = file.name;
            } else if (own != direction) {
                throw InputOutputError(file.name, "its frames run " +
                                                      std::string(own > 0 ? "upward" : "downward") +
                                                      ", those of " + decidedby + " the other way");
            }
        }
    if (direction == 0) {
        std::vector<int> firstframes;
        for (const Joined& files : joined)
            for (const ResultsFile& file : files.pieces)
                if (!file.parts.empty()) firstframes.push_back(file.parts.front().frame);
        direction = firstframes.size() >= 2 && firstframes[1] < firstframes[0] ? -1 : 1;
    }

    // Each frame belongs to one piece, once; the parts in the whole run's order.
    std::vector<std::vector<const FramePart*>> orders;
    std::set<int> allframes;
    for (const Joined& files : joined) {
        std::map<int, const ResultsFile*> owner;
        std::vector<const FramePart*> parts;
        for (const ResultsFile& file : files.pieces)
            for (const FramePart& part : file.parts) {
                const auto [where, fresh] = owner.emplace(part.frame, &file);
                if (!fresh)
                    throw InputOutputError(file.name, "holds frame " + std::to_string(part.frame) +
                                                          (where->second == &file
                                                               ? " twice"
                                                               : ", which " + where->second->name +
                                                                     " holds too; the pieces overlap"));
                parts.push_back(&part);
                allframes.insert(part.frame);
            }
        std::sort(parts.begin(), parts.end(), [direction](const FramePart* a, const FramePart* b) {
            return direction > 0 ? a->frame < b->frame : a->frame > b->frame;
        });
        orders.push_back(std::move(parts));
    }

    // Every check passed: the files, written straight from the pieces' texts, parts that follow each
    // other in one text in one write.
    MergedResults merged;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const std::string name = outbase + joined[i].kind->suffix;
        RecordFile out(name, RecordFile::Mode::create);
        std::string_view run = joined[i].pieces.front().header;
        for (const FramePart* part : orders[i]) {
            if (run.data() + run.size() == part->bytes.data()) {
                extend(run, part->bytes);
                continue;
            }
            out.write(run);
            run = part->bytes;
        }
        out.write(run);
        out.close();
        merged.files.push_back(name);
    }
    merged.frames = allframes.size();
    return merged;
}

} // namespace velmora
