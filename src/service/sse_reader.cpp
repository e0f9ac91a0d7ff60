#include "service/sse_reader.h"

namespace velloquin {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

void sse_reader::feed(std::string_view bytes, const event_handler& on_event) {
    if (at_start_) {
        // The mark may itself arrive in pieces: wait until three bytes are known.
        line_.append(bytes);
        if (line_.size() < byte_order_mark.size() && byte_order_mark.substr(0, line_.size()) == line_) return;
        at_start_ = false;
        std::string first = std::move(line_);
        line_.clear();
        std::string_view rest = first;
        if (rest.substr(0, byte_order_mark.size()) == byte_order_mark) rest.remove_prefix(byte_order_mark.size());
        feed(rest, on_event);
        return;
    }
    std::size_t start = 0;
    if (after_cr_ && !bytes.empty()) {
        after_cr_ = false;
        if (bytes.front() == '\n') start = 1;
    }
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        // A whole line: read in place when nothing of it was held back.
        if (line_.empty()) {
            take_line(bytes.substr(start, i - start), on_event);
        } else {
            line_.append(bytes.substr(start, i - start));
            take_line(line_, on_event);
            line_.clear();
        }
        if (c == '\r') {
            if (i + 1 == bytes.size()) {
                after_cr_ = true;
            } else if (bytes[i + 1] == '\n') {
                ++i;
            }
        }
        start = i + 1;
    }
    line_.append(bytes.substr(start));
}

void sse_reader::finish(const event_handler& on_event) {
    line_.clear();
    after_cr_ = false;
    dispatch(on_event);
}

void sse_reader::take_line(std::string_view line, const event_handler& on_event) {
    if (line.empty()) {
        dispatch(on_event);
        return;
    }
    if (line.front() == ':') return;  // a comment
    const auto colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field == "data") {
        if (has_data_) event_.data += '\n';
        event_.data.append(value);
        has_data_ = true;
    } else if (field == "event") {
        event_.type.assign(value);
    }
}

void sse_reader::dispatch(const event_handler& on_event) {
    if (has_data_) {
        if (event_.type.empty()) event_.type = "message";
        on_event(event_);
    }
    event_.type.clear();
    event_.data.clear();
    has_data_ = false;
}

}  // namespace velloquin
