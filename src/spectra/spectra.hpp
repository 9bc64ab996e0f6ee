// Spectra as recorded: frames of intensity against vacuum wavelength, and their readers.
//
// Three formats, told apart by what the path is:
// - A folder: one file per frame, each two columns (wavelength, intensity) in the text format below;
//   the frame number is the last run of digits in the file's name ("frame_0012.txt" is frame 12).
//   Hidden files (names starting with ".") are not read; two files of one frame are refused.
// - An HDF5 file (recognised by its signature): the datasets /wavelength (pixels), /intensity
//   (frames x pixels, or pixels for a single frame) and optionally /frame (one number per frame),
//   of any integer or floating-point type; the three names can be replaced.
// - Any other file: a text matrix, the first column the wavelength and each further column one
//   frame. Cells are separated by tabs, by commas (blanks around them allowed) or by runs of
//   blanks, decided line by line (a tab first, then a comma); lines holding only blanks and lines
//   starting with "#" are skipped; line ends LF, CR LF or CR. An optional header row, the first
//   row, whose first cell is text, gives the frame numbers in its other cells; without it the frames
//   are numbered 1, 2, ... in column order. Numbers are decimal ("NaN" and "Infinity" in any case).
//
// In every format the wavelengths are positive, finite and strictly increasing or strictly
// decreasing (pixels need not be evenly spaced), an intensity is finite or NaN (a NaN pixel is left
// out of that frame's analysis), and frame numbers are whole numbers from 1, each at most once.
// Frames are kept in increasing frame number. Every refusal throws InputOutputError naming the file,
// the line or dataset, and the column or pixel.
#pragma once

#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// The frames of one source. Frames sharing a wavelength axis (those of a text matrix or an HDF5
// file, the files of a folder that list the same wavelengths) share one entry of `axes`.
struct Spectra {
    std::string source; // the file or folder named in messages
    std::vector<std::vector<wp>> axes;
    struct Frame {
        int number = 0;
        std::size_t axis = 0;      // its wavelengths: axes[axis]
        std::vector<wp> intensity; // one value per wavelength of its axis
    };
    std::vector<Frame> frames; // by increasing frame number

    std::span<const wp> wavelength(const Frame& frame) const { return axes[frame.axis]; }
};

// The dataset names of an HDF5 file of spectra; an empty `frame` means frames 1, 2, ... even when
// the file holds a dataset of that name.
struct SpectraNames {
    std::string wavelength = "/wavelength";
    std::string intensity = "/intensity";
    std::string frame = "/frame";
};

// Reads the spectra at `path` in the format it has (above).
Spectra readspectra(const std::string& path, const SpectraNames& names = {});

// A file of a folder of spectra and the frame its name gives.
struct FrameFile {
    std::string path;
    int frame = 0;
};

// The files of the folder that the folder format reads, in the order of their names, each with its
// frame number; refusals as readspectra's for the folder (a file whose name holds no digits).
std::vector<FrameFile> framefiles(const std::string& folder);

// Reads only the files `files` (paths as framefiles gives them) of the folder, as readspectra reads
// the whole folder: for a live run, which reads each frame's file once it is complete.
Spectra readframefiles(const std::string& folder, const std::vector<std::string>& files);

} // namespace velmora
