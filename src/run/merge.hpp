// Joining the results of the pieces of one run (runs of the same configuration and peak list, each
// over a part of the frames, with --frames and a base name of its own) into the files the whole run
// writes, byte for byte.
//
// Every results file of a base name is a header followed by per-frame parts:
//   BASE.txt                  the header block, then one block per frame from its " Frame:" line;
//   BASE-IndexAndRadius.txt   the heading line, then one row per frame (first item the frame);
//   BASE-frames.csv           a header row, then one row per frame (first column `frame`);
//   BASE-peaks.csv            a header row, then one row per peak (first column `frame`).
// The first two are needed; a CSV table is joined when the pieces have it (all of them, or none).
// Beside them each piece holds its run file BASE-run.info (readandwrite/runidentity.hpp), which tells
// the run it belongs to.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct MergedResults {
    std::vector<std::string> files; // the files written
    std::size_t frames = 0;         // the frames found in them
};

// Told the share of the pieces read, from 0 to 1, after each piece.
using MergeProgress = std::function<void(double share)>;

// Joins the results of the bases `pieces` into those of `outbase`: each file's header once (the
// pieces' headers must agree byte for byte), then the frames of all pieces in the frame order of the
// whole run, upward, or downward when the pieces' frames run downward (a negative frame step); when
// no piece holds two frames, the order of the pieces given decides; and the run file of the pieces.
// Refuses, by an InputOutputError naming the file: a piece whose run file is missing (written by an
// older velmora, which did not record its run), or tells another run than the first piece's (other
// settings after resolving, or another peak list); a piece still being written (its lock held); a
// missing or unreadable file, a file that is not a results file, headers that differ, a frame whose
// records disagree across the piece's files (framefaults: a run killed between them), a frame in two
// pieces (or twice in one), pieces running in opposite directions, and an outbase that is one of the
// pieces. Nothing is written unless every piece is accepted; the outbase's files are then all opened
// before any is cut, under the lock of the outbase's results set. The time taken grows with the
// pieces' frames, not with the square of their number.
MergedResults mergeresults(const std::string& outbase, const std::vector<std::string>& pieces,
                           const MergeProgress& progress = {});

} // namespace velmora
