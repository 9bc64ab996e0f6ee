// Placeholder definitions until the uniform asymptotic expansions land.
#include "complexbessel/complexbessel_internal.hpp"

namespace velmora::complexbessel {

void cunik(cplx, dp, int, int, dp, int& init, cplx& phi, cplx& zeta1, cplx& zeta2, cplx& total, cplx*) {
    init = 0;
    phi = zeta1 = zeta2 = total = cplx(0.0, 0.0);
}
void cunhj(cplx, dp, int, dp, cplx& phi, cplx& arg, cplx& zeta1, cplx& zeta2, cplx& asum, cplx& bsum) {
    phi = arg = zeta1 = zeta2 = asum = bsum = cplx(0.0, 0.0);
}
void cuoik(cplx, dp, int, int, int, cplx*, int& nuf, dp, dp, dp) { nuf = 0; }

} // namespace velmora::complexbessel
