// velmora-calc: the program's numerical building blocks as line-by-line filters, for checking
// values by hand or against other programs. The first argument names the subcommand; help, usage
// and version text and every line on standard error end with LF, the filters' answers with CR LF.
#include "calc/besselcommands.hpp"
#include "calc/resonancecommands.hpp"
#include "commandline/commandline.hpp"
#include "core/errors.hpp"
#include "core/version.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// One row of the table that drives the plain filters: it registers the subcommand, supplies its
// help and names the function to run.
struct Subcommand {
    const char* name;
    const char* description;
    // Takes input, output and error streams, in that order, and returns the exit status of the
    // program.
    int (*run)(std::istream&, std::ostream&, std::ostream&);
    // A std::string rather than a char pointer, because some of the texts are joined from pieces
    // at start-up.
    std::string fields; // the help's account of the input fields and the output columns
};

// The error flag of the three Bessel commands: `reduced` says where the accuracy is reduced, `beyond`
// from where nothing is computed.
std::string ierrfield(const std::string& reduced, const std::string& beyond) {
    // The arguments land in front of the fixed words: with "|z| above 1024" as reduced, the text
    // reads "3 |z| above 1024: reduced accuracy;". Neither should end in punctuation.
    return "  ierr       0 normal; 1 input error (a NaN or infinite input among them);\n"
           "             2 overflow; 3 " +
           reduced + ": reduced accuracy;\n             4 " + beyond +
           ": not computed; 5 an internal test failed\n";
}
// Must stay above filters: both are initialised at run time, in the order they are defined, and
// the table copies this text into its entries.
const std::string besselmembers =
    "  re im      each member's real and imaginary part, 17 significant digits;\n"
    "             members not computed (ierr 1 or 4) print as 0\n";

// The order here is also the order of registration, and main finds the function to run by the same
// index. The modes command is kept out because its function takes the media options as a fourth
// argument.
const Subcommand filters[] = {
    {"besselj", "J(fnu, z) .. J(fnu+n-1, z); input lines \"re_z im_z fnu kode n\"", velmora::calc::besselj,
     "Input line: re_z im_z fnu kode n\n"
     "  re_z im_z  the complex argument z = re_z + i im_z\n"
     "  fnu        the order of the first member, 0 or more\n"
     "  kode       1: J(fnu+k, z); 2: the scaled J(fnu+k, z) exp(-|Im z|)\n"
     "  n          the number of members, orders fnu .. fnu+n-1, 1 or more\n"
     "Output line: nz ierr, then re im of each member\n"
     "  nz         the number of members set to zero by underflow\n" +
         ierrfield("|z| or the highest order above 32768", "either above about 1.07e9") + besselmembers +
         "Example: echo \"1.5 -0.5 0.5 1 2\" | velmora-calc besselj"},
    {"hankel", "H(m)(fnu, z) .. H(m)(fnu+n-1, z); input lines \"re_z im_z fnu kode m n\"",
     velmora::calc::hankel,
     "Input line: re_z im_z fnu kode m n\n"
     "  re_z im_z  the complex argument z = re_z + i im_z, not 0\n"
     "  fnu        the order of the first member, 0 or more\n"
     "  kode       1: H(m)(fnu+k, z); 2: the scaled H(1) exp(-iz) or H(2) exp(iz)\n"
     "  m          the kind of Hankel function, 1 or 2\n"
     "  n          the number of members, orders fnu .. fnu+n-1, 1 or more\n"
     "Output line: nz ierr, then re im of each member\n"
     "  nz         the number of members set to zero by underflow\n" +
         ierrfield("|z| or the highest order above 32768", "either above about 1.07e9") + besselmembers +
         "Example: echo \"1.5 -0.5 0.5 1 1 2\" | velmora-calc hankel"},
    {"airy", "Ai(z) (id 0) or Ai'(z) (id 1); input lines \"re_z im_z id kode\"", velmora::calc::airy,
     "Input line: re_z im_z id kode\n"
     "  re_z im_z  the complex argument z = re_z + i im_z\n"
     "  id         0: Ai(z); 1: its derivative Ai'(z)\n"
     "  kode       1: the function; 2: the scaled function times exp(zeta),\n"
     "             zeta = (2/3) z^(3/2)\n"
     "Output line: nz ierr re im\n"
     "  nz         1 when the value is set to zero by underflow, else 0\n" +
         ierrfield("|z| above 1024", "|z| above about 1.05e6") +
         "  re im      the value's real and imaginary part, 17 significant digits\n"
         "Example: echo \"1 0 0 1\" | velmora-calc airy"},
    {"mieres", "The resonance position of a mode; input lines \"n l m t\"", velmora::calc::mierescommand,
     "Input line: n l m t\n"
     "  n      the mode number, 2 or more\n"
     "  l      the mode order, 1..100: the l-th resonance of n in size parameter\n"
     "  m      the sphere's RI relative to the medium, above 1\n"
     "  t      the polarization: 0 TE, anything else TM\n"
     "Output line: re im steps\n"
     "  re     the resonance size parameter x = 2 pi a n_medium / lambda (no unit)\n"
     "         of a sphere of radius a, 17 significant digits\n"
     "  im     minus half the full linewidth in size parameter; <1e-12 where it\n"
     "         lies below what double precision resolves\n"
     "  steps  the number of Newton steps of the refinement\n"
     "A mode that does not exist (a relative RI of 1 or less, a mode number below\n"
     "2, an order that is not confined) gives nan nan.\n"
     "Example: echo \"100 1 1.33 0\" | velmora-calc mieres"},
};

