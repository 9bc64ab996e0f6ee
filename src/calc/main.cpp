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

struct Subcommand {
    const char* name;
    const char* description;
    int (*run)(std::istream&, std::ostream&, std::ostream&);
};

const Subcommand filters[] = {
    {"besselj", "J(fnu, z) .. J(fnu+n-1, z); input lines \"re_z im_z fnu kode n\"", velmora::calc::besselj},
    {"hankel", "H(m)(fnu, z) .. H(m)(fnu+n-1, z); input lines \"re_z im_z fnu kode m n\"",
     velmora::calc::hankel},
    {"airy", "Ai(z) (id 0) or Ai'(z) (id 1); input lines \"re_z im_z id kode\"", velmora::calc::airy},
    {"mieres", "The resonance position of a mode; input lines \"n l m t\"", velmora::calc::mierescommand},
};

using velmora::commandline::usage;

// Numbers separated by commas, each finite; nullopt for anything else.
std::optional<std::vector<double>> numbers(const std::string& text) {
    std::vector<double> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string field = text.substr(start, end - start);
        char* stop = nullptr;
        errno = 0;
        const double value = std::strtod(field.c_str(), &stop);
        if (field.empty() || *stop != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
        values.push_back(value);
        if (end == text.size()) return values;
        start = end + 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("velmora-calc evaluates velmora's complex Bessel functions and resonance positions, one\n"
                 "input line of standard input at a time, with one answer line (or listing) per line.",
                 "velmora-calc");
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version", std::string("velmora-calc ") + velmora::velmoraversion,
                         "Show the version and exit");
    app.require_subcommand(0, 1);
    app.allow_extras();
    app.footer(
        "Blank input lines are skipped; a line that cannot be answered gets the answer \"error\", its\n"
        "reason goes to standard error, and the next line is answered. Exit status: 0, or 2 when a\n"
        "line was not answered or the command line is wrong.");

    std::vector<CLI::App*> commands;
    for (const Subcommand& filter : filters) {
        commands.push_back(app.add_subcommand(filter.name, filter.description));
        commands.back()->footer("");
    }

    std::string medium, sphere, lambda0;
    CLI::App* modes =
        app.add_subcommand("modes", "Every resonance of a sphere in a wavelength window; input lines\n"
                                    "\"radius relri medri lambdamin lambdamax [lmax]\", or with\n"
                                    "--sphere \"radius lambdamin lambdamax [lmax]\"");
    modes
        ->add_option("--sphere", sphere,
                     "The sphere's absolute RI m0 + m1*(v - 1/lambda0), v the vacuum\n"
                     "wavenumber 1/wavelength (lambda0 0: v0 = 0)")
        ->type_name("M0[,M1]");
    modes
        ->add_option("--medium", medium,
                     "The medium's RI c0 + c1*v + c2*v^2 + ..., v the vacuum wavenumber\n"
                     "(default 1); with --sphere")
        ->type_name("C0[,C1,...]");
    modes->add_option("--lambda0", lambda0, "The reference wavelength of the sphere's RI; needed with M1")
        ->type_name("L");
    modes->footer(
        "Lengths in one unit of your choice. The listing gives n, l, pol (TE/TM), the vacuum\n"
        "wavelength, the full linewidth in wavelength and Q, sorted by wavelength, for mode orders\n"
        "1..lmax (default 3). With --sphere every wavelength is solved with the media's dispersion:\n"
        "the wavelengths an experiment sees. Modes that do not exist are left out.");
    commands.push_back(modes);
    for (CLI::App* command : commands) command->allow_extras();

    if (const std::optional<int> status = velmora::commandline::parse(app, argc, argv, "velmora-calc"))
        return *status;
    if (!app.remaining().empty()) {
        const std::string first = app.remaining().front();
        return usage("velmora-calc",
                     (first.size() > 1 && first[0] == '-' ? "unknown option " : "unknown subcommand ") +
                         first);
    }
    for (CLI::App* command : commands)
        if (!command->remaining().empty()) {
            const std::string first = command->remaining().front();
            return usage("velmora-calc " + command->get_name(),
                         (first.size() > 1 && first[0] == '-' ? "unknown option " : "unexpected argument ") +
                             first);
        }

    std::ios::sync_with_stdio(false);
    try {
        for (std::size_t i = 0; i < std::size(filters); ++i)
            if (commands[i]->parsed()) return filters[i].run(std::cin, std::cout, std::cerr);
        if (modes->parsed()) {
            const std::string command = "velmora-calc modes";
            velmora::calc::ModesMedia media;
            if (!sphere.empty()) {
                const auto values = numbers(sphere);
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
                if (!values || values->size() != 1 || (*values)[0] < 0)
                    return usage(command,
                                 "--lambda0 is \"" + lambda0 + "\", but it must be a number, 0 or positive");
                media.lambda0 = (*values)[0];
            }
            if (media.sphere.empty() && (!medium.empty() || !lambda0.empty()))
                return usage(command,
                             std::string(!medium.empty() ? "--medium" : "--lambda0") +
                                 " goes with --sphere; without it the input lines give the relative RI "
                                 "and the medium RI");
            if (media.sphere.size() == 2 && lambda0.empty())
                return usage(command, "--sphere with a dispersion term M1 needs --lambda0");
            return velmora::calc::modescommand(std::cin, std::cout, std::cerr, media);
        }
    } catch (...) {
        std::cout.flush();
        return velmora::reportfailure("velmora-calc", std::cerr);
    }
    return usage("velmora-calc", "no subcommand given; use one of: besselj hankel airy mieres modes");
}
