/*
 * Shields a run from the window's user by means of an object that lives as long as the run. The
 * constructor disables the buttons and installs two event filters: one on the application, which
 * stops input before it reaches its target, and one on the root widget, which turns closing into a
 * callback. The destructor undoes these steps and gives the focus back.
 */
#include "run_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>

namespace velloquin {

namespace {

// Swallows every user input event sent anywhere in the application. A
// shortcut override is accepted so that no shortcut fires either.
class input_filter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!is_user_input_event(*event)) return false;
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        else event->ignore();
        return true;
    }
};

// Turns a request to close the window into a call of `on_close`.
class close_filter final : public QObject {
public:
    explicit close_filter(std::function<void()> on_close) : on_close_(std::move(on_close)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        event->ignore();  // the window stays; the run still owns it
        // With an empty callback the close is still refused.
        if (on_close_) on_close_();
        return true;
    }

private:
    std::function<void()> on_close_;
};

void set_buttons_enabled(main_window& window, bool enabled) {
    for (QPushButton* button : {window.load_button, window.save_as_button, window.summarize_button}) {
        button->setEnabled(enabled);
    }
}

}  // namespace

// Close is not in the list, so it passes the application's filter and reaches the close filter on
// the root; paint, move and resize events pass too.
bool is_user_input_event(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
    }
}

// The focus is read in the initialisers, before the body disables the buttons, because a widget
// loses the focus when it is disabled.
run_guard::run_guard(main_window& window, std::function<void()> on_close)
    : window_(window),
      focus_(QApplication::focusWidget()),
      input_filter_(std::make_unique<input_filter>()),
      close_filter_(std::make_unique<close_filter>(std::move(on_close))) {
    set_buttons_enabled(window_, false);
    QCoreApplication::instance()->installEventFilter(input_filter_.get());
    window_.root->installEventFilter(close_filter_.get());
}

run_guard::~run_guard() {
    window_.root->removeEventFilter(close_filter_.get());
    QCoreApplication::instance()->removeEventFilter(input_filter_.get());
    // The buttons are enabled before the focus returns, since a disabled button cannot take it.
    // focus_ is null if its widget was deleted during the run.
    set_buttons_enabled(window_, true);
    if (focus_) focus_->setFocus(Qt::OtherFocusReason);
}

}  // namespace velloquin
