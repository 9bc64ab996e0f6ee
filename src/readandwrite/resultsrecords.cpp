#include "readandwrite/resultsrecords.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace velmora {

namespace {

constexpr std::string_view blockstart = "Frame:";

struct Line {
    std::string_view bytes;   // the line with its line end
    std::string_view content; // without it
    bool ended = false;
};

// Reads the lines of a text one by one. A CR at the very end of a text whose lines end with CR LF is
// the first half of a cut line end.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {
        const std::size_t first = text.find_first_of("\r\n");
        crlf_ = first != std::string_view::npos && text.substr(first, 2) == "\r\n";
    }

    bool next(Line& line) {
        if (at_ >= text_.size()) return false;
        const std::size_t end = text_.find_first_of("\r\n", at_);
        std::size_t after = end;
        if (end == std::string_view::npos) {
            after = text_.size();
        } else if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') {
            after = end + 2;
        } else {
            after = end + 1;
        }
        line.content = text_.substr(at_, (end == std::string_view::npos ? text_.size() : end) - at_);
        line.bytes = text_.substr(at_, after - at_);
        line.ended = end != std::string_view::npos &&
                     !(crlf_ && after == end + 1 && text_[end] == '\r' && after == text_.size());
        at_ = after;
        return true;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool crlf_ = false;
};

std::string_view stripped(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The frame number at the start of `text`, after blanks, followed by `stop` or the end of the text.
std::optional<int> framenumber(std::string_view text, char stop) {
    text = stripped(text);
    int frame = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame);
    if (error != std::errc() || end == text.data() || frame < 1) return std::nullopt;
    const std::string_view rest = text.substr(static_cast<std::size_t>(end - text.data()));
    if (!rest.empty() && rest.front() != stop) return std::nullopt;
    return frame;
}

// Whether the number at the start of a line is whole: what follows it (the line end, even the first
// half of a cut one) was written.
bool numbered(const Line& line) {
    return line.ended || line.bytes.size() > line.content.size();
}

// Whether a block ends whole: its last lines the mean-error line and at least one blank line.
bool wholeblock(std::string_view bytes) {
    Lines lines(bytes);
    Line line;
    bool mean = false, ended = false;
    int blanks = 0;
    while (lines.next(line)) {
        ended = line.ended;
        const std::string_view content = stripped(line.content);
        if (content.empty()) {
            ++blanks;
        } else {
            mean = content.starts_with("Mean error squared");
            blanks = 0;
        }
    }
    return mean && blanks > 0 && ended;
}

} // namespace

std::vector<std::string_view> textlines(std::string_view text) {
    std::vector<std::string_view> contents;
    Lines lines(text);
    Line line;
    while (lines.next(line)) contents.push_back(line.content);
    return contents;
}

void extendpiece(std::string_view& piece, std::string_view next) {
    piece = piece.empty() ? next : std::string_view(piece.data(), piece.size() + next.size());
}

std::string ResultsRecords::cutframe() const {
    const int frame = records.empty() ? 0 : records.back().frame;
    return frame > 0 ? "its last frame, " + std::to_string(frame) + ", is cut off"
                     : "its last frame is cut off";
}

ResultsRecords dividerecords(std::string_view text, const std::string& name, ResultsLayout layout,
                             char separator) {
    ResultsRecords divided;
    Lines lines(text);
    Line line;
    bool ended = true; // whether the last line has its line end
    for (int number = 1; lines.next(line); ++number) {
        ended = line.ended;
        const std::string_view content = stripped(line.content);
        if (layout == ResultsLayout::rows) {
            if (number == 1) {
                divided.header = line.bytes;
                continue;
            }
            const std::optional<int> frame = framenumber(line.content, separator);
            const bool known =
                frame && (numbered(line) || line.content.find(separator) != std::string_view::npos);
            if (!known && line.ended)
                throw InputOutputError(name, "line " + std::to_string(number) +
                                                 ": a row must begin with its frame number");
            divided.records.push_back({known ? *frame : 0, number, line.bytes});
            continue;
        }
        // Blocks. A cut last line after a whole block (or after the header, when it may be the start
        // of "Frame:") can only be the first line of the next block.
        bool starts = content.starts_with(blockstart);
        if (!line.ended && !starts)
            starts = divided.records.empty() ? blockstart.starts_with(content) && !line.content.empty()
                                             : wholeblock(divided.records.back().bytes);
        if (!starts) {
            extendpiece(divided.records.empty() ? divided.header : divided.records.back().bytes, line.bytes);
            continue;
        }
        const std::optional<int> frame =
            numbered(line) ? framenumber(content.substr(std::min(content.size(), blockstart.size())), '\t')
                           : std::nullopt;
        if (!frame && line.ended)
            throw InputOutputError(name, "line " + std::to_string(number) +
                                             ": a frame block must begin with the frame's number");
        divided.records.push_back({frame.value_or(0), number, line.bytes});
    }
    if (!divided.records.empty()) {
        const FrameRecord& last = divided.records.back();
        divided.cut = layout == ResultsLayout::rows ? !ended : !wholeblock(last.bytes);
    }
    return divided;
}

} // namespace velmora
