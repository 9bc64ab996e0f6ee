/*
 * Runs the configuration phase and turns the input, output and memory exceptions it throws into an
 * exit status with one line on `err`; other exception types pass through to the caller.
 */
#include "velmora/run.hpp"

#include "readandwrite/errors.hpp"

#include <new>

namespace velmora {

void configure(AiryZeros& airy, RunParameters& run, std::ostream& out) {
    airyroots(airy);
    readinput(run, out);
    validateparameters(run);
}

int runvelmora(std::ostream& out, std::ostream& err) {
    try {
        AiryZeros airy{};
        RunParameters run;
        configure(airy, run, out);
        out.flush();
        return 0;
    } catch (const InputOutputError& error) {
        // Notices written before the failure go out first, ahead of the diagnostic.
        out.flush();
        err << error.what() << "\r\n";
        return 2;
    } catch (const MemoryError& error) {
        out.flush();
        err << "velmora: out of memory: " << error.what() << "\r\n";
        return 1;
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "velmora: out of memory\r\n";
        return 1;
    }
}

} // namespace velmora