// Help for both input layouts of modes: with --sphere the two RI fields disappear from the line,
// since the options give the indices instead.
const char* const modesfields =
    "Input line: radius relri medri lambdamin lambdamax [lmax], or with --sphere\n"
    "            radius lambdamin lambdamax [lmax]\n"
    "  radius               the sphere's radius, in a length unit of your choice\n"
    "  relri                the sphere's RI relative to the medium (without --sphere)\n"
    "  medri                the medium's RI (without --sphere)\n"
    "  lambdamin lambdamax  the window of vacuum wavelengths, in the radius's unit\n"
    "  lmax                 the highest mode order listed, 1..100 (default 3)\n"
    "Output: a heading line, then one tab-separated line per resonance, sorted by\n"
    "wavelength:\n"
    "  n l pol     the mode number, the mode order and the polarization, TE or TM\n"
    "  wavelength  the vacuum wavelength of the resonance, in the radius's unit\n"
    "  linewidth   its full width in wavelength; <... an upper bound where the\n"
    "              width lies below what double precision resolves\n"
    "  Q           wavelength / linewidth; >... a lower bound then\n"
    "With --sphere every wavelength is solved with the media's dispersion: the\n"
    "wavelengths an experiment sees. Modes that do not exist are left out, and with\n"
    "--peak-model scattering modes without a peak of their own; the wavelength is then\n"
    "that of the maximum of the mode's own scattering coefficient.\n"
    "Example: echo \"5000 1.333 1.0 600 610 2\" | velmora-calc modes";

using velmora::commandline::usage;

// Numbers separated by commas, each finite; nullopt for anything else.
std::optional<std::vector<double>> numbers(const std::string& text) {
    std::vector<double> values;
    std::size_t start = 0;
    for (;;) {
        // Without a further comma find returns npos, the largest size_t, and min turns it into the
        // end of the text. For "1.5,0.01" end is 3 and then 8.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string field = text.substr(start, end - start);
        char* stop = nullptr;
        // Cleared for each field, so that the ERANGE test below sees only this conversion.
        errno = 0;
        const double value = std::strtod(field.c_str(), &stop);
        // The empty field needs its own test, since strtod stops at its terminator without
        // converting anything and *stop alone would look like success. This refuses "1,,2", a
        // trailing comma and an empty text; "nan" and "inf" convert but fail isfinite.
        if (field.empty() || *stop != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
        values.push_back(value);
        // Reaching the end of the text is the only successful way out. After a trailing comma the
        // loop runs once more and meets an empty field.
        if (end == text.size()) return values;
        start = end + 1;
    }
}

} // namespace

