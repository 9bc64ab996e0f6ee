// Fuzz target of velmora's input readers and its resolve-and-validate step, for libFuzzer (clang
// -fsanitize=fuzzer). One input is the three files of a legacy run, "parameters.in", "advanced.in"
// and the peak list "peaks.txt", in this order, separated by lines of "%%%%". Each input is read
// and resolved as a run does it before any table is built; it must end either accepted or with one
// of the refusals a user sees (InputOutputError, MemoryError, std::bad_alloc), never with another
// exception, a crash, a sanitizer report or a hang (libFuzzer's -timeout). tools/fuzz_inputs.sh
// builds it and runs it over seeds made from examples/droplet.
#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "fuzzfiles.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/readinput.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view separator = "\n%%%%\n";
    const char* names[] = {"parameters.in", "advanced.in", "peaks.txt"};
    std::size_t start = 0;
    for (const char* name : names) {
        const std::size_t end = std::min(input.find(separator, start), input.size());
        velmora::fuzz::write(name,
                             start < input.size() ? input.substr(start, end - start) : std::string_view());
        start = end == input.size() ? end : end + separator.size();
    }

    try {
        const std::filesystem::path& folder = velmora::fuzz::folder();
        velmora::Settings settings =
            velmora::readinput((folder / "parameters.in").string(), (folder / "advanced.in").string());
        settings.folder = folder.string();
        const velmora::Reconciled rules = velmora::reconcile(settings);
        velmora::validatesettings(settings);
        std::ostringstream notices;
        const velmora::PeakList peaks =
            velmora::formatinput(settings.path(settings.peaklistname), rules.fknown == 1, notices);
        velmora::resolvesearch(settings, peaks);
    } catch (const velmora::InputOutputError&) {
    } catch (const velmora::MemoryError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
