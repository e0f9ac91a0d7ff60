// Reading the service's answers on arbitrary bodies: parse_chat_answer gives an
// answer or an answer_error; the error readers never throw, and the excerpt is
// one printable line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/chat_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        velloquin::parse_chat_answer(body);
    } catch (const velloquin::answer_error&) {}
    velloquin::parse_service_error(body);
    velloquin::describe_service_error(body);
    for (const char ch : velloquin::body_excerpt(body)) {
        if (ch == '\n' || ch == '\r') __builtin_trap();
    }
    return 0;
}
