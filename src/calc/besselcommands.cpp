// velmora-calc besselj, hankel and airy: line-by-line front ends to cbesj, cbesh and cairy.
#include "calc/besselcommands.hpp"

#include "calc/filter.hpp"
#include "complexbessel/complexbessel.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::calc {

namespace {

using complexbessel::cplx;

// Selects the converter for a token and the vector its value goes to; reals and integers are
// numbered separately.
enum class Field { real, integer };

// Splits a line into exactly the given fields; on failure returns false with the reason.
bool parse(const std::string& line, const std::vector<Field>& kinds, std::vector<double>& reals,
           std::vector<long>& integers, std::string& reason) {
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;) tokens.push_back(w);
    // The count is checked first, so a line with a field too many or too few is refused before any
    // conversion.
    if (tokens.size() != kinds.size()) {
        reason =
            "expected " + std::to_string(kinds.size()) + " fields, found " + std::to_string(tokens.size());
        return false;
    }
    // The caller reuses both vectors from line to line; without clearing, the indices would point
    // at an earlier line's values.
    reals.clear();
    integers.clear();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const char* text = tokens[i].c_str();
        char* end = nullptr;
        // strtod and strtol set errno on a range error but do not reset it on success, so an old
        // ERANGE would condemn a good field.
        errno = 0;
        if (kinds[i] == Field::real) {
            const double v = std::strtod(text, &end);
            // The whole token must convert: "1.5x" stops at the x and is refused, and so is 1e999,
            // which overflows. "nan" and "inf" do pass, and reach the Bessel function as they are.
            if (end == text || *end != '\0' || errno == ERANGE) {
                reason = "field " + std::to_string(i + 1) + " is \"" + excerpt(tokens[i]) +
                         "\", but a real number is needed";
                return false;
            }
            reals.push_back(v);
        } else {
            const long v = std::strtol(text, &end, 10);
            // Base 10 is fixed, so "010" is 10. "1.0" stops at the point and is refused even
            // though its value is whole.
            if (end == text || *end != '\0' || errno == ERANGE) {
                reason = "field " + std::to_string(i + 1) + " is \"" + excerpt(tokens[i]) +
                         "\", but an integer is needed";
                return false;
            }
            integers.push_back(v);
        }
    }
    return true;
}

// 17 significant digits let a double be read back exactly. The longest finite result, such as
// -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string number(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The line loop of a Bessel subcommand: evaluate(reals, integers, result, reason) fills one result
// line or reports why the line cannot be evaluated.
template <class Evaluate>
int eachline(std::istream& in, std::ostream& out, std::ostream& err, const std::vector<Field>& kinds,
             const char* layout, Evaluate evaluate) {
    std::vector<double> reals;
    std::vector<long> integers;
    return answerlines(
        in, out, err, layout,
        [&](const std::string& line, std::string& result, std::string& reason, std::vector<std::string>&) {
            // The short circuit matters: evaluate indexes reals and integers without checks, which
            // holds only after parse has matched every field of kinds. Either function leaves its
            // reason for answerlines to print.
            if (!parse(line, kinds, reals, integers, reason) || !evaluate(reals, integers, result, reason))
                return false;
            result += "\r\n";
            return true;
        });
}

// Bounds the memory and output one line can ask for, so it has to run before the member vector is
// allocated. Only the upper limit is tested; zero and negative counts pass on to the driver.
bool membercount(long n, std::string& reason) {
    if (n > complexbessel::largestmembers) {
        reason = "n is " + std::to_string(n) + ", but at most " +
                 std::to_string(complexbessel::largestmembers) + " members are computed per line";
        return false;
    }
    return true;
}

// "nz ierr" and the members; members the driver did not write (ierr 1 or 4) print as 0.
std::string runline(int nz, int ierr, const std::vector<cplx>& cy) {
    // The member count printed is the size of cy, not nz: members that underflowed are still
    // listed, so the columns stay in place.
    std::ostringstream s;
    s << nz << ' ' << ierr;
    for (const cplx& v : cy) s << ' ' << number(v.real()) << ' ' << number(v.imag());
    return s.str();
}

// Saturates instead of wrapping where long is wider than int: 3000000000 becomes 2147483647, while
// a plain cast would commonly give -1294967296, a different argument altogether.
int toint(long v) {
    return v > 2147483647L ? 2147483647 : v < -2147483647L ? -2147483647 : static_cast<int>(v);
}

} // namespace

// The three reals arrive as r[0..2] and the integers kode, n as i[0..1], in the order kinds lists
// them. A nonzero ierr is still an answer: it is printed on the result line and does not make the
// line an error.
int besselj(std::istream& in, std::ostream& out, std::ostream& err) {
    const std::vector<Field> kinds = {Field::real, Field::real, Field::real, Field::integer, Field::integer};
    return eachline(in, out, err, kinds, "re_z im_z fnu kode n",
                    [](const std::vector<double>& r, const std::vector<long>& i, std::string& result,
                       std::string& reason) {
                        if (!membercount(i[1], reason)) return false;
                        // Sized for n members and zeroed beforehand, so that members left
                        // unwritten have a defined value. A count of 0 or less gives an empty
                        // vector, and the result line then ends after ierr.
                        std::vector<cplx> cy(i[1] > 0 ? i[1] : 0, cplx(0.0, 0.0));
                        int nz = 0, ierr = 0;
                        complexbessel::cbesj(cplx(r[0], r[1]), r[2], toint(i[0]), toint(i[1]), cy.data(), nz,
                                             ierr);
                        result = runline(nz, ierr, cy);
                        return true;
                    });
}

// Works as besselj does, but the kind m stands between kode and n, so the member count is i[2]
// here.
int hankel(std::istream& in, std::ostream& out, std::ostream& err) {
    const std::vector<Field> kinds = {Field::real,    Field::real,    Field::real,
                                      Field::integer, Field::integer, Field::integer};
    return eachline(in, out, err, kinds, "re_z im_z fnu kode m n",
                    [](const std::vector<double>& r, const std::vector<long>& i, std::string& result,
                       std::string& reason) {
                        if (!membercount(i[2], reason)) return false;
                        std::vector<cplx> cy(i[2] > 0 ? i[2] : 0, cplx(0.0, 0.0));
                        int nz = 0, ierr = 0;
                        complexbessel::cbesh(cplx(r[0], r[1]), r[2], toint(i[0]), toint(i[1]), toint(i[2]),
                                             cy.data(), nz, ierr);
                        result = runline(nz, ierr, cy);
                        return true;
                    });
}

// One value per line, so there is no count to limit and no reason to report beyond those of parse.
int airy(std::istream& in, std::ostream& out, std::ostream& err) {
    const std::vector<Field> kinds = {Field::real, Field::real, Field::integer, Field::integer};
    return eachline(
        in, out, err, kinds, "re_z im_z id kode",
        [](const std::vector<double>& r, const std::vector<long>& i, std::string& result, std::string&) {
            cplx ai(0.0, 0.0);
            int nz = 0, ierr = 0;
            complexbessel::cairy(cplx(r[0], r[1]), toint(i[0]), toint(i[1]), ai, nz, ierr);
            // The single value goes through runline as a list of one, which keeps the output
            // layout equal to that of the other two commands.
            result = runline(nz, ierr, {ai});
            return true;
        });
}

} // namespace velmora::calc
