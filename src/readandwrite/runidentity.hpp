// What identifies the run that wrote a results set, in the run file BASE-run.info beside its results
// files, so that the pieces of one run (each over a part of the frames, with a base name of its own)
// can be told from those of another before they are joined.
//
// A run is identified by two digests (SHA-256): of every setting after resolving, and of the peak
// list's values. The settings are taken as the keyword file would hold them (the text of
// keywordtext without its comments), so that every setting the file format has is covered,
// whatever the format they were read from; left out are what differs between the pieces of one
// run: the frame selection, the file names (the results' base name, the peak list's and the stored
// table's, whose contents the digests and the table's own proof cover), and whether the table is
// stored or loaded (the same table either way). Every "auto" step counts as the value it resolved to.
//
// The file: LF lines "key value",
//   velmora results
//   format 1                          the layout of this file
//   program 0.2.0                     the velmora that wrote it (recorded only, never compared)
//   settings sha256 <64 hex digits>
//   peak_list sha256 <64 hex digits>
#pragma once

#include "core/inputs.hpp"

#include <string>

namespace velmora {

struct RunIdentity {
    std::string program;
    std::string settings, peaklist; // lower-case hexadecimal SHA-256
    bool operator==(const RunIdentity& other) const {
        return settings == other.settings && peaklist == other.peaklist;
    }
};

// The identity of a run from its settings as resolved (the frame selection applied, "auto" steps
// chosen) and its peak list.
RunIdentity runidentity(const Settings& resolved, const PeakList& peaks);

// The run file's text, and the run file `filename` read back (a file that is not one throws
// InputOutputError naming the file and the line).
std::string runidentitytext(const RunIdentity& identity);
RunIdentity readrunidentity(const std::string& filename);

} // namespace velmora
