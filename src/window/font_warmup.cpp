#include "font_warmup.h"

#if VELLOQUIN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace velloquin {

font_warmup::font_warmup() {
#if VELLOQUIN_HAVE_FONTCONFIG
    // Parsing fonts.conf and its included files and opening the font caches:
    // several milliseconds that would otherwise come with the first text.
    thread_ = std::thread([] { FcInit(); });
#endif
}

font_warmup::~font_warmup() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace velloquin
