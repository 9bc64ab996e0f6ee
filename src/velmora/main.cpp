// velmora: mode assignment and fit of the resonance spectra of a single spherical particle.
//
// Without arguments it runs the legacy parameter files of the working directory, as it always has.
// Otherwise the first argument is a subcommand: run (a folder's configuration), init and convert
// (write a folder's keyword configuration), merge (join the results of pieces of a run), peaks (the
// CSV peak list of spectra). The run's console records end with CR LF; help, usage and every line
// on standard error (errors, the interruption notice) with LF.
#include "commandline/commandline.hpp"
#include "core/errors.hpp"
#include "core/inputs.hpp"
#include "core/threads.hpp"
#include "core/version.hpp"
#include "run/configfiles.hpp"
#include "run/driver.hpp"
#include "run/live.hpp"
#include "run/merge.hpp"
#include "run/peaks.hpp"
#include "run/progress.hpp"
#include "run/signals.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const description =
    "velmora assigns whispering-gallery modes to the peaks of a single sphere's spectra and fits its\n"
    "radius and refractive index, frame by frame.";

const char* const footer =
    "Without arguments velmora runs parameters.in (and advanced.in) in the working directory, the\n"
    "legacy format. \"velmora COMMAND --help\" describes each command.\n"
    "Exit status: 0 done; 1 out of memory; 2 bad input, a refused file or a bad command line;\n"
    "3 done, but some frames have no valid result.";

// A description for the help, its lines broken at words to fit beside the option names.
std::string wrapped(const std::string& text, std::size_t width = 66) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last word find gives npos, which min brings down to the text's size; `at` then
        // becomes size + 1 and ends the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        // The 1 is the space before the word. With width 10, "aaaa bbbbb cc" keeps "aaaa bbbbb"
        // together (4 + 1 + 5 = 10) and moves "cc" to the next line (13). A word longer than the
        // width is not cut: it stands on a line of its own, since an empty line takes whatever
        // comes.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line;
}

// A name as the user would type it again in a shell.
std::string shellword(const std::string& word) {
    // A word made only of these characters means the same to a shell with or without quotes. The
    // empty word has to be quoted, or it would vanish from the command, so it comes out as ''.
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789-_./+:=@%,") == std::string::npos)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped within single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens the string again: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "velmora run" with the folder when it is not the working directory.
std::string runcommand(const std::string& folder, const std::string& more = "") {
    // `more` is appended as it is, so it must bring its own leading space: the folder "my data"
    // with " --config velmora.toml" gives velmora run 'my data' --config velmora.toml.
    return "velmora run" + (folder == "." ? "" : " " + shellword(folder)) + more;
}

using velmora::commandline::usage;

// The arguments CLI11 found no place for: unknown options, subcommands and surplus arguments.
std::optional<std::string> leftover(const CLI::App& app, bool subcommands) {
    // Meaningful only after parsing, and only for an app that allows extras; otherwise CLI11
    // reports them itself. The first one decides the wording and the rest are listed after it:
    // --foo bar gives "unknown option --foo (and bar)".
    const std::vector<std::string> extras = app.remaining();
    if (extras.empty()) return std::nullopt;
    const std::string& first = extras.front();
    // A lone "-" is treated as an argument, not as an option, hence the test of the size.
    std::string problem = first.size() > 1 && first[0] == '-' ? "unknown option "
                          : subcommands                       ? "unknown subcommand "
                                                              : "unexpected argument ";
    problem += shellword(first);
    if (extras.size() > 1) {
        problem += " (and";
        for (std::size_t i = 1; i < extras.size(); ++i) problem += " " + shellword(extras[i]);
        problem += ")";
    }
    return problem;
}

// "FIRST:LAST" or "FIRST:LAST:STEP", integers; the values themselves are checked with the settings.
std::optional<velmora::FrameSelection> frameselection(const std::string& text) {
    velmora::FrameSelection frames;
    // The fields are in the order of the text. With only two numbers given, step keeps the value
    // FrameSelection starts with.
    int* fields[] = {&frames.first, &frames.last, &frames.step};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    // Each pass reads one number and then needs the end of the text or a colon. "2:10" ends in the
    // second pass and is accepted; "5" ends in the first and is refused, "1:" fails because no
    // number follows the colon, and "1:2:3:4" fails at the colon after the third number. A minus
    // sign is read, so LAST may be -1.
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, *fields[i]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
        if (at == end) return i >= 1 ? std::optional(frames) : std::nullopt;
        if (*at != ':' || i == 2) return std::nullopt;
        ++at;
    }
    return std::nullopt;
}

