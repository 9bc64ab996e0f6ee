// Fuzz target of the keyword configuration velmora.toml and the resolve-and-validate step, for
// libFuzzer (clang -fsanitize=fuzzer). One input is the text of a velmora.toml, then, after a line
// of "%%%%", a peak list (legacy or CSV) that the settings are resolved with when the text is
// accepted. Each input is read as a run reads it (the TOML parser included, which must never see a
// byte sequence that leads it into undefined behaviour) and resolved as a run does it before any
// table is built; it must end either accepted or with one of the refusals a user sees
// (InputOutputError, MemoryError, std::bad_alloc), never with another exception, a crash, a
// sanitizer report or a hang (libFuzzer's -timeout). tools/fuzz_inputs.sh builds it and runs it
// over seeds made from the template of velmora init and examples/droplet.
#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "fuzzfiles.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/peaklistcsv.hpp"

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
    const std::size_t split = input.find(separator);
    const std::string_view toml = input.substr(0, split);
    const std::string_view peaks =
        split == std::string_view::npos ? std::string_view() : input.substr(split + separator.size());
    try {
        velmora::Settings settings =
            velmora::readkeywordtext(toml, (velmora::fuzz::folder() / "velmora.toml").string());
        const velmora::Reconciled rules = velmora::reconcile(settings);
        velmora::validatesettings(settings);
        // The peak list the settings name is this input's, whatever its name.
        const std::string list = velmora::fuzz::write("peaks.txt", peaks);
        std::ostringstream notices;
        velmora::resolvesearch(settings, velmora::readpeaklist(list, rules.fknown == 1, notices));
    } catch (const velmora::InputOutputError&) {
    } catch (const velmora::MemoryError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
