/*
 * Builds the settings form, fills it from the file, and sends the slow work (asking the keyring,
 * checking with the service, saving) to other threads. Each task gets copies of what it needs, and
 * its result comes back through a QFutureWatcher to a method that updates the widgets. The list
 * fields_ ties each setting to its widget, to its text as the file would hold it and to the text
 * first shown, so validation, fault marking and saving all walk the same list. The API key stays
 * outside that list, because the keyring box decides where it goes. The widgets must be placed
 * before the form is filled, and filled before the keyring is asked.
 */
#include "window/settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>
#include <cstdlib>
#include <exception>

#include "base/run_error.h"
#include "config/config_error.h"
#include "config/setting_keys.h"
#include "service/model_list.h"
#include "window/main_window.h"
#include "window/shown_line.h"
#include "window/window_styles.h"

namespace velloquin {

namespace {

// The style sheet selects on this dynamic property and mark_fault() sets it, so both have to use
// the same name.
constexpr const char* fault_property = "fault";

// What the file says for `name`, or the default's text when it says nothing.
QString written_or_default(const ini_section& written, const char* name, const settings& defaults) {
    const auto found = written.find(name);
    return QString::fromStdString(found != written.end() ? found->second : setting_text(defaults, name));
}

// The arg() call applies to the literal alone, not to the label style in front of it. %1 stands
// three times and is replaced each time by the property name, giving for example
// QLineEdit[fault="true"].
QString dialog_style() {
    return toned_label_style() + QStringLiteral(
                                     "QLineEdit[%1=\"true\"], QComboBox[%1=\"true\"], QSpinBox[%1=\"true\"]"
                                     " { border: 1px solid %2; }")
                                     .arg(QLatin1String(fault_property), QLatin1String(colour::error));
}

QLineEdit* make_line(QWidget& parent, const char* name, const QString& spoken) {
    auto* line = new QLineEdit(&parent);
    line->setObjectName(QLatin1String(name));
    line->setAccessibleName(spoken);
    return line;
}

// Editable, so that a model can be typed before show_check() has put any names in the list, or
// when the wanted one is not among them.
QComboBox* make_model_list(QWidget& parent, const char* name, const QString& spoken) {
    auto* list = new QComboBox(&parent);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(spoken);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);  // Return saves the form
    list->setMinimumContentsLength(24);
    return list;
}

// The text carries an & for the keyboard shortcut, which a screen reader should not speak: "K&eep
// the key" gets the accessible name "Keep the key".
QCheckBox* make_box(QWidget& parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, &parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    return box;
}

}  // namespace

