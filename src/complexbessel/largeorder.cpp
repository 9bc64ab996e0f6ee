// Placeholder definitions until the large-order sequences land.
#include "complexbessel/complexbessel_internal.hpp"

namespace velmora::complexbessel {

void cbuni(cplx, dp, int, int, cplx*, int& nz, int, int& nlast, dp, dp, dp, dp) {
    nz = -2;
    nlast = 0;
}
void cuni1(cplx, dp, int, int, cplx*, int& nz, int& nlast, dp, dp, dp, dp) {
    nz = -2;
    nlast = 0;
}
void cuni2(cplx, dp, int, int, cplx*, int& nz, int& nlast, dp, dp, dp, dp) {
    nz = -2;
    nlast = 0;
}
void cbunk(cplx, dp, int, int, int, cplx*, int& nz, dp, dp, dp) { nz = -2; }
void cunk1(cplx, dp, int, int, int, cplx*, int& nz, dp, dp, dp) { nz = -2; }
void cunk2(cplx, dp, int, int, int, cplx*, int& nz, dp, dp, dp) { nz = -2; }

} // namespace velmora::complexbessel
