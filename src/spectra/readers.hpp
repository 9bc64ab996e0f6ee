// The pieces the readers of spectra share: the checks every format makes, and the HDF5 reader.
#pragma once

#include "spectra/spectra.hpp"

#include <functional>
#include <string>

namespace velmora::spectradetail {

// Refuses a wavelength axis that is not positive, finite and strictly monotone; `where(i)` names
// pixel i (0-based) in the message, as "line 7, column 1" or "dataset /wavelength, pixel 7".
void checkaxis(const std::string& file, const std::vector<wp>& axis,
               const std::function<std::string(std::size_t)>& where);

// Refuses an intensity that is infinite (NaN is a pixel left out).
void checkintensity(const std::string& file, wp value, const std::function<std::string()>& where);

// The frame number a cell or dataset gives: a whole number from 1 within the range of int;
// otherwise refused, `where` naming the cell.
int framenumber(const std::string& file, wp value, const std::string& where);

// Puts the frames into increasing frame number, refusing a frame number given twice; `where(i)`
// names where frame i (in the order read) came from.
void sortframes(Spectra& spectra, const std::function<std::string(std::size_t)>& where);

bool ishdf5(const std::string& path);
Spectra readhdf5spectra(const std::string& path, const SpectraNames& names);

} // namespace velmora::spectradetail