// Registers the subcommands, parses the command line, reports leftover arguments, and only then
// hands the standard streams to the chosen command. The media options of modes are checked before
// any input is read, so a wrong option produces no partial output.
int main(int argc, char** argv) {
    CLI::App app("velmora-calc evaluates velmora's complex Bessel functions and resonance positions, one\n"
                 "input line of standard input at a time, with one answer line (or listing) per line.",
                 "velmora-calc");
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version", std::string("velmora-calc ") + velmora::velmoraversion,
                         "Show the version and exit");
    // Zero subcommands are accepted by the parser so that the last line of main can answer that
    // case with a list of the names.
    app.require_subcommand(0, 1);
    // Unknown arguments are collected instead of raising a parser error; the checks after parsing
    // turn them into messages in the program's own wording.
    app.allow_extras();
    app.footer(
        "Blank input lines are skipped; a line that cannot be answered gets the answer \"error\", its\n"
        "reason goes to standard error, and the next line is answered. Exit status: 0, or 2 when a\n"
        "line was not answered or the command line is wrong.");

    // Holds the filters first, at the same indices as in the table, and modes last. The dispatch
    // loop relies on that order.
    std::vector<CLI::App*> commands;
    for (const Subcommand& filter : filters) {
        commands.push_back(app.add_subcommand(filter.name, filter.description));
        commands.back()->footer(filter.fields);
    }

    // The options are bound as text and converted after parsing, so that a bad number can be
    // quoted in the message. An empty string stands for an option not given.
    std::string medium, sphere, lambda0, peakmodel;
    CLI::App* modes =
        app.add_subcommand("modes", "Every resonance of a sphere in a wavelength window; input lines\n"
                                    "\"radius relri medri lambdamin lambdamax [lmax]\", or with\n"
                                    "--sphere \"radius lambdamin lambdamax [lmax]\"");
    // One or two numbers: M0 alone is a constant RI, and M0,M1 adds a term linear in wavenumber,
    // which needs --lambda0 as well.
    modes
        ->add_option("--sphere", sphere,
                     "The sphere's absolute RI m0 + m1*(v - 1/lambda0), v the vacuum\n"
                     "wavenumber 1/wavelength (lambda0 0: v0 = 0)")
        ->type_name("M0[,M1]");
    // Takes any number of coefficients, lowest power first; "1.32,3000" means 1.32 + 3000 v.
    modes
        ->add_option("--medium", medium,
                     "The medium's RI c0 + c1*v + c2*v^2 + ..., v the vacuum wavenumber\n"
                     "(default 1); with --sphere")
        ->type_name("C0[,C1,...]");
    // A reference wavelength of 0 is a valid value with a meaning of its own, v0 = 0, so it must
    // not be treated as an option left out.
    modes
        ->add_option("--lambda0", lambda0,
                     "The vacuum reference wavelength of the sphere's RI; needed with M1")
        ->type_name("L");
    // The one option of modes that is accepted with or without --sphere.
    modes
        ->add_option("--peak-model", peakmodel,
                     "Where the peaks are listed: \"pole\", at the resonance positions (emission,\n"
                     "the default), or \"scattering\", at the maxima of the modes' own scattering\n"
                     "coefficients (elastic scattering)")
        ->type_name("MODEL");
    modes->footer(modesfields);
    commands.push_back(modes);
    // Set on every subcommand, modes included, which is why modes has to be in the list by now.
    // Leftovers then stay with the command they follow.
    for (CLI::App* command : commands) command->allow_extras();

    // A status means that the run ends here with it; no value means that parsing succeeded and
    // main goes on.
    if (const std::optional<int> status = velmora::commandline::parse(app, argc, argv, "velmora-calc"))
        return *status;
    // Holds what was left at the top level, outside any subcommand. It is tested first, so a
    // mistyped subcommand is named here before the "no subcommand given" message can apply.
    if (!app.remaining().empty()) {
        const std::string first = app.remaining().front();
        // Only the first leftover is reported. "--foo" is called an option and "foo" a subcommand;
        // a lone "-" has length 1 and counts as a subcommand too.
        return usage("velmora-calc",
                     (first.size() > 1 && first[0] == '-' ? "unknown option " : "unknown subcommand ") +
                         first);
    }
    // The filters take their data from standard input, so a value typed after the subcommand is an
    // error and not an input line. The message carries the subcommand's name.
    for (CLI::App* command : commands)
        if (!command->remaining().empty()) {
            const std::string first = command->remaining().front();
            return usage("velmora-calc " + command->get_name(),
                         (first.size() > 1 && first[0] == '-' ? "unknown option " : "unexpected argument ") +
                             first);
        }

    // Must come before the first use of the standard streams. From here on C stdio and the C++
    // streams have separate buffers, so output through printf could appear out of order with
    // std::cout.
    std::ios::sync_with_stdio(false);
    try {
        // The bound is the size of filters, not of commands: commands has one more entry, modes,
        // for which there is no row in the table.
        for (std::size_t i = 0; i < std::size(filters); ++i)
            if (commands[i]->parsed()) return filters[i].run(std::cin, std::cout, std::cerr);
        if (modes->parsed()) {
            const std::string command = "velmora-calc modes";
            // Starts from the defaults of ModesMedia; each option given overwrites its own member,
            // and the others keep their values.
            velmora::calc::ModesMedia media;
            if (!sphere.empty()) {
                const auto values = numbers(sphere);
                // Only the upper count is tested here, since numbers returns at least one value
                // whenever it succeeds.
                if (!values || values->size() > 2)
                    return usage(command, "--sphere is \"" + sphere +
                                              "\", but it must be M0 or M0,M1, finite numbers");
                media.sphere = *values;
            }
            if (!medium.empty()) {
                const auto values = numbers(medium);
                if (!values)
                    return usage(command,
                                 "--medium is \"" + medium + "\", but it must be finite numbers C0,C1,...");
                media.medium = *values;
            }
            if (!lambda0.empty()) {
                const auto values = numbers(lambda0);
                // A list such as "500,600" parses as two numbers and is refused by the size test;
                // a negative wavelength is refused, but 0 passes.
                if (!values || values->size() != 1 || (*values)[0] < 0)
                    return usage(command,
                                 "--lambda0 is \"" + lambda0 + "\", but it must be a number, 0 or positive");
                media.lambda0 = (*values)[0];
            }
            // Refused instead of ignored: without --sphere the indices come from the input lines,
            // and an ignored option would leave the user with results for other media than those
            // asked for. When both options are given, the message names --medium.
            if (media.sphere.empty() && (!medium.empty() || !lambda0.empty()))
                return usage(command,
                             std::string(!medium.empty() ? "--medium" : "--lambda0") +
                                 " goes with --sphere; without it the input lines give the relative RI "
                                 "and the medium RI");
            if (!peakmodel.empty()) {
                // An unknown name gives no value, and the default model is not used in its place.
                const std::optional<velmora::PeakModel> model = velmora::peakmodelnamed(peakmodel);
                if (!model)
                    return usage(command,
                                 "--peak-model is \"" + peakmodel + "\", but it must be pole or scattering");
                media.peaks = *model;
            }
            // Tests the option's text and not its value, so that --lambda0 0 satisfies it. With M0
            // alone the reference wavelength has no effect on m0 + m1 (v - v0), hence the size
            // test.
            if (media.sphere.size() == 2 && lambda0.empty())
                return usage(command, "--sphere with a dispersion term M1 needs --lambda0");
            return velmora::calc::modescommand(std::cin, std::cout, std::cerr, media);
        }
    } catch (...) {
        // Answers already produced may still sit in the buffer; flushing first writes them out
        // before the failure is reported on standard error.
        std::cout.flush();
        return velmora::reportfailure("velmora-calc", std::cerr);
    }
    // Reached only when the command line was otherwise valid but named no subcommand. The list of
    // names is written out by hand and must be extended along with filters.
    return usage("velmora-calc", "no subcommand given; use one of: besselj hankel airy mieres modes");
}
