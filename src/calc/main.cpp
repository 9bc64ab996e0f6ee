// velmora-calc: the program's numerical building blocks as line-by-line filters, for checking
// values by hand or against other programs. The first argument names the subcommand.
#include "calc/besselcommands.hpp"
#include "calc/resonancecommands.hpp"

#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(std::istream&, std::ostream&, std::ostream&);
};

const Subcommand subcommands[] = {
    {"besselj", velmora::calc::besselj},    {"hankel", velmora::calc::hankel},
    {"airy", velmora::calc::airy},          {"mieres", velmora::calc::mierescommand},
    {"modes", velmora::calc::modescommand},
};

int usage(const std::string& problem) {
    std::cerr << "velmora-calc: " << problem << "; use one of:";
    for (const Subcommand& s : subcommands) std::cerr << " " << s.name;
    std::cerr << "\r\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return usage(argc < 2 ? "no subcommand given" : "exactly one subcommand is expected");
    std::ios::sync_with_stdio(false);
    for (const Subcommand& s : subcommands) {
        if (std::strcmp(argv[1], s.name) == 0) {
            try {
                return s.run(std::cin, std::cout, std::cerr);
            } catch (const std::bad_alloc&) {
                std::cerr << "velmora-calc " << s.name << ": out of memory\r\n";
                return 1;
            }
        }
    }
    return usage(std::string("unknown subcommand \"") + argv[1] + "\"");
}