// Declared ahead of its definition because liveoptions, which comes first, reads its seconds with
// it.
std::optional<double> real(const std::string& text);

// The whole text must be the number: "8x" is refused because reading stops before the end, " 8"
// and "+8" because from_chars takes neither a space nor a plus sign, and a number too large for
// int because it reports an error. Zero is refused as well.
std::optional<int> positive(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

// --threads N, when given, into `threads`; 0, or the usage answer's status for a value that is not a
// positive integer or more threads than a run takes.
int threadsoption(const char* command, const std::string& text, int& threads) {
    // An absent option leaves `threads` as the caller set it. Callers return at once on a status
    // other than 0, so the value is used only after it has passed both checks.
    if (text.empty()) return 0;
    const std::optional<int> value = positive(text);
    if (!value)
        return usage(command, "--threads is " + shellword(text) + ", but it must be a positive integer");
    // threadrefusal answers with the reason as text, and an empty text means that the number is
    // accepted.
    if (const std::string refusal = velmora::threadrefusal("--threads", *value); !refusal.empty())
        return usage(command, refusal);
    threads = *value;
    return 0;
}

// The command line of velmora run as typed. Numbers and choices stay text here, so that run and
// liveoptions can check them and quote the user's own words in the message. An empty text stands
// for an option not given; only for --output does outputgiven tell the two apart. CLI11 writes
// into these fields while parsing, so the object must outlive the parser's use of it.
struct RunArguments {
    std::string folder = ".", config, frames, output, threads, modetable, show;
    bool quiet = false, listframes = false, outputgiven = false;
    // A live run.
    bool follow = false, poll = false;
    std::string until, quiettime, pollinterval;
};

// The options of a live run, or the usage answer's status in `status`.
std::optional<velmora::LiveOptions> liveoptions(const RunArguments& arguments, int& status) {
    const char* command = "velmora run";
    // An empty result has two meanings, an ordinary run (status 0) and a refused command line (any
    // other status), so the caller must look at `status` before it looks at the result.
    status = 0;
    velmora::LiveOptions live;
    if (!arguments.follow) {
        // Without --follow these options would have no effect, so the first one found is reported
        // rather than silently ignored.
        for (const auto& [given, name] : {std::pair{!arguments.until.empty(), "--until"},
                                          {!arguments.quiettime.empty(), "--quiet-time"},
                                          {arguments.poll, "--poll"},
                                          {!arguments.pollinterval.empty(), "--poll-interval"}})
            if (given) {
                status = usage(command, std::string(name) + " belongs to a live run: give --follow too");
                return std::nullopt;
            }
        return std::nullopt;
    }
    if (arguments.listframes || !arguments.show.empty()) {
        status = usage(command, "--follow runs; --list-frames and --show answer without running");
        return std::nullopt;
    }
    if (!arguments.until.empty()) {
        const std::optional<int> until = positive(arguments.until);
        if (!until) {
            status = usage(command, "--until is " + shellword(arguments.until) +
                                        ", but it must be a frame number, at least 1");
            return std::nullopt;
        }
        live.follow.until = *until;
    }
    // Returns true when the caller may go on, which includes an absent option: `value` then keeps
    // its default. On false the usage answer has been given and its status is in `status`. 86400
    // is the number of seconds in a day; zero is refused and exactly a day is accepted.
    const auto seconds = [&](const std::string& text, const char* name, double& value) {
        if (text.empty()) return true;
        const std::optional<double> read = real(text);
        if (!read || !(*read > 0) || *read > 86400) {
            status = usage(command, std::string(name) + " is " + shellword(text) +
                                        ", but it must be a number of seconds above 0 (at most a day)");
            return false;
        }
        value = *read;
        return true;
    };
    if (!seconds(arguments.quiettime, "--quiet-time", live.follow.quiettime)) return std::nullopt;
    // The order matters: --poll sets the default interval first and --poll-interval then replaces
    // it. Given alone, --poll-interval sets the interval too, so it does not need --poll beside
    // it.
    if (arguments.poll) live.follow.pollinterval = velmora::Watch::defaultinterval;
    if (!seconds(arguments.pollinterval, "--poll-interval", live.follow.pollinterval)) return std::nullopt;
    return live;
}

// Checks the arguments and turns them into RunOptions, and only then starts the work, so a bad
// option is reported before any analysis begins. The first problem found ends the function with
// the status of its usage answer. What remains goes to runlive when liveoptions gives a result,
// else to runconfiguration.
int run(const RunArguments& arguments) {
    const char* command = "velmora run";
    velmora::RunOptions options;
    options.folder = arguments.folder;
    std::error_code error;
    // With the error_code argument a path that cannot be examined counts as not being a folder,
    // instead of throwing an exception.
    if (!fs::is_directory(arguments.folder, error))
        return usage(command, shellword(arguments.folder) + " is not a folder");
    if (!arguments.frames.empty()) {
        options.frames = frameselection(arguments.frames);
        // Only the form is checked here: "3:x" is refused at this point, while a step of 0 passes
        // and is left to the check of the settings.
        if (!options.frames)
            return usage(command,
                         "--frames is " + shellword(arguments.frames) +
                             ", but it must be FIRST:LAST or FIRST:LAST:STEP, integers (LAST -1: the "
                             "last frame of the peak list)");
    }
    if (const int status = threadsoption(command, arguments.threads, options.threads)) return status;
    if (!arguments.config.empty()) {
        // A configuration file named from the run's folder, as the folder's own files are.
        const fs::path config(arguments.config);
        // With the folder data, the name alt.toml becomes data/alt.toml. An absolute path is kept,
        // and so is a path typed for the working directory, which needs no prefix.
        options.config = config.is_absolute() || arguments.folder == "."
                             ? config.string()
                             : (fs::path(arguments.folder) / config).string();
    } else if (!fs::exists(fs::path(arguments.folder) / "velmora.toml", error) &&
               !fs::exists(fs::path(arguments.folder) / "parameters.in", error)) {
        // Reached only without --config: a named configuration file makes the search for the two
        // default names needless. The folder itself exists, so the answer is the command that
        // writes a first configuration there.
        std::cerr << (arguments.folder == "." ? "The working directory" : shellword(arguments.folder))
                  << " holds neither velmora.toml nor parameters.in; write a velmora.toml to edit with:\n"
                  << "    velmora init" << (arguments.folder == "." ? "" : " " + shellword(arguments.folder))
                  << "\n";
        return 2;
    }
    if (!arguments.modetable.empty()) {
        // The position in the list is the value of jsw: build is 0, store is 1 and load is 2, so
        // the order must not change. A word that matches none leaves options.jsw unset, and the
        // test after the loop turns that into the usage answer.
        const std::string modes[] = {"build", "store", "load"};
        for (int jsw = 0; jsw < 3; ++jsw)
            if (arguments.modetable == modes[jsw]) options.jsw = jsw;
        if (!options.jsw)
            return usage(command, "--mode-table is " + shellword(arguments.modetable) +
                                      ", but it must be build, store or load");
    }
    if (!arguments.show.empty()) {
        // --show selects one of two questions about the run. The comparison is exact, so an
        // abbreviation or another case gets the usage answer.
        if (arguments.show == "mode-table")
            options.show = velmora::RunOptions::Show::modetable;
        else if (arguments.show == "output")
            options.show = velmora::RunOptions::Show::output;
        else
            return usage(command,
                         "--show is " + shellword(arguments.show) + ", but it must be mode-table or output");
        if (arguments.listframes)
            return usage(command, "--list-frames and --show ask different questions; give one");
    }
    // Tested through outputgiven and not through the text, because --output "" must be refused
    // while a missing --output leaves the configuration's base name in force.
    if (arguments.outputgiven) {
        // A base name that names no file would put the results beside the folder as ".txt" and the like.
        if (arguments.output.empty())
            return usage(command, "--output is '', but it must be the base name of the results files");
        options.output = arguments.output;
    }
    options.listframes = arguments.listframes;
    options.quiet = arguments.quiet;
    options.namefiles = true;
    // A long table build shows its progress where a person watches, unless asked to be quiet.
    options.progress = !arguments.quiet && isatty(STDERR_FILENO) == 1;
    int status = 0;
    // Comes after the other checks, since it also looks at --list-frames and --show. The status is
    // tested first: an empty result alone would let a refused live run start as an ordinary one.
    std::optional<velmora::LiveOptions> live = liveoptions(arguments, status);
    if (status != 0) return status;
    if (live) {
        // liveoptions fills only the settings of following the file, so the thread count and
        // quietness, already checked above, are carried over here.
        live->threads = options.threads;
        live->quiet = options.quiet;
        return velmora::runlive(options, *live, std::cout, std::cerr);
    }
    return velmora::runconfiguration(options, std::cout, std::cerr);
}

// Reads a whole text as a finite number, as in "0.5" or "1e-3", with a point for the decimals
// whatever the locale. from_chars also understands "inf" and "nan", which is why isfinite is
// asked; leftover characters, an empty text and a number beyond the range of double give no value.
std::optional<double> real(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The command line of velmora peaks, kept as text for the same reason as in RunArguments, with
// empty for not given. The exception is `names`: the dataset options write straight into it, so a
// name that is not given keeps the value SpectraNames starts with.
struct PeaksArguments {
    std::string spectra, output, instrumentfwhm, minsnr, minseparation, baselinewidth, window, frames,
        threads;
    velmora::SpectraNames names;
};

// Builds the request for runpeaks from the typed texts. An option that is absent is skipped, which
// leaves the default held by PeaksRequest or PeakOptions, and the first bad value ends the
// function before a spectrum is read.
int peaks(const PeaksArguments& arguments) {
    const char* command = "velmora peaks";
    velmora::PeaksRequest request;
    request.spectra = arguments.spectra;
    request.names = arguments.names;
    if (!arguments.output.empty()) request.output = arguments.output;
    // A number option: finite, and at least `least` (above it when `strict`).
    const auto option = [&](const std::string& text, const char* name, double least, bool strict,
                            const char* need, double& value) {
        const std::optional<double> read = real(text);
        // `strict` decides about the bound itself: --min-snr 0 is refused (least 0, strict), while
        // --min-separation 1 is accepted (least 1, not strict) and 0.5 is not.
        if (!read || *read < least || (strict && *read == least))
            return usage(command, std::string(name) + " is " + shellword(text) + ", but it must be " + need);
        value = *read;
        return 0;
    };
    velmora::PeakOptions& o = request.options;
    // The test for an empty text must come first, because `option` would refuse an empty text as a
    // bad number. A status other than 0 from `option` is returned as the command's own.
    if (!arguments.instrumentfwhm.empty())
        if (int s = option(arguments.instrumentfwhm, "--instrument-fwhm", 0, true, "a positive number",
                           o.instrumentfwhm))
            return s;
    if (!arguments.minsnr.empty())
        if (int s = option(arguments.minsnr, "--min-snr", 0, true, "a positive number", o.minsnr)) return s;
    if (!arguments.minseparation.empty())
        if (int s = option(arguments.minseparation, "--min-separation", 1, false,
                           "a number of pixels, at least 1", o.minseparation))
            return s;
    if (!arguments.baselinewidth.empty()) {
        const std::optional<int> width = positive(arguments.baselinewidth);
        if (!width)
            return usage(command, "--baseline-width is " + shellword(arguments.baselinewidth) +
                                      ", but it must be a whole number of pixels, at least 1");
        o.baselinewidth = *width;
    }
    if (!arguments.window.empty()) {
        // "500:600" is split into 500 and 600. Without a colon the first part is the whole text
        // and the second has no value, so the window is refused. A second colon stays in the upper
        // part, which then is not a number. Equal bounds are refused too.
        const std::size_t colon = arguments.window.find(':');
        const std::optional<double> lo = real(arguments.window.substr(0, colon));
        const std::optional<double> hi =
            colon == std::string::npos ? std::nullopt : real(arguments.window.substr(colon + 1));
        if (!lo || !hi || !(*lo < *hi))
            return usage(command, "--window is " + shellword(arguments.window) +
                                      ", but it must be MIN:MAX, two wavelengths with MIN below MAX");
        o.windowmin = *lo;
        o.windowmax = *hi;
    }
    if (!arguments.frames.empty()) {
        request.frames = frameselection(arguments.frames);
        // Stricter than run, which leaves the values to the settings: here the step and FIRST must
        // be at least 1, and -1 is allowed for LAST alone. So 1:-1 is accepted, while 0:5 and
        // 1:5:0 are refused.
        if (!request.frames || request.frames->step < 1 || request.frames->first < 1 ||
            (request.frames->last != -1 && request.frames->last < 1))
            return usage(command,
                         "--frames is " + shellword(arguments.frames) +
                             ", but it must be FIRST:LAST or FIRST:LAST:STEP, frame numbers from 1 (LAST "
                             "-1: the last frame) and a step of at least 1");
    }
    if (const int status = threadsoption(command, arguments.threads, request.threads)) return status;
    return velmora::runpeaks(request, std::cout, std::cerr);
}

// Writes the template first and prints afterwards, so an exception from the writing leaves no
// message of success. When parameters.in lies in the same folder, the printed command names
// velmora.toml with --config, since two configurations are then present and the user has to
// choose.
int init(const std::string& folder) {
    const velmora::WrittenConfiguration written = velmora::writetemplate(folder);
    std::cout
        << "Wrote " << written.file << ": every setting, with its unit and an example value.\n"
        << "Put your peak list beside it (peak_list), set the search ranges for your particle, and run:\n"
        << "    " << runcommand(folder, written.legacybeside ? " --config velmora.toml" : "") << "\n";
    if (written.legacybeside)
        std::cout
            << "(The folder also holds parameters.in, so velmora run there needs --config to choose.)\n";
    return 0;
}

// The legacy files stay where they are, so the folder holds two configurations afterwards. The
// first command printed therefore names the keyword file, and the plain one is offered only for
// when the legacy files have been moved away.
int convert(const std::string& folder) {
    const velmora::WrittenConfiguration written = velmora::convertlegacy(folder);
    std::cout << "Wrote " << written.file << " with the settings of the legacy files beside it.\n";
    for (const std::string& note : written.notes) std::cout << "Note: " << note << "\n";
    std::cout << "The folder now holds both formats. Run the keyword file with:\n"
              << "    " << runcommand(folder, " --config velmora.toml") << "\n"
              << "or move parameters.in and advanced.in away, and " << runcommand(folder)
              << " reads velmora.toml alone.\n";
    return 0;
}

int merge(const std::string& outbase, const std::vector<std::string>& pieces) {
    // Reading thousands of pieces takes a while: its progress where a person watches.
    std::optional<velmora::ProgressLine> line;
    // Stays empty when standard error is not a terminal, so no progress text gets into a log file.
    // Otherwise the callback refers to `line`, which must therefore live until mergeresults has
    // returned.
    velmora::MergeProgress progress;
    if (isatty(STDERR_FILENO) == 1) {
        line.emplace(std::cerr, "Reading the pieces");
        progress = [&line](double share) { line->show(share); };
    }
    const velmora::MergedResults merged = velmora::mergeresults(outbase, pieces, progress);
    // Ends the progress line before the summary is printed, so that the two do not mix on a
    // terminal showing both streams.
    line.reset();
    std::cout << "Joined " << pieces.size() << (pieces.size() == 1 ? " piece" : " pieces") << ", "
              << merged.frames << (merged.frames == 1 ? " frame" : " frames") << ", into";
    // Puts a space before the first name, " and " before the last and a comma before those
    // between: three files read " a, b and c", two read " a and b", and a single one takes only
    // the space.
    for (std::size_t i = 0; i < merged.files.size(); ++i)
        std::cout << (i == 0 ? " " : i + 1 == merged.files.size() ? " and " : ", ") << merged.files[i];
    std::cout << ".\n";
    return 0;
}

} // namespace

// Catches interrupts first, so that the handling is in place before any work. No arguments at all
// means the legacy run, which bypasses the parser. Otherwise the options are declared and parsed,
// leftover arguments are refused, and exactly one subcommand's function is called with the
// variables the parser has filled.
int main(int argc, char** argv) {
    velmora::catchinterrupts();
    if (argc == 1) {
        std::error_code error;
        // Only a folder that has velmora.toml and lacks parameters.in is answered here. With
        // parameters.in present the legacy run goes ahead whatever else is there, and with neither
        // file runvelmora is left to deal with the missing input.
        if (!fs::exists("parameters.in", error) && fs::exists("velmora.toml", error)) {
            std::cerr << "velmora: without arguments velmora runs parameters.in, which is not here; run this "
                         "folder's velmora.toml with:\n    velmora run\n";
            return 2;
        }
        return velmora::runvelmora(std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    }

    CLI::App app(description, "velmora");
    // CLI11 copies the help flag and the footer from the parent into a subcommand at the moment it
    // is added, so both are set before the first add_subcommand.
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version", std::string("velmora ") + velmora::velmoraversion,
                         "Show the version and exit");
    app.footer(footer);
    // Having no subcommand is allowed here so that the program can answer with its own list of
    // subcommands at the end of main.
    app.require_subcommand(0, 1);
    // Arguments that fit nowhere are collected instead of ending the parse with an error;
    // `leftover` then words the message. Each subcommand allows them for the same purpose.
    app.allow_extras();

    // The options below are bound to this object by reference. Its initial values are thus the
    // defaults: without DIR the folder stays ".".
    RunArguments runarguments;
    CLI::App* runapp =
        app.add_subcommand("run", "Run the configuration of a folder: velmora.toml, or the legacy "
                                  "parameters.in");
    runapp
        ->add_option(
            "DIR", runarguments.folder,
            wrapped("The run's folder: its configuration and peak list are read there and its results "
                    "written there (default: the working directory)"))
        ->type_name("");
    runapp
        ->add_option(
            "--config", runarguments.config,
            wrapped("The configuration file to use, a path from DIR: a .toml keyword file, or a legacy "
                    "parameter file with advanced.in beside it; its folder is the run's folder"))
        ->type_name("FILE");
    runapp
        ->add_option(
            "--frames", runarguments.frames,
            wrapped("Analyse the frames FIRST, FIRST+STEP, ... up to LAST (-1: the last frame of the peak "
                    "list) in place of the configuration's selection: one piece of a long run"))
        ->type_name("FIRST:LAST[:STEP]");
    runapp
        ->add_option(
            "--output", runarguments.output,
            wrapped("The base name of the results files in place of the configuration's, a path from the "
                    "working directory, so that pieces of a run do not overwrite each other"))
        ->type_name("BASE");
    runapp
        ->add_option(
            "--threads", runarguments.threads,
            wrapped("The number of threads (default: VELMORA_THREADS, else every core the process may "
                    "use)"))
        ->type_name("N");
    // The three words are only shown in the help by type_name, which does not restrict the input;
    // run compares the text. A new choice has to be added in both places.
    runapp
        ->add_option(
            "--mode-table", runarguments.modetable,
            wrapped("The table of resonance positions in place of the configuration's choice: build it, "
                    "build it and store it in the configuration's mode-table file, or load it from "
                    "there (store and load need the table's wavelength range in the configuration)"))
        ->type_name("build|store|load");
    runapp->add_flag("--list-frames", runarguments.listframes,
                     wrapped("Print the numbers of the frames the run would analyse, one per line, and "
                             "exit without running"));
    runapp
        ->add_option("--show", runarguments.show,
                     wrapped("Print one setting of the run and exit without running: mode-table, how "
                             "it gets its mode table (build, store or load, after --mode-table), or "
                             "output, the base name of its results files (after --output)"))
        ->type_name("mode-table|output");
    runapp->add_flag(
        "--quiet", runarguments.quiet,
        wrapped("No per-frame lines and no progress bar; notices, errors and the summary remain"));
    runapp->add_flag(
        "--follow", runarguments.follow,
        wrapped("A live run: after the frames already in the peak list, keep reading it as the experiment "
                "appends to it, and analyse each frame once a later one begins or the file has not grown "
                "for the quiet time; ends with Ctrl-C, SIGTERM or --until. The mode table is built for the "
                "configuration's mode-table wavelength range"));
    runapp
        ->add_option("--until", runarguments.until,
                     wrapped("With --follow: end after this frame is analysed"))
        ->type_name("FRAME");
    // The default in this text is not set here: an absent option leaves the value in LiveOptions
    // alone, so the text must be changed together with that value.
    runapp
        ->add_option("--quiet-time", runarguments.quiettime,
                     wrapped("With --follow: the seconds without growth after which the peak list's last "
                             "frame is complete (default: 2)"))
        ->type_name("SECONDS");
    runapp->add_flag("--poll", runarguments.poll,
                     wrapped("With --follow: look at the peak list every 0.1 s instead of waiting for the "
                             "kernel's notice (inotify), which misses writes made on other machines to a "
                             "network file system"));
    runapp
        ->add_option("--poll-interval", runarguments.pollinterval,
                     wrapped("With --follow: as --poll, looking every SECONDS"))
        ->type_name("SECONDS");
    runapp->footer("The results do not depend on --threads, byte for byte. Exit status as for velmora.");
    runapp->allow_extras();

    std::string initfolder = ".";
    CLI::App* initapp =
        app.add_subcommand("init", "Write a commented velmora.toml with every setting, its unit "
                                   "and an example value");
    initapp
        ->add_option("DIR", initfolder,
                     wrapped("The folder to write it into, created when missing (default: the working "
                             "directory); an existing velmora.toml is never replaced"))
        ->type_name("");
    // Replaces the footer inherited from velmora with nothing, so the help of init does not repeat
    // the legacy format and the exit statuses.
    initapp->footer("");
    initapp->allow_extras();

    std::string convertfolder = ".";
    CLI::App* convertapp = app.add_subcommand("convert", "Write the velmora.toml equivalent to the legacy "
                                                         "parameters.in and advanced.in of a folder");
    convertapp
        ->add_option("DIR", convertfolder,
                     wrapped("The folder of the legacy files (default: the working directory); an existing "
                             "velmora.toml is never replaced"))
        ->type_name("");
    convertapp->footer(
        "The run of the written file gives the legacy run's results byte for byte. What the keyword\n"
        "file states otherwise (advanced.in unread with adv other than 1, results names cut at\n"
        "100 characters) is said in its opening comment.");
    convertapp->allow_extras();

    std::string outbase;
    std::vector<std::string> pieces;
    CLI::App* mergeapp =
        app.add_subcommand("merge", "Join the results of pieces of one run (run with --frames and "
                                    "--output) into the files of the whole run");
    // Positional arguments are filled in the order in which they are added, so OUTBASE must come
    // before the list, which takes all that follow: merge all a b joins a and b into all.
    mergeapp->add_option("OUTBASE", outbase, "The base name of the joined results, with its folder")
        ->required()
        ->type_name("");
    mergeapp
        ->add_option(
            "PIECEBASE", pieces,
            wrapped("The base names of the pieces' results, with their folders, as --output gave them"))
        ->required()
        ->type_name("");
    mergeapp->footer("Every piece must hold BASE.txt and BASE-IndexAndRadius.txt; BASE-frames.csv and\n"
                     "BASE-peaks.csv are joined when the pieces hold them. The headers must agree and no\n"
                     "frame may be in two pieces; the frames are joined in the order of the whole run.");
    mergeapp->allow_extras();

    PeaksArguments peaksarguments;
    CLI::App* peaksapp = app.add_subcommand(
        "peaks",
        "Find and fit the peaks of spectra and write them as a CSV peak list, which velmora run reads");
    peaksapp
        ->add_option("SPECTRA", peaksarguments.spectra,
                     wrapped("The spectra: a text matrix (the wavelength in the first column, one frame per "
                             "further column), a folder of two-column files (one per frame, numbered by the "
                             "last digits of the name) or an HDF5 file"))
        ->required()
        ->type_name("");
    peaksapp
        ->add_option("--output", peaksarguments.output,
                     wrapped("The CSV peak list's file (default: standard output)"))
        ->type_name("FILE");
    // As with the quiet time, the defaults named in the texts of these options are held elsewhere,
    // in PeakOptions. The texts are checked in `peaks`, after parsing.
    peaksapp
        ->add_option(
            "--instrument-fwhm", peaksarguments.instrumentfwhm,
            wrapped("The FWHM of the Gaussian instrument function, in the wavelengths' unit (default: "
                    "fitted for each peak)"))
        ->type_name("W");
    peaksapp
        ->add_option(
            "--min-snr", peaksarguments.minsnr,
            wrapped("The least prominence and fitted height of a peak, in standard deviations of the "
                    "noise (default: 5)"))
        ->type_name("S");
    peaksapp
        ->add_option(
            "--min-separation", peaksarguments.minseparation,
            wrapped("The least distance between two maxima, in pixels; of closer ones the highest is "
                    "kept (default: 3)"))
        ->type_name("PIXELS");
    peaksapp
        ->add_option(
            "--baseline-width", peaksarguments.baselinewidth,
            wrapped("The half width of the baseline's peak clipping, in pixels: broader features stay "
                    "in the baseline (default: 100)"))
        ->type_name("PIXELS");
    peaksapp
        ->add_option("--window", peaksarguments.window,
                     wrapped("Analyse only the pixels of wavelengths MIN to MAX (default: all)"))
        ->type_name("MIN:MAX");
    peaksapp
        ->add_option("--frames", peaksarguments.frames,
                     wrapped("Only the frames FIRST, FIRST+STEP, ... up to LAST (-1: the last frame)"))
        ->type_name("FIRST:LAST[:STEP]");
    peaksapp
        ->add_option(
            "--threads", peaksarguments.threads,
            wrapped("The number of threads (default: VELMORA_THREADS, else every core the process may "
                    "use)"))
        ->type_name("N");
    // The three dataset names go straight into the SpectraNames that `peaks` hands on, without a
    // check of their own there.
    peaksapp
        ->add_option("--wavelength-dataset", peaksarguments.names.wavelength,
                     wrapped("HDF5: the dataset of the wavelengths (default: /wavelength)"))
        ->type_name("NAME");
    peaksapp
        ->add_option("--intensity-dataset", peaksarguments.names.intensity,
                     wrapped("HDF5: the dataset of the intensities, frames x pixels (default: /intensity)"))
        ->type_name("NAME");
    peaksapp
        ->add_option("--frame-dataset", peaksarguments.names.frame,
                     wrapped("HDF5: the dataset of the frame numbers, used when the file holds it (default: "
                             "/frame)"))
        ->type_name("NAME");
    peaksapp->footer("Columns: frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr; sigma is the standard\n"
                     "deviation of the wavelength. The results do not depend on --threads. Exit status as\n"
                     "for velmora.");
    peaksapp->allow_extras();

    // A value means that the parser has already settled the outcome, and it becomes the exit
    // status; without one the command goes on.
    if (const std::optional<int> status = velmora::commandline::parse(app, argc, argv, "velmora"))
        return *status;

    // The arguments outside a subcommand are examined first, since an unknown word there usually
    // means that no subcommand was recognised at all.
    if (std::optional<std::string> problem = leftover(app, true)) {
        const std::string first = app.remaining().front();
        // Helps a user who left out "run" or put its option too early. For --frames=1:10 the part
        // before the equals sign, --frames, is looked up among run's options and the hint is
        // added; without an equals sign the whole text is looked up. An unknown name gives a null
        // pointer and no hint.
        if (first[0] == '-' && runapp->get_option_no_throw(first.substr(0, first.find('='))))
            *problem += " (an option of velmora run: velmora run " + shellword(first) + " ...)";
        return usage("velmora", *problem);
    }
    // A subcommand that was not parsed has no leftovers, so going through all five finds those of
    // the one in use and names it in the message.
    for (CLI::App* sub : {runapp, initapp, convertapp, mergeapp, peaksapp})
        if (const std::optional<std::string> problem = leftover(*sub, false))
            return usage("velmora " + sub->get_name(), *problem);

    try {
        // The count comes from the parser, because the bound text is empty both for --output ""
        // and for no --output. It has to be stored before run reads it.
        runarguments.outputgiven = runapp->count("--output") > 0;
        if (runapp->parsed()) return run(runarguments);
        if (initapp->parsed()) return init(initfolder);
        if (convertapp->parsed()) return convert(convertfolder);
        if (mergeapp->parsed()) return merge(outbase, pieces);
        if (peaksapp->parsed()) return peaks(peaksarguments);
    } catch (...) {
        // Results already printed are written out before the error message, which keeps the two in
        // order where both streams go to one place. reportfailure receives no exception as an
        // argument, so it is called inside the handler, while the exception is still the current
        // one.
        std::cout.flush();
        return velmora::reportfailure("velmora", std::cerr);
    }
    // Reached when there were arguments, none of them left over, but no subcommand among them.
    return usage("velmora", "no subcommand given; the subcommands are run, init, convert, merge and peaks");
}
