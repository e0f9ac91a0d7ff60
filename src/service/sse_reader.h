#pragma once
// Server-sent events, read incrementally: bytes in as they arrive, whole
// events out. Pure: no I/O, no allocation beyond the event being built.

#include <functional>
#include <string>
#include <string_view>

namespace velloquin {

// One event: its type ("message" unless an "event:" line named another) and
// its data ("data:" lines joined by "\n").
struct sse_event {
    std::string type;
    std::string data;
    bool operator==(const sse_event&) const = default;
};

// Lines end in CRLF, LF or CR; bytes may be split anywhere across calls
// (inside a line end, inside a UTF-8 sequence): only whole lines are read, so
// an event's data is never cut. Comment lines (": keep-alive") and the fields
// "id" and "retry" are skipped. A blank line ends an event.
class sse_reader {
public:
    using event_handler = std::function<void(const sse_event&)>;

    // Reads `bytes` and hands every event they complete to `on_event`, in order.
    void feed(std::string_view bytes, const event_handler& on_event);

    // The stream ended: an event whose lines all arrived but whose blank line
    // did not is handed out; a line cut short is dropped.
    void finish(const event_handler& on_event);

private:
    void take_line(std::string_view line, const event_handler& on_event);
    void dispatch(const event_handler& on_event);

    std::string line_;       // the line being read, without its end
    bool after_cr_ = false;  // the last byte read was a CR (a LF right after it belongs to it)
    bool at_start_ = true;   // nothing read yet (a byte order mark is skipped)
    bool has_data_ = false;  // the event being built has a data line
    sse_event event_;
};

}  // namespace velloquin
