/*
 * Joins the results files of several pieces into one set by holding the pieces' texts in memory,
 * checking them against each other and then writing views of those texts in frame order.
 * mergeresults first compares paths, locks and run identities, then has readresults load a file
 * and divide it into a header and frame parts. Later steps check agreement across a piece's files,
 * settle the direction of the frames and sort pointers to the parts. Those views and pointers
 * refer to storage owned by `joined`, which must therefore outlive the writing. The output files
 * are opened after the last of these checks.
 */
#include "run/merge.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/resultsrecords.hpp"
#include "readandwrite/runidentity.hpp"
#include "readandwrite/tables.hpp"
#include "readandwrite/valuereader.hpp"
#include "run/resultsset.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The order of the entries in `kinds` matters: mergeresults uses entry 0 to locate a base on disk,
// and matches entries 0 to 3 to the main, index, frames and peaks texts given to framefaults.
struct ResultsKind {
    const char* suffix;
    ResultsLayout layout;
    char separator; // between the items of a row
    // A needed file is listed as present without a look at the disk, so its absence comes to light
    // when readresults tries to read it.
    bool needed;
};

// The run file of a piece, beside its results files.
constexpr const char* runsuffix = "-run.info";

const ResultsKind kinds[] = {
    {".txt", ResultsLayout::blocks, '\t', true},
    {"-IndexAndRadius.txt", ResultsLayout::rows, '\t', true},
    {"-frames.csv", ResultsLayout::rows, ',', false},
    {"-peaks.csv", ResultsLayout::rows, ',', false},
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
    // The pointer keeps the characters at one address while a ResultsFile moves, as when its
    // vector grows. A plain std::string member could carry a short text inside itself, and moving
    // it would leave `header` and `parts` dangling.
    std::unique_ptr<const std::string> text;
    std::string_view header;
    std::vector<FramePart> parts;
};

ResultsFile readresults(const std::string& name, const ResultsKind& kind) {
    ResultsFile file{name, std::make_unique<const std::string>(readwholefile(name)), {}, {}};
    // Divide the text already stored in `file`, not a temporary copy, because the header and
    // records are kept as views of it.
    const ResultsRecords divided = dividerecords(*file.text, name, kind.layout, kind.separator);
    if (divided.header.empty())
        throw InputOutputError(name, "is empty, but a results file begins with its header");
    // Joining a cut frame would put it amid the whole run's frames.
    if (divided.cut)
        throw InputOutputError(name,
                               divided.cutframe() + ": the run that wrote it was killed while writing it");
    file.header = divided.header;
    // Peak rows of frames 4, 4, 7 give two parts, while 4, 7, 4 give three; the return to 4 is
    // then refused by the direction check in mergeresults. Blocks are not grouped, so a repeated
    // block stays a part of its own.
    for (const FrameRecord& record : divided.records) {
        // A frame's rows stand together: one part per frame.
        if (kind.layout == ResultsLayout::blocks || file.parts.empty() ||
            file.parts.back().frame != record.frame)
            file.parts.push_back({record.frame, {}});
        extendpiece(file.parts.back().bytes, record.bytes);
    }
    return file;
}

// The line (from 1) at which two texts first differ.
int firstdifference(std::string_view a, std::string_view b) {
    // The four-iterator form stops at the end of the shorter text, so headers of unequal length
    // are compared without reading past either. For "a\nb" and "a\nc" the mismatch is at offset 2,
    // one line end precedes it, and the result is 2.
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return 1 + static_cast<int>(std::count(a.begin(), mismatch.first, '\n'));
}

} // namespace

