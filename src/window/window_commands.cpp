#include "window/window_commands.h"

#include <QKeySequence>
#include <QShortcut>

#include "window/pdf_drop.h"

namespace velloquin {

namespace {

void give_shortcut(QPushButton& button, const QKeySequence& keys, const QString& purpose) {
    button.setShortcut(keys);
    button.setToolTip(QStringLiteral("%1 (%2)").arg(purpose, keys.toString(QKeySequence::NativeText)));
}

}  // namespace

window_run& connect_window_commands(main_window& window, file_dialog dialog, run_context& context) {
    QWidget* root = window.root.get();
    auto* run = new window_run(window, context);
    QObject::connect(window.load_button, &QPushButton::clicked, root, [&window, dialog] { load_pdf(window, dialog); });
    QObject::connect(window.save_as_button, &QPushButton::clicked, root,
                     [&window, dialog] { save_summary(window, dialog); });
    QObject::connect(window.summarize_button, &QPushButton::clicked, root, [run] { run->start(); });

    give_shortcut(*window.load_button, QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("Choose the paper"));
    give_shortcut(*window.save_as_button, QKeySequence(Qt::CTRL | Qt::Key_S),
                  QStringLiteral("Choose the file that receives the summary"));
    give_shortcut(*window.summarize_button, QKeySequence(Qt::CTRL | Qt::Key_Return),
                  QStringLiteral("Summarize the paper"));
    // Enter on the keypad does what Return does.
    auto* keypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), root);
    QObject::connect(keypad, &QShortcut::activated, root, [&window] {
        if (window.summarize_button->isEnabled()) window.summarize_button->animateClick();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    QObject::connect(escape, &QShortcut::activated, run, [run] { run->cancel(); });

    QWidget::setTabOrder(window.load_button, window.save_as_button);
    QWidget::setTabOrder(window.save_as_button, window.summarize_button);
    QWidget::setTabOrder(window.summarize_button, window.summary_output);

    accept_pdf_drops(window);
    return *run;
}

}  // namespace velloquin
