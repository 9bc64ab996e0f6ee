// Placeholder definitions until the Airy functions land.
#include "complexbessel/complexbessel_internal.hpp"

namespace velmora::complexbessel {

void cairy(cplx, int, int, cplx&, int& nz, int& ierr) {
    nz = 0;
    ierr = 5;
}
void cacai(cplx, dp, int, int, int, cplx*, int& nz, dp, dp, dp, dp) { nz = -2; }

} // namespace velmora::complexbessel
