#pragma once
// Ctrl+, and the first start: the settings of config.ini as a form. "Check"
// asks the service about the key and the models without holding the
// window; "Save" writes the form through the settings writer (a minimal edit
// of the file); "Cancel" writes nothing.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/ini_reader.h"
#include "config/settings.h"
#include "config/settings_edit.h"
#include "service/service_exchange.h"
#include "service/setup_check.h"
#include "window/settings_tasks.h"

namespace velloquin {

struct settings_dialog_setup {
    std::string config_path;  // the file the form shows and Save writes (need not exist)
    // One line at the top saying why the dialog opened by itself; empty: none.
    QString reason;
    bool reason_is_fault = false;  // shown in the error colour
    client_hooks hooks;            // for Check
    // The system's defaults under the file: what a key the file lacks shows
    // (see settings.h); empty: none.
    std::string defaults_path{};
};

class settings_dialog final : public QDialog {
    Q_OBJECT
public:
    // The form filled from the file (every key its default when there is
    // none; a value the reader refuses shown as written). The keyring is
    // asked at once, off the window's thread, whether it can keep the key.
    settings_dialog(QWidget* parent, settings_dialog_setup setup);
    ~settings_dialog() override;
    settings_dialog(const settings_dialog&) = delete;
    settings_dialog& operator=(const settings_dialog&) = delete;

    // The key field has the focus (the first start).
    void focus_key();

    bool busy() const;  // the keyring, Check or Save still going

    // Esc or Cancel: closes without writing, unless a save is under way.
    void reject() override;

signals:
    void saved();              // the file holds the form now
    void checked();            // Check's results are shown
    void keyring_looked_at();  // the keyring box is enabled or says why not

private:
    struct field {
        const char* setting;  // the key of section [openai]
        QString label;        // as the form names it
        QWidget* widget;
        std::function<QString()> text;  // as a line of the file would hold it
        QString filled{};               // what the form showed when filled; Save sends only a change of it
    };

    void place_widgets();
    settings unset_values(const ini_section& written);
    void fill(const ini_section& written);
    void look_at_keyring();
    void show_keyring(const keyring_look& look);
    void check();
    void show_check(const setup_check& result);
    void save();
    void finish_save(const std::optional<std::string>& failure);
    // The form's changes of the file: each field the user changed since
    // fill(); the key as the keyring box says, or, while the box is off, only
    // a key the user changed (into the file).
    std::vector<setting_change> changes(bool key_in_keyring) const;
    // The form's value, or nothing with the field at fault named and focused.
    std::optional<settings> checked_value();
    void say(const QString& text, bool error);
    void mark_fault(QWidget* widget);
    void set_busy(bool busy);
    void refit();
    QLabel* add_result_label(const char* name);

    settings_dialog_setup setup_;
    ini_section written_;  // the file's keys as written
    bool key_was_in_keyring_ = false;
    QString filled_key_;  // the key field as fill() showed it
    std::vector<field> fields_;
    std::shared_ptr<std::atomic<bool>> cancelled_;  // ends a Check still going when the dialog closes

    QLabel* reason_label_ = nullptr;
    QLineEdit* api_key_ = nullptr;
    QCheckBox* show_key_ = nullptr;
    QLabel* key_result_ = nullptr;
    QCheckBox* keyring_box_ = nullptr;
    QLabel* keyring_note_ = nullptr;
    QLineEdit* organization_ = nullptr;
    QLineEdit* base_url_ = nullptr;
    QComboBox* chunk_model_ = nullptr;
    QLabel* chunk_result_ = nullptr;
    QComboBox* final_model_ = nullptr;
    QLabel* final_result_ = nullptr;
    QSpinBox* concurrent_requests_ = nullptr;
    QLineEdit* essay_language_ = nullptr;
    QComboBox* essay_style_ = nullptr;
    QCheckBox* stream_ = nullptr;
    QCheckBox* ocr_ = nullptr;
    QLineEdit* ocr_languages_ = nullptr;
    QCheckBox* journal_ = nullptr;
    QLabel* note_ = nullptr;  // a refused value, a failed save, what Check found
    QLabel* file_label_ = nullptr;
    QPushButton* check_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;

    QFutureWatcher<keyring_look> keyring_watch_;
    QFutureWatcher<setup_check> check_watch_;
    QFutureWatcher<std::optional<std::string>> save_watch_;
};

// Opens the settings over `window` (window-modal, not waiting) and returns
// them; they delete themselves when closed.
settings_dialog* open_settings(QWidget& window, settings_dialog_setup setup);

// Ctrl+, and the menu's "Settings" open the settings of `config_path`.
class main_window;
void connect_settings(main_window& window, const std::string& config_path, const std::string& defaults_path);

}  // namespace velloquin
