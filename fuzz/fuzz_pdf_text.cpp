// PDF text extraction on arbitrary bytes: every input ends in a result or a
// run_error (anything else escaping is a crash), and a result is sound.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/run_error.h"
#include "pdf/pdf_text_in_process.h"
#include "text/text_preparation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto result = velloquin::read_pdf_text_from_bytes(bytes, "fuzz.pdf");
        if (result.page_count <= 0 || result.pages_without_text >= result.page_count ||
            velloquin::count_words(result.text) == 0) {
            __builtin_trap();
        }
    } catch (const velloquin::run_error&) {}
    return 0;
}