MergedResults mergeresults(const std::string& outbase, const std::vector<std::string>& pieces,
                           const MergeProgress& progress) {
    if (pieces.empty()) throw InputOutputError(outbase, "no pieces to join");
    // Each base's place on disk, once: the pieces are told apart by a look-up, not by comparing
    // every pair.
    std::error_code error;
    // weakly_canonical accepts a path that does not exist yet, as the output's may not, and
    // removes detours: with `runs` a plain folder, `runs/../p1` and `p1` are the same place. The
    // error code selects the overload that does not throw filesystem_error.
    const auto where = [&](const std::string& base) {
        return fs::weakly_canonical(fs::path(base + kinds[0].suffix), error).string();
    };
    std::unordered_map<std::string, std::size_t> places;
    const std::string out = where(outbase);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string place = where(pieces[i]);
        if (place == out)
            throw InputOutputError(outbase,
                                   "is one of the pieces; give the joined results a base name of their own");
        // emplace leaves an existing entry alone and returns false in `second`, which is how a
        // repeated place shows.
        if (!places.emplace(place, i).second) throw InputOutputError(pieces[i], "is given twice as a piece");
    }

    // Every piece of one run, and finished: its run file is the first piece's, and no run holds its lock.
    std::optional<RunIdentity> run;
    // The lock is tested before the run file is read, so a piece still being written is reported
    // as such and not as one with a missing run file.
    for (const std::string& piece : pieces) {
        const std::string lock = piece + ".lock";
        // Zero means that nobody holds the lock. A positive value is a process number fit for the
        // message; a negative one still refuses the piece, but without naming a process.
        if (const long pid = ResultsLock::holder(lock); pid != 0)
            throw InputOutputError(lock,
                                   "the run writing this piece" +
                                       (pid > 0 ? ", process " + std::to_string(pid) + "," : std::string()) +
                                       " has not ended; join the pieces once it has");
        const std::string file = piece + runsuffix;
        // An existence check that fails with an error also returns false, so it is reported as a
        // missing file.
        if (!fs::exists(file, error))
            throw InputOutputError(file,
                                   "is missing: the piece was written by an older velmora, which does not "
                                   "record the run a piece belongs to, so that it cannot be joined; run "
                                   "the piece again with this velmora");
        const RunIdentity identity = readrunidentity(file);
        if (!run) {
            run = identity;
        } else if (!(identity == *run)) {
            // Settings are compared first: a piece that differs in both settings and peak list is
            // reported for its settings.
            throw InputOutputError(
                file, std::string("the piece is of another run than ") + pieces.front() + ": its " +
                          (identity.settings != run->settings
                               ? "settings (after resolving: ranges, steps, options) differ"
                               : "peak list differs") +
                          "; only pieces of one run can be joined");
        }
    }

    // Every file of every piece, read and divided before anything is written.
    struct Joined {
        const ResultsKind* kind;
        // Holds one file per piece, in the order of the `pieces` argument, so index i means the
        // same piece in each kind. The refusal of partly present kinds below keeps this true.
        std::vector<ResultsFile> pieces;
    };
    std::vector<Joined> joined;
    std::size_t done = 0;
    // Counts optional files too, and a kind that no piece has is added to `done` in one step. With
    // three pieces and no frames table, the share goes from 6/12 to 10/12 at the first peaks file.
    const std::size_t reads = pieces.size() * std::size(kinds);
    for (const ResultsKind& kind : kinds) {
        std::vector<std::string> present, missing;
        // The conditional yields a reference to one of the two vectors, so the name is appended to
        // whichever was chosen.
        for (const std::string& piece : pieces)
            (kind.needed || fs::exists(piece + kind.suffix, error) ? present : missing)
                .push_back(piece + kind.suffix);
        if (present.empty()) {
            done += pieces.size();
            continue;
        }
        // Here some pieces have the file and others lack it; joining them would leave frames out
        // of this table that the other files hold.
        if (!missing.empty())
            throw InputOutputError(missing.front(),
                                   "is missing, but " + present.front() +
                                       " is there; every piece must hold the same results files");
        Joined files{&kind, {}};
        for (const std::string& name : present) {
            files.pieces.push_back(readresults(name, kind));
            if (progress) progress(static_cast<double>(++done) / static_cast<double>(reads));
        }
        const ResultsFile& first = files.pieces.front();
        for (const ResultsFile& file : files.pieces)
            if (file.header != first.header)
                throw InputOutputError(file.name,
                                       "its header differs from that of " + first.name + " at line " +
                                           std::to_string(firstdifference(file.header, first.header)) +
                                           "; the pieces are not of one run");
        joined.push_back(std::move(files));
    }

    // Each frame whole across the files of its piece.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Texts of a kind that the pieces lack keep their initial state.
        ResultsTexts texts;
        for (const Joined& files : joined) {
            const ResultsFile& file = files.pieces[i];
            const std::string_view text = *file.text;
            const std::string_view suffix = files.kind->suffix;
            // Match by suffix, not by position in `joined`, since absent kinds are skipped there:
            // without a frames table, the peaks files stand at index 2.
            if (suffix == kinds[0].suffix) texts.mainname = file.name, texts.main = text;
            if (suffix == kinds[1].suffix) texts.indexname = file.name, texts.index = text;
            if (suffix == kinds[2].suffix) texts.framesname = file.name, texts.frames = text;
            if (suffix == kinds[3].suffix) texts.peaksname = file.name, texts.peaks = text;
        }
        const std::vector<FrameFault> faults = framefaults(texts);
        if (!faults.empty())
            throw InputOutputError(pieces[i],
                                   faults.front().reason +
                                       ": the run that wrote the piece was killed between its files, "
                                       "or they were changed since; run the piece again");
    }

    // The direction of the frames: from any piece that holds two, else from the order of the pieces.
    int direction = 0;
    std::string decidedby;
    for (const Joined& files : joined)
        for (const ResultsFile& file : files.pieces) {
            int own = 0;
            for (std::size_t i = 1; i < file.parts.size(); ++i) {
                // Equal neighbours count as a downward step, so a repeated frame breaks an upward
                // file here; in a downward file it is left to the owner check below.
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
        // Reached when no file has two parts. First frames 9 then 5 give downward, 5 then 9
        // upward; a single entry or two equal ones fall back to upward.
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
        // Ownership is tracked anew for each kind, because the same frame properly appears in
        // several files of its piece.
        std::map<int, const ResultsFile*> owner;
        std::vector<const FramePart*> parts;
        for (const ResultsFile& file : files.pieces)
            for (const FramePart& part : file.parts) {
                // When the frame is already known, `where` points to the earlier entry, which
                // tells a repeat within one file from an overlap of two pieces.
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
        // Frame numbers are unique by now, so the order is fully determined and an unstable sort
        // suffices.
        std::sort(parts.begin(), parts.end(), [direction](const FramePart* a, const FramePart* b) {
            return direction > 0 ? a->frame < b->frame : a->frame > b->frame;
        });
        orders.push_back(std::move(parts));
    }

    // Every check passed: the files, all opened before any is cut, under the lock of the joined results,
    // written straight from the pieces' texts, parts that follow each other in one text in one write.
    const ResultsLock lock(outbase + ".lock");
    // files[i] belongs to joined[i], and the run file comes last; the writing below relies on
    // both.
    std::vector<std::unique_ptr<RecordFile>> files;
    try {
        for (const Joined& kind : joined)
            files.push_back(
                std::make_unique<RecordFile>(outbase + kind.kind->suffix, RecordFile::Mode::open));
        files.push_back(std::make_unique<RecordFile>(outbase + runsuffix, RecordFile::Mode::open));
    } catch (...) {
        for (const auto& file : files) file->discard();
        throw;
    }
    // Truncation waits until all the files are open, so a failed open leaves earlier results
    // uncut.
    for (const auto& file : files) file->truncate(0);
    MergedResults merged;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        RecordFile& file = *files[i];
        // Adjacent views are recognised by address. For pieces holding frames 1, 3 and 2, 4, the
        // header and frame 1 go out together, then 2, 3 and 4 separately; with 1, 2 and 3, 4 there
        // are two writes.
        std::string_view pending = joined[i].pieces.front().header;
        for (const FramePart* part : orders[i]) {
            if (pending.data() + pending.size() == part->bytes.data()) {
                extendpiece(pending, part->bytes);
                continue;
            }
            file.write(pending);
            pending = part->bytes;
        }
        file.write(pending);
        file.close();
        merged.files.push_back(outbase + joined[i].kind->suffix);
    }
    // Written after the results files have been closed. It carries the identity shared by the
    // pieces, and its name is not added to `merged.files`.
    files.back()->write(runidentitytext(*run));
    files.back()->close();
    merged.frames = allframes.size();
    return merged;
}

} // namespace velmora
