// The run parameters: reading "parameters.in" and "advanced.in", reconciling the settings, and
// the checks that reject settings the run cannot work with. Also the medium RI polynomial `ris`.
#pragma once

#include "working_precision/working_precision.hpp"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// Every setting of a run as read from the parameter files and made consistent. Names are stored
// without their trailing blanks.
struct RunParameters {
    std::string peaklistname;               // peak-list file, at most 100 characters
    std::string outputname;                 // main results file: base name + ".txt", cut to 100 characters
    std::string altoutputname;              // base name + "-IndexAndRadius.txt", cut to 115 characters
    int sframe = 0, fframe = 0, iframe = 0; // first frame, final frame (-1: the last one), step
    wp minrad = 0, maxrad = 0, irad = 0;    // radius range and step
    wp minri = 0, maxri = 0, iri = 0;       // sphere RI range and step (absolute as read)
    wp mindis = 0, maxdis = 0, idis = 0;    // range and step of the dispersion term m1
    wp lambda0 = 0;                         // reference wavelength as read
    wp v0 = 0;                              // reference wavenumber; negative: each frame's mean
    int minl = 0, maxl = 0;                 // range of mode orders
    int k = 0;                              // degree of the sphere's RI function
    int ks = 0;                             // degree of the medium RI polynomial
    std::vector<wp> medri;                  // medium RI coefficients, indices 0..ks
    int fred = 0;                           // 1: reduced search
    wp rifact = 0, radfact = 0;             // relative half-widths of the narrowed ranges
    int fcau = 0;                           // 1: Cauchy form of the RI function
    int jsw = 0;                            // 0 build, 1 build and store, 2 load the mode table
    wp jswmin = 0, jswmax = 0;              // medium-scale wavenumber range of the stored table
    int fknown = 0;                         // 1: the peak list carries the assignments
    int grdsearch = 0;                      // 1: simple grid search without fit
    int adv = 0;                            // 1: "advanced.in" was read

    // The line of its file that each setting was read from, for the messages of the checks.
    std::map<std::string, int> valueline;
};

// Medium RI at wavenumber v: the sum of medri(j) * v^j for j = 0..ks, in increasing j, with the
// powers formed by repeated multiplication (v^0 = 1, also for v = 0).
wp ris(const std::vector<wp>& medri, int ks, wp v);

// Reads "parameters.in" and, when its adv is 1, "advanced.in" from the working directory;
// derives the results-file names, v0 and the wavenumber range of the stored table; applies the
// consistency rules (Cauchy form, no dispersion term for k = 0, k at most 3, simple grid
// search), writing one CR LF line to `notices` for each override that is announced.
// Read errors throw InputOutputError; a medri that cannot be allocated throws std::bad_alloc.
void readinput(RunParameters& run, std::ostream& notices);

// Rejects settings the run cannot work with, by an InputOutputError naming the file, the line,
// the setting and its value: negative k or ks; mode orders outside 1..100 or minl > maxl; jsw
// outside 0..2; fknown other than 0 or 1; iframe 0; sframe below 1; a search step that is not
// positive; a range whose maximum is below its minimum; a range limit, step, lambda0 or medium
// coefficient that is not finite.
void validateparameters(const RunParameters& run);

} // namespace velmora
