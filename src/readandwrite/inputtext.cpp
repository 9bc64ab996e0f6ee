/*
 * Splits a file, or a text already in memory, into numbered lines through one growing buffer.
 * next() searches the bytes from at_ on for a line end, calls fill() while none is found, and lets
 * take() move at_ past the line. The view handed out points into the buffer, so the next fill()
 * may invalidate it.
 */
#include "readandwrite/inputtext.hpp"

#include "core/errors.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

std::string linelengthrefusal(long long line, std::size_t length) {
    if (length <= longestline) return "";
    return "line " + std::to_string(line) + ": longer than " + std::to_string(longestline) +
           " bytes, which no line of this file holds: it is not a file of this kind (a binary file?)";
}

LineStream::LineStream(const std::string& filename) : filename_(filename) {
    descriptor_ = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        throw InputOutputError(filename, std::string("cannot open: ") + std::strerror(errno));
}

// With ended_ set, fill() never reads the missing descriptor. take() counts up first, so a
// firstline of 8 is stored as 7.
LineStream::LineStream(const std::string& filename, std::string text, int firstline)
    : filename_(filename), buffer_(std::move(text)), ended_(true), linenumber_(firstline - 1) {}

LineStream::~LineStream() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool LineStream::fill() {
    if (ended_) return false;
    // The bytes taken go, so that the buffer holds at most one line and one read.
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    constexpr std::size_t chunk = 65536;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + chunk);
    const ssize_t got = ::read(descriptor_, buffer_.data() + held, chunk);
    // Saved at once, before later calls can change errno.
    const int error = errno;
    buffer_.resize(held + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got < 0) throw InputOutputError(filename_, std::string("cannot read: ") + std::strerror(error));
    if (got == 0) ended_ = true;
    return got > 0;
}

std::string_view LineStream::start(std::size_t count) {
    // A pipe may deliver fewer bytes than asked for, so reading goes on until count are held or
    // the file ends.
    while (buffer_.size() - at_ < count && fill()) {
    }
    return std::string_view(buffer_).substr(at_, count);
}

bool LineStream::next(std::string_view& line) {
    std::size_t scanned = 0; // bytes after at_ known to hold no line end
    for (;;) {
        const std::size_t end = buffer_.find_first_of("\r\n", at_ + scanned);
        // A CR at the end of the bytes read may be the first half of a CR LF pair still unread.
        const bool open =
            end != std::string::npos && buffer_[end] == '\r' && end + 1 == buffer_.size() && !ended_;
        if (end != std::string::npos && !open) {
            const bool pair = buffer_[end] == '\r' && end + 1 < buffer_.size() && buffer_[end + 1] == '\n';
            return take(line, end, end + (pair ? 2 : 1));
        }
        // Counted from at_, because fill() moves the buffer's start. An open CR is left out, to be
        // looked at again: "ab\r" gives 2, and if "\n" arrives the pair ends the line at 2 and the
        // next starts at 4.
        scanned = (end != std::string::npos ? end : buffer_.size()) - at_;
        if (const std::string refusal = linelengthrefusal(linenumber_ + 1, scanned); !refusal.empty())
            throw InputOutputError(filename_, refusal);
        // When the file ends after an open CR, the loop runs once more; ended_ is now set, so the
        // CR counts as a line end by itself.
        if (!fill() && !open) {
            // The last line, without a line end.
            if (buffer_.size() == at_) return false;
            return take(line, buffer_.size(), buffer_.size());
        }
    }
}

bool LineStream::take(std::string_view& line, std::size_t end, std::size_t after) {
    ++linenumber_;
    // Needed besides the check in next(), which a long line skips when its end is already in the
    // buffer.
    if (const std::string refusal = linelengthrefusal(linenumber_, end - at_); !refusal.empty())
        throw InputOutputError(filename_, refusal);
    line = std::string_view(buffer_).substr(at_, end - at_);
    at_ = after;
    return true;
}

} // namespace velmora
