// What the command lines of velmora and velmora-calc share: the answer to a mistake on the command
// line, and the parse with CLI11 that answers --help and --version itself.
#pragma once

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace velmora::commandline {

// A mistake on the command line: its message, a pointer to the help, exit status 2.
inline int usage(const std::string& command, const std::string& problem) {
    std::cerr << command << ": " << problem << "\n"
              << "Run \"" << command << " --help\" for its usage.\n";
    return 2;
}

// Parses the command line into app. Help and version text go to standard output and give their exit
// status; a mistake gives the usage answer of the program, or of its subcommand when one was named.
// nullopt when the command line parsed and the program goes on.
inline std::optional<int> parse(CLI::App& app, int argc, char** argv, const std::string& program) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (const CLI::ParseError& e) {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        return usage(chosen.empty() ? program : program + " " + chosen.front()->get_name(), e.what());
    }
    return std::nullopt;
}

} // namespace velmora::commandline
