/*
 * Turns faults into one-line text: one function escapes and shortens bytes for quoting, the other
 * rethrows the exception being handled and lets a chain of handlers choose message and exit
 * status. The two share no state.
 */
#include "core/errors.hpp"

#include <exception>
#include <filesystem>
#include <new>

namespace velmora {

std::string excerpt(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string quoted;
    for (const char c : text.substr(0, longestquote)) {
        // Where char is signed, bytes from 0x80 up would be negative without the cast and index
        // outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            quoted.push_back(c);
        } else {
            // A line end, 0x0a, splits into 0 and 10 and gives \x0a; 80 such bytes grow to 320
            // characters, since the bound counts input bytes.
            quoted += "\\x";
            quoted.push_back(hex[byte >> 4]);
            quoted.push_back(hex[byte & 15]);
        }
    }
    if (text.size() > longestquote) quoted += "... (" + std::to_string(text.size()) + " bytes)";
    return quoted;
}

int reportfailure(const std::string& program, std::ostream& err) {
    try {
        // With no exception being handled, this calls std::terminate and no handler below runs.
        throw;
    } catch (const InputOutputError& error) {
        err << error.what() << "\n";
        return 2;
    } catch (const MemoryError& error) {
        err << program << ": out of memory: " << error.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << program << ": out of memory\n";
        return 1;
    } catch (const std::filesystem::filesystem_error& error) {
        // A file name the system refuses (too long, a loop of links, no permission).
        const std::string path = error.path1().empty() ? program : error.path1().string();
        err << path << ": " << error.code().message() << "\n";
        return 2;
    } catch (const InternalError& error) {
        err << program << ": internal error: " << error.what() << "\n";
        return 1;
    } catch (const std::out_of_range& error) {
        err << program << ": " << error.what() << "\n";
        return 2;
    } catch (const std::invalid_argument& error) {
        err << program << ": " << error.what() << "\n";
        return 2;
    } catch (const std::length_error& error) {
        err << program << ": " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        // Handlers are tried in order and the types above derive from std::exception, so placed
        // earlier this one would turn input errors into status 1.
        err << program << ": internal error: " << error.what() << "\n";
        return 1;
    } catch (...) {
        err << program << ": internal error\n";
        return 1;
    }
}

} // namespace velmora