settings_dialog::settings_dialog(QWidget* parent, settings_dialog_setup setup)
    : QDialog(parent), setup_(std::move(setup)), cancelled_(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(QStringLiteral("settings_dialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setStyleSheet(dialog_style());
    setMinimumWidth(560);
    // Comes first because say() writes to note_ and fill() walks fields_, and both exist only once
    // the widgets are placed.
    place_widgets();
    // A file that cannot be read does not stop the dialog: written_ stays empty, so the form shows
    // defaults, with the cause in the note.
    try {
        written_ = written_settings(setup_.config_path);
    } catch (const std::exception& e) {  // ini_error: the file cannot be read or is not INI
        say(shown_line(e.what()), true);
    }
    fill(written_);
    // The watchers are connected before any future is set, so that a task which ends quickly
    // cannot finish unheard.
    connect(&keyring_watch_, &QFutureWatcher<keyring_look>::finished, this,
            [this] { show_keyring(keyring_watch_.result()); });
    connect(&check_watch_, &QFutureWatcher<setup_check>::finished, this, [this] { show_check(check_watch_.result()); });
    connect(&save_watch_, &QFutureWatcher<std::optional<std::string>>::finished, this,
            [this] { finish_save(save_watch_.result()); });
    // Needs fill() done: it reads the base URL field and key_was_in_keyring_.
    look_at_keyring();
}

// Does not wait for a check still going. The task shares ownership of the flag, so it can go on
// reading it after the dialog is gone.
settings_dialog::~settings_dialog() { cancelled_->store(true); }

// Hidden until show_check() has something to say, so the form shows no empty rows before the first
// check.
QLabel* settings_dialog::add_result_label(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(QStringLiteral("Check result"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void settings_dialog::place_widgets() {
    auto* layout = new QVBoxLayout(this);
    reason_label_ = new QLabel(setup_.reason, this);
    reason_label_->setObjectName(QStringLiteral("reason_label"));
    reason_label_->setAccessibleName(QStringLiteral("Why the settings opened"));
    reason_label_->setWordWrap(true);
    reason_label_->setVisible(!setup_.reason.isEmpty());
    if (setup_.reason_is_fault) set_tone(*reason_label_, error_tone);
    layout->addWidget(reason_label_);

    auto* form = new QFormLayout;
    layout->addLayout(form);

    api_key_ = make_line(*this, "api_key", QStringLiteral("API key"));
    api_key_->setEchoMode(QLineEdit::Password);
    show_key_ = make_box(*this, "show_key", QStringLiteral("Show"));
    connect(show_key_, &QCheckBox::toggled, this,
            [this](bool shown) { api_key_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    auto* key_row = new QHBoxLayout;
    key_row->addWidget(api_key_, 1);
    key_row->addWidget(show_key_);
    auto* key_label = new QLabel(QStringLiteral("API &key:"), this);
    key_label->setBuddy(api_key_);
    form->addRow(key_label, key_row);
    key_result_ = add_result_label("key_result");
    form->addRow(QString(), key_result_);
    keyring_box_ = make_box(*this, "keyring_box", QStringLiteral("K&eep the key in the system keyring"));
    keyring_box_->setEnabled(false);  // until the keyring has answered
    form->addRow(QString(), keyring_box_);
    keyring_note_ = new QLabel(QStringLiteral("Asking the system keyring…"), this);
    keyring_note_->setObjectName(QStringLiteral("keyring_note"));
    keyring_note_->setAccessibleName(QStringLiteral("System keyring"));
    keyring_note_->setWordWrap(true);
    form->addRow(QString(), keyring_note_);

    organization_ = make_line(*this, "organization", QStringLiteral("Organization"));
    form->addRow(QStringLiteral("&Organization:"), organization_);
    base_url_ = make_line(*this, "base_url", QStringLiteral("Base URL"));
    form->addRow(QStringLiteral("&Base URL:"), base_url_);
    chunk_model_ = make_model_list(*this, "chunk_model", QStringLiteral("Chunk model"));
    form->addRow(QStringLiteral("C&hunk model:"), chunk_model_);
    chunk_result_ = add_result_label("chunk_result");
    form->addRow(QString(), chunk_result_);
    final_model_ = make_model_list(*this, "final_model", QStringLiteral("Final model"));
    form->addRow(QStringLiteral("&Final model:"), final_model_);
    final_result_ = add_result_label("final_result");
    form->addRow(QString(), final_result_);
    concurrent_requests_ = new QSpinBox(this);
    concurrent_requests_->setObjectName(QStringLiteral("concurrent_requests"));
    concurrent_requests_->setAccessibleName(QStringLiteral("Requests at once"));
    // QSpinBox clamps to this range: setValue(20) would show 16, and the text read back is then
    // "16".
    concurrent_requests_->setRange(1, 16);
    form->addRow(QStringLiteral("&Requests at once:"), concurrent_requests_);
    stream_ = make_box(*this, "stream", QStringLiteral("Show the essay while it is &written (stream)"));
    form->addRow(QString(), stream_);
    essay_language_ = make_line(*this, "essay_language", QStringLiteral("Essay language"));
    essay_language_->setPlaceholderText(QStringLiteral("English"));
    form->addRow(QStringLiteral("Essay &language:"), essay_language_);
    essay_style_ = new QComboBox(this);
    essay_style_->setObjectName(QStringLiteral("essay_style"));
    essay_style_->setAccessibleName(QStringLiteral("Essay style"));
    // The item text is exactly the name the settings use, because the field's text is later taken
    // from the list unchanged.
    for (const essay_style style : {essay_style::essay, essay_style::sections, essay_style::key_points}) {
        essay_style_->addItem(QString::fromUtf8(essay_style_name(style).data(), essay_style_name(style).size()));
    }
    form->addRow(QStringLiteral("Essay s&tyle:"), essay_style_);
    ocr_ = make_box(*this, "ocr", QStringLiteral("Read &scanned pages with OCR"));
    form->addRow(QString(), ocr_);
    ocr_languages_ = make_line(*this, "ocr_languages", QStringLiteral("OCR languages"));
    form->addRow(QStringLiteral("OCR lan&guages:"), ocr_languages_);
    // toggled fires only on a change, so fill() also sets the enabled state itself: setting an
    // unticked box to unticked would leave the languages enabled.
    connect(ocr_, &QCheckBox::toggled, ocr_languages_, &QWidget::setEnabled);
    journal_ = make_box(*this, "journal", QStringLiteral("Keep a &journal of runs and essays"));
    form->addRow(QString(), journal_);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setAccessibleName(QStringLiteral("Result"));
    note_->setWordWrap(true);
    layout->addWidget(note_);
    QString file_text = QStringLiteral("Save writes to %1").arg(shown_line(setup_.config_path));
    if (has_system_defaults(setup_.defaults_path)) {
        file_text += QStringLiteral("; what it leaves unset comes from %1").arg(shown_line(setup_.defaults_path));
    }
    file_label_ = new QLabel(file_text, this);
    file_label_->setObjectName(QStringLiteral("config_file_label"));
    file_label_->setAccessibleName(QStringLiteral("Settings file"));
    file_label_->setWordWrap(true);
    layout->addWidget(file_label_);

    auto* buttons = new QDialogButtonBox(this);
    check_button_ = buttons->addButton(QStringLiteral("&Check"), QDialogButtonBox::ActionRole);
    save_button_ = buttons->addButton(QDialogButtonBox::Save);
    cancel_button_ = buttons->addButton(QDialogButtonBox::Cancel);
    check_button_->setAccessibleName(QStringLiteral("Check"));
    save_button_->setAccessibleName(QStringLiteral("Save"));
    cancel_button_->setAccessibleName(QStringLiteral("Cancel"));
    // Push buttons in a QDialog are auto-default, so one with the focus would take Return. Turning
    // that off here leaves Return to Save.
    check_button_->setAutoDefault(false);
    cancel_button_->setAutoDefault(false);
    save_button_->setDefault(true);  // Return
    layout->addWidget(buttons);
    connect(check_button_, &QPushButton::clicked, this, [this] { check(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);

    // In the form's order, each as the file names it.
    const auto line_text = [](const QLineEdit* line) { return [line] { return line->text(); }; };
    // Returns a function that reads the widget when it is called, not the text of this moment, so
    // changes() sees the form as it then stands.
    const auto list_text = [](const QComboBox* list) { return [list] { return list->currentText(); }; };
    // The order counts: checked_value() goes through it and stops at the first refused field.
    // Since the functions read the widgets, they must be built after all of these exist.
    fields_ = {
        {"organization", QStringLiteral("Organization"), organization_, line_text(organization_)},
        {"base_url", QStringLiteral("Base URL"), base_url_, line_text(base_url_)},
        {"chunk_model", QStringLiteral("Chunk model"), chunk_model_, list_text(chunk_model_)},
        {"final_model", QStringLiteral("Final model"), final_model_, list_text(final_model_)},
        {"concurrent_requests", QStringLiteral("Requests at once"), concurrent_requests_,
         [this] { return QString::number(concurrent_requests_->value()); }},
        {"stream", QStringLiteral("Stream"), stream_,
         [this] { return stream_->isChecked() ? QStringLiteral("true") : QStringLiteral("false"); }},
        {"essay_language", QStringLiteral("Essay language"), essay_language_, line_text(essay_language_)},
        {"essay_style", QStringLiteral("Essay style"), essay_style_, list_text(essay_style_)},
        {"ocr", QStringLiteral("OCR"), ocr_,
         [this] { return ocr_->isChecked() ? QStringLiteral("on") : QStringLiteral("off"); }},
        {"ocr_languages", QStringLiteral("OCR languages"), ocr_languages_, line_text(ocr_languages_)},
        // Turned on: the default place.
        {"journal", QStringLiteral("Journal"), journal_,
         [this] { return journal_->isChecked() ? QString() : QStringLiteral("off"); }},
    };
}

// What a key the file lacks shows: the system's default when it sets one.
settings settings_dialog::unset_values(const ini_section& written) {
    // When the system's defaults cannot be used, the form still opens with the built-in ones and
    // the cause stays in the note.
    try {
        return base_settings(setup_.config_path, written, setup_.defaults_path);
    } catch (const std::exception& e) {  // config_error, ini_error of the system's file
        say(shown_line(e.what()), true);
        return default_settings(setup_.config_path);
    }
}

void settings_dialog::fill(const ini_section& written) {
    // Two sources feed the widgets. Text lines show the file's own text, even if refused, or else
    // the default; boxes, the number and the style can show only a parsed value, so they take it
    // from `shown`.
    const settings defaults = unset_values(written);
    settings shown = defaults;  // each key the file holds that the reader takes
    ini_section refused;        // the others
    for (const std::string_view name : setting_names()) {
        const auto found = written.find(std::string(name));
        if (found == written.end()) continue;
        try {
            set_setting(shown, name, found->second);
        } catch (const config_error&) {
            // Shown as written where the form has a line for it; Save names it.
            refused.insert(*found);
        }
    }
    // The box is ticked here while still disabled. Until show_keyring() runs, "ticked but
    // disabled" therefore means that the key belongs in the keyring and no answer has come yet,
    // which save() relies on.
    key_was_in_keyring_ = shown.service.key_place == key_store::keyring;
    keyring_box_->setChecked(key_was_in_keyring_);
    api_key_->setText(written_or_default(written, "api_key", defaults));
    // The key as it was before the keyring answers. While the box is disabled, changes() and
    // save() compare against this to tell whether the user typed another one.
    filled_key_ = api_key_->text();
    organization_->setText(written_or_default(written, "organization", defaults));
    base_url_->setText(written_or_default(written, "base_url", defaults));
    chunk_model_->setCurrentText(written_or_default(written, "chunk_model", defaults));
    final_model_->setCurrentText(written_or_default(written, "final_model", defaults));
    concurrent_requests_->setValue(shown.service.concurrent_requests);
    stream_->setChecked(shown.stream);
    essay_language_->setText(written_or_default(written, "essay_language", defaults));
    essay_style_->setCurrentText(QString::fromStdString(setting_text(shown, "essay_style")));
    ocr_->setChecked(shown.ocr.enabled);
    ocr_languages_->setText(written_or_default(written, "ocr_languages", defaults));
    ocr_languages_->setEnabled(shown.ocr.enabled);
    // Only on or off is shown. If the file names a place of its own, the box is ticked and its
    // text is empty both now and at Save, so no change is sent and that place is kept.
    journal_->setChecked(!shown.journaling.off);
    // A refused value counts as filled as written: a field that cannot show
    // it (a box, a number) differs from it, so Save puts the shown value in
    // its place.
    for (field& f : fields_) {
        // If the number is refused as "abc", the spin box shows a number, differs from "abc" and
        // is sent by Save. A refused text line equals its filled text, so it is no change, but
        // checked_value() stops on it. For accepted values the text is read back from the widget,
        // so another spelling of "on" in the file does not count as an edit.
        const auto bad = refused.find(f.setting);
        f.filled = bad != refused.end() ? QString::fromStdString(bad->second) : f.text();
    }
    // A variable that is set but empty counts as not set, so the hint appears only when there is a
    // value to fall back on.
    if (const char* environment_key = std::getenv("OPENAI_API_KEY"); environment_key && *environment_key) {
        api_key_->setPlaceholderText(QStringLiteral("empty: OPENAI_API_KEY is used"));
    }
}

void settings_dialog::focus_key() {
    api_key_->setFocus(Qt::OtherFocusReason);
    api_key_->selectAll();
}

bool settings_dialog::busy() const {
    return keyring_watch_.isRunning() || check_watch_.isRunning() || save_watch_.isRunning();
}

// The keyring answers over D-Bus, which may take a while (it may have to be
// started): the form is usable meanwhile, only the box waits.
void settings_dialog::look_at_keyring() {
    // Widgets may be read only on the window's thread, so the task gets copies.
    const std::string base_url = base_url_->text().trimmed().toStdString();
    const bool with_key = key_was_in_keyring_;
    // The namespace is spelled out because the method of the same name would otherwise hide the
    // free function.
    keyring_watch_.setFuture(
        QtConcurrent::run([base_url, with_key] { return velloquin::look_at_keyring(base_url, with_key); }));
}

void settings_dialog::show_keyring(const keyring_look& look) {
    keyring_box_->setEnabled(look.available);
    if (!look.available) {
        // Unticking ends the "ticked but disabled" state, which would otherwise make save() refuse
        // a changed key for as long as the dialog is open.
        keyring_box_->setChecked(false);
        keyring_note_->setText(
            QStringLiteral("No system keyring here (%1): the key stays in the file.").arg(shown_line(look.reason)));
        keyring_box_->setToolTip(keyring_note_->text());
        refit();
    } else {
        keyring_note_->setText(look.reason.empty() ? QString() : shown_line(look.reason));
        keyring_note_->setVisible(!look.reason.empty());
        // Fills the field only while it is empty, so a key from the file, or one typed while the
        // keyring was being asked, is not overwritten.
        if (look.key && api_key_->text().isEmpty()) api_key_->setText(QString::fromStdString(*look.key));
    }
    emit keyring_looked_at();
}

// Leaves the given widget as the only one marked, and gives it the focus; null clears every mark
// and leaves the focus where it is.
void settings_dialog::mark_fault(QWidget* widget) {
    for (const field& f : fields_) {
        // Skips a widget whose mark is already right. A property never set reads as false, so
        // untouched fields need no first value.
        if (f.widget->property(fault_property).toBool() == (f.widget == widget)) continue;
        f.widget->setProperty(fault_property, f.widget == widget);
        // Qt does not apply a property selector again when the property changes; without this the
        // border would keep its old look.
        repolish(*f.widget);
    }
    // The key field is not in fields_, so it gets the same treatment by hand.
    const bool key_at_fault = widget == api_key_;
    if (api_key_->property(fault_property).toBool() != key_at_fault) {
        api_key_->setProperty(fault_property, key_at_fault);
        repolish(*api_key_);
    }
    if (widget) widget->setFocus(Qt::OtherFocusReason);
}

std::optional<settings> settings_dialog::checked_value() {
    const std::string& path = setup_.config_path;
    // Field by field first, so that the one at fault is named and focused.
    std::vector<field> all = fields_;
    // The key stands first in the form, so it goes to the front and is the first to be reported.
    all.insert(all.begin(), {"api_key", QStringLiteral("API key"), api_key_, [this] { return api_key_->text(); }});
    for (const field& f : all) {
        // A fresh probe for each field, so that a refusal can come only from the field being
        // tried.
        settings probe = default_settings(path);
        try {
            set_setting(probe, f.setting, f.text().toStdString());
        } catch (const config_error& e) {
            mark_fault(f.widget);
            say(f.label + QStringLiteral(": ") + shown_line(e.what()), true);
            return std::nullopt;
        }
    }
    mark_fault(nullptr);
    try {
        // False asks for the typed key itself, not the empty text that stands in the file for a
        // key kept in the keyring. The whole is tried together here, after each field has passed
        // alone.
        return edited_settings(path, changes(false), setup_.defaults_path);
    } catch (const std::exception& e) {  // a key the form does not show, or the file itself
        say(shown_line(e.what()), true);
        return std::nullopt;
    }
}

std::vector<setting_change> settings_dialog::changes(bool key_in_keyring) const {
    std::vector<setting_change> all;
    // With the box enabled, key and place are sent together even if unchanged. For a typed key
    // "abc", true gives an empty api_key with key_store "keyring", so the file holds no copy;
    // false gives "abc" with "file".
    if (keyring_box_->isEnabled()) {
        all.push_back({"api_key", key_in_keyring ? std::string() : api_key_->text().toStdString()});
        all.push_back({"key_store", key_in_keyring ? "keyring" : "file"});
    } else if (api_key_->text() != filled_key_) {
        // No keyring to choose: the key the user typed stays in the file.
        all.push_back({"api_key", api_key_->text().toStdString()});
        all.push_back({"key_store", "file"});
    }
    for (const field& f : fields_) {
        const QString text = f.text();
        // Compares with the text first shown, so an edit that was undone again sends nothing.
        if (text != f.filled) all.push_back({f.setting, text.toStdString()});
    }
    return all;
}

void settings_dialog::check() {
    std::optional<settings> value = checked_value();
    if (!value) return;
    // The environment's key goes only into this copy, for the check; it reaches neither the form
    // nor the file.
    if (value->service.api_key.empty()) {
        if (const char* environment_key = std::getenv("OPENAI_API_KEY")) value->service.api_key = environment_key;
    }
    // Old results have to go first, because show_check() does not touch every label in each case:
    // the final model's stays hidden when the models could not be listed.
    for (QLabel* result : {key_result_, chunk_result_, final_result_}) result->hide();
    say(QStringLiteral("Checking…"), false);
    check_button_->setEnabled(false);
    const client_hooks hooks = setup_.hooks;
    // Captures copies and the shared flag but not the dialog, so the task may outlive it.
    check_watch_.setFuture(QtConcurrent::run([value = *value, hooks, cancelled = cancelled_] {
        try {
            return check_settings(value, hooks, cancelled.get());
        } catch (const std::exception&) {  // run_cancelled: the dialog has closed
            return setup_check{};
        }
    }));
}

void settings_dialog::show_check(const setup_check& result) {
    check_button_->setEnabled(true);
    const auto show = [](QLabel& label, const std::string& item, const std::string& text) {
        label.setText(shown_line(item + text));
        // Only the exact text "ok" is shown without the error tone; anything else is taken as the
        // description of a fault.
        set_tone(label, text == "ok" ? "" : error_tone);
        label.show();
    };
    show(*key_result_, "key: ", result.key);
    if (!result.models_listed) {
        chunk_result_->setText(shown_line(std::string("models: ") + models_not_listed));
        set_tone(*chunk_result_, "");
        chunk_result_->show();
    } else if (result.key_ok()) {
        show(*chunk_result_, "chunk_model: ", result.chunk_model);
        show(*final_result_, "final_model: ", result.final_model);
        for (QComboBox* list : {chunk_model_, final_model_}) {
            // Clearing an editable list also clears its text, and the first item added becomes the
            // current one. Without putting the choice back, a check would change the chosen model
            // and Save would write it.
            const QString chosen = list->currentText();
            list->clear();
            for (const std::string& id : models_to_offer(result.models, result.models.size())) {
                list->addItem(QString::fromStdString(id));
            }
            list->setCurrentText(chosen);
        }
    }
    if (!result.passed()) {
        say(QStringLiteral("Check: see above what is wrong."), true);
    } else {
        say(result.models_listed ? QStringLiteral("Check: the key and both models are fine.")
                                 : QStringLiteral("Check: the key is fine; the models cannot be checked."),
            false);
    }
    refit();
    emit checked();
}

void settings_dialog::save() {
    // Only a save under way blocks another; a keyring look or a check still going does not.
    if (busy() && save_watch_.isRunning()) return;
    // Only the verdict matters here. What is written comes from changes() below, which knows
    // whether the key goes to the keyring.
    if (!checked_value()) return;
    // Holds back only a changed key. With the key as first shown, the other fields can be saved
    // before the keyring answers, since changes() then leaves the key and its place out.
    if (!keyring_box_->isEnabled() && keyring_box_->isChecked() && api_key_->text() != filled_key_) {
        // The key belongs in the keyring, which has not answered yet.
        say(QStringLiteral("API key: the system keyring has not answered yet; Save again when it has"), true);
        return;
    }
    const bool into_keyring = keyring_box_->isEnabled() && keyring_box_->isChecked();
    std::optional<std::string> keyring_key;
    if (into_keyring) {
        keyring_key = api_key_->text().trimmed().toStdString();
        // The key is trimmed first, so one made of spaces counts as empty too.
        if (keyring_key->empty()) {
            mark_fault(api_key_);
            say(QStringLiteral("API key: enter the key to keep in the system keyring"), true);
            return;
        }
    }
    // Set only after the last early return, so a refused form keeps its buttons.
    set_busy(true);
    say(QStringLiteral("Saving…"), false);
    const config_files files{setup_.config_path, setup_.defaults_path};
    const std::string base_url = base_url_->text().trimmed().toStdString();
    // changes() runs here, on the window's thread, while the capture is being made; the task sees
    // only the finished list.
    save_watch_.setFuture(QtConcurrent::run([files, changes = changes(into_keyring), keyring_key, base_url] {
        return save_settings(files, changes, keyring_key, base_url);
    }));
}

// A value means failure and holds its cause. The dialog then stays open with everything typed, so
// the user can try again.
void settings_dialog::finish_save(const std::optional<std::string>& failure) {
    set_busy(false);
    if (failure) {
        say(QStringLiteral("Not saved: ") + shown_line(*failure), true);
        return;
    }
    // Emitted before accept(), which closes the dialog and, when it came from open_settings(),
    // leads to its deletion.
    emit saved();
    accept();
}

void settings_dialog::reject() {
    // Disabled buttons do not stop Esc, so a running save has to be guarded here as well.
    if (save_watch_.isRunning()) return;
    // The flag is not set back anywhere, so it may be raised only once the dialog is really
    // closing.
    cancelled_->store(true);
    QDialog::reject();
}

// The fields stay editable. A save works on copies taken at its start, so what is typed meanwhile
// is not part of it.
void settings_dialog::set_busy(bool busy) {
    for (QPushButton* button : {check_button_, save_button_, cancel_button_}) button->setEnabled(!busy);
}

void settings_dialog::say(const QString& text, bool error) {
    note_->setText(text);
    set_tone(*note_, error ? error_tone : "");
    refit();
}

// Taller when its wrapped lines need it (a long check result), never wider.
void settings_dialog::refit() {
    // Makes the layout take in the new text and newly shown labels now; otherwise the height below
    // could still be that of the old content.
    if (QLayout* all = layout()) all->activate();
    // At width 560 and height 640, a wanted height of 700 resizes to 560 by 700, while 600 changes
    // nothing. A layout that does not depend on width gives -1, which changes nothing either.
    const int wanted = heightForWidth(width());
    if (wanted > height()) resize(width(), wanted);
}

settings_dialog* open_settings(QWidget& window, settings_dialog_setup setup) {
    auto* dialog = new settings_dialog(&window, std::move(setup));
    // The returned pointer is good only until the dialog closes, so callers should not keep it
    // beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void connect_settings(main_window& window, const std::string& config_path, const std::string& defaults_path) {
    // The paths are captured as copies because the references may end with this call. The window
    // may be captured by reference, since as the context object it ends the connection when it is
    // destroyed.
    QObject::connect(&window, &main_window::settings_requested, &window, [&window, config_path, defaults_path] {
        // Member by member: a braced temporary makes GCC 12 at -O3 see its
        // std::function members as maybe uninitialized (a false alarm).
        settings_dialog_setup setup;
        setup.config_path = config_path;
        setup.defaults_path = defaults_path;
        // No reason is set, so the dialog opens with its top line hidden.
        open_settings(window, std::move(setup));
    });
}

}  // namespace velloquin
