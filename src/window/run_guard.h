#pragma once
// What holds for the length of a run started from the window: the three
// buttons are disabled, the user's clicks, keys, wheel turns and drops are
// dropped (not kept for later), and closing the window calls `on_close`
// instead of closing it. The window keeps painting and the desktop keeps
// moving and resizing it.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "main_window.h"

namespace velloquin {

// True for the events that carry the user's input to a widget.
bool is_user_input_event(const QEvent& event);

class run_guard {
public:
    run_guard(main_window& window, std::function<void()> on_close);
    ~run_guard();
    run_guard(const run_guard&) = delete;
    run_guard& operator=(const run_guard&) = delete;

private:
    main_window& window_;
    QPointer<QWidget> focus_;
    std::unique_ptr<QObject> input_filter_;
    std::unique_ptr<QObject> close_filter_;
};

}  // namespace velloquin
