#pragma once
// Reads the system's font configuration on a thread of its own while the
// program connects to the display, so that the window's first text does not
// wait for it. fontconfig keeps one configuration per process and makes it
// safely; Qt then finds it ready. Elsewhere than fontconfig systems this
// does nothing.

#include <thread>

namespace velloquin {

class font_warmup {
public:
    font_warmup();
    ~font_warmup();  // waits for the thread
    font_warmup(const font_warmup&) = delete;
    font_warmup& operator=(const font_warmup&) = delete;

private:
    std::thread thread_;
};

}  // namespace velloquin
