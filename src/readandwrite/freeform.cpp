/*
 * Turns numbers into text whose notation depends on their magnitude, joins the items into CR LF
 * lines and writes these to a file by direct system calls. The record's items all go through
 * FreeFormRecord::text, and RecordFile::write takes the finished line. A RecordFile owns one
 * descriptor, -1 once closed; a size taken with end() before a write lets truncate() undo it.
 */
#include "readandwrite/freeform.hpp"

#include "core/errors.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string chars(wp value, std::chars_format format, int precision) {
    // Room for the largest double in fixed notation with a few decimals.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

// Scientific text has an E, and NaN and Infinity have no point, so both tests together leave only
// fixed notation and zero.
bool isfixedtext(std::string_view text) {
    return text.find('E') == std::string_view::npos && text.find('.') != std::string_view::npos;
}

} // namespace

std::string freeformtext(int value) {
    return std::to_string(value);
}

std::string freeformtext(wp value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Zero must be caught here, since it would fail the 0.1 test below and come out in scientific
    // notation.
    if (value == 0) return std::signbit(value) ? "-0.0000000000000000" : "0.0000000000000000";
    wp magnitude = std::fabs(value);
    if (magnitude >= 0.1 && magnitude < 1e17) {
        // Powers of ten up to 1e17 are exact doubles, so the digit count is exact.
        int before = 0;
        // Counts the digits before the point: 123.5 reaches 1, 10 and 100 but not 1000, so before
        // is 3 and 14 decimals follow. For 0.5 it stays 0, which gives 17 decimals.
        for (wp power = 1; magnitude >= power; power *= 10) ++before;
        std::string text = chars(value, std::chars_format::fixed, 17 - before);
        // With no decimals std::to_chars writes no point; isfixedtext also needs it to recognise
        // the text.
        if (before == 17) text.push_back('.');
        return text;
    }
    // d.dddddddddddddddde-xx becomes d.ddddddddddddddddE-0xx.
    std::string text = chars(value, std::chars_format::scientific, 16);
    std::size_t e = text.find('e');
    // Skips the e and its sign, then pads to three digits: 1/1024 is 9.7656250000000000e-04 and
    // becomes 9.7656250000000000E-004.
    std::string exponent = text.substr(e + 2);
    while (exponent.size() < 3) exponent.insert(exponent.begin(), '0');
    return text.substr(0, e) + "E" + text[e + 1] + exponent;
}

std::string untrimmedfield(wp value) {
    std::string text = freeformtext(value);
    // Fixed text has at most 20 characters (sign, 0, point, 17 decimals) and scientific text at
    // most 24, so neither subtraction can wrap below zero.
    if (isfixedtext(text)) return std::string(20 - text.size(), ' ') + text + "     ";
    return std::string(25 - text.size(), ' ') + text;
}

std::string timetext(wp seconds) {
    if (std::isnan(seconds)) return "NaN";
    return chars(std::fabs(seconds), std::chars_format::fixed, 3);
}

FreeFormRecord& FreeFormRecord::text(std::string_view text) {
    items_.append(text);
    // Set even for an empty text, so such a record is a blank and CR LF, not CR LF alone.
    hasitems_ = true;
    return *this;
}

FreeFormRecord& FreeFormRecord::tab() {
    return text("\t");
}

FreeFormRecord& FreeFormRecord::number(int value) {
    return text(freeformtext(value));
}

FreeFormRecord& FreeFormRecord::number(wp value) {
    return text(freeformtext(value));
}

FreeFormRecord& FreeFormRecord::field(wp value) {
    return text(untrimmedfield(value));
}

std::string FreeFormRecord::line() const {
    return hasitems_ ? " " + items_ + "\r\n" : "\r\n";
}

RecordFile::RecordFile(const std::string& filename, Mode mode) : filename_(filename) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::create ? O_TRUNC : O_APPEND);
    if (mode == Mode::open) {
        // Created here only when it was missing, so that a discarded file was this object's own.
        descriptor_ = ::open(filename.c_str(), flags | O_EXCL, 0666);
        created_ = descriptor_ >= 0;
    }
    // Open mode gets here without a descriptor when the file already exists; created_ then stays
    // false and discard() keeps the file.
    if (descriptor_ < 0) descriptor_ = ::open(filename.c_str(), flags, 0666);
    if (descriptor_ < 0)
        throw InputOutputError(filename, std::string("cannot open for writing: ") + std::strerror(errno));
}

RecordFile::~RecordFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void RecordFile::write(const FreeFormRecord& record) {
    write(record.line());
}

void RecordFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A short write goes round again with the rest. A return of 0 sets no errno, so it is
        // reported as a full disk.
        if (written <= 0)
            throw InputOutputError(filename_, std::string("cannot write: ") +
                                                  std::strerror(written < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

long long RecordFile::end() const {
    const off_t size = ::lseek(descriptor_, 0, SEEK_END);
    if (size < 0) throw InputOutputError(filename_, std::string("cannot write: ") + std::strerror(errno));
    return static_cast<long long>(size);
}

void RecordFile::truncate(long long size) noexcept {
    if (descriptor_ >= 0) (void)!::ftruncate(descriptor_, static_cast<off_t>(size));
}

void RecordFile::discard() noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    // Clearing created_ afterwards keeps a second call from removing a later file of the same
    // name.
    if (created_) ::unlink(filename_.c_str());
    created_ = false;
}

void RecordFile::close() {
    const int descriptor = descriptor_;
    // Forgotten before closing, so that the destructor does not close the same number again when
    // this throws.
    descriptor_ = -1;
    if (descriptor >= 0 && ::close(descriptor) != 0)
        throw InputOutputError(filename_, std::string("cannot write: ") + std::strerror(errno));
}

} // namespace velmora
