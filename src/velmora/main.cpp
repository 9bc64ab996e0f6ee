// velmora: mode assignment and fit of the resonance spectra of a single spherical particle. Takes
// no arguments; reads "parameters.in" in the working directory.
#include "run/driver.hpp"
#include "run/signals.hpp"

#include <iostream>

int main() {
    velmora::catchinterrupts();
    return velmora::runvelmora(std::cout, std::cerr);
}
