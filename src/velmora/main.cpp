// velmora: mode assignment and fit of the resonance spectra of a single spherical particle. Takes
// no arguments; reads "parameters.in" in the working directory.
#include "run/driver.hpp"

#include <iostream>

#include <unistd.h>

int main() {
    velmora::RunOptions options;
    // A long table build shows its progress where a person watches.
    options.progress = isatty(STDERR_FILENO) == 1;
    return velmora::runconfiguration(options, std::cout, std::cerr);
}
