// The one line and the exit status of a failed command, for every kind of fault.
#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmora {
namespace {

// Each case throws from its own callable, and reportfailure is called inside the catch-all
// handler. It is handed only the program name and a stream, so it has to find the fault through
// the exception being handled, which exists only until that handler ends.
TEST(ReportFailure, OneLineAndTheExitStatusOfEveryKindOfFault) {
    const struct {
        const char* what;
        std::function<void()> fail;
        // 2 for bad input, file system errors and std::out_of_range; 1 for memory, internal and
        // unknown faults.
        int status;
        // Compared whole, newline included. Input and file system faults open with the file, if
        // there is one, the others with the program name.
        std::string line;
    } cases[] = {
        {"input", [] { throw InputOutputError("peaks.txt", "line 3: wavelength -1 is not positive"); }, 2,
         "peaks.txt: line 3: wavelength -1 is not positive\n"},
        {"input without a file", [] { throw InputOutputError("", "lmax is 101"); }, 2, "lmax is 101\n"},
        {"file name",
         [] {
             // The expected line keeps the path and the text of the error code, but not this
             // description.
             throw std::filesystem::filesystem_error("cannot create directories",
                                                     std::filesystem::path("a/b"),
                                                     std::make_error_code(std::errc::filename_too_long));
         },
         2, "a/b: File name too long\n"},
        {"library range", [] { throw std::out_of_range("basic_string::substr"); }, 2,
         "velmora: basic_string::substr\n"},
        {"memory", [] { throw MemoryError("the mode table needs more elements than can be addressed"); }, 1,
         "velmora: out of memory: the mode table needs more elements than can be addressed\n"},
        {"allocation", [] { throw std::bad_alloc(); }, 1, "velmora: out of memory\n"},
        {"invariant", [] { throw InternalError("assignmodes: modes beyond the mode table"); }, 1,
         "velmora: internal error: assignmodes: modes beyond the mode table\n"},
        {"anything else", [] { throw 42; }, 1, "velmora: internal error\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        // No case expects -1, so a callable that returned without throwing would fail the status
        // check.
        int status = -1;
        try {
            c.fail();
        } catch (...) {
            status = reportfailure("velmora", err);
        }
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(err.str(), c.line) << c.what;
    }
}

// A user's input in a message: one line, of at most 80 of its characters.
TEST(Excerpt, QuotesAtMostEightyPrintableCharacters) {
    // The explicit length 7 keeps the text going past its embedded NUL. Escapes are per byte, so
    // the two-byte character gives \xc2\xb5. Exactly 80 characters stay whole; longer text is cut
    // there and its full byte count added.
    const struct {
        std::string text, quoted;
    } cases[] = {
        {"4900.0", "4900.0"},
        {std::string("a\0b\r\n\xc2\xb5", 7), "a\\x00b\\x0d\\x0a\\xc2\\xb5"},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(10000000, 'x'), std::string(80, 'x') + "... (10000000 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(excerpt(c.text), c.quoted);
}

} // namespace
} // namespace velmora
