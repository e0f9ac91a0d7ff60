/*
 * Collects the requested changes into one list and saves them to the config file in a single call.
 * The name and value pairs come first; a key read from the input is added last. When there is a
 * key, the edited settings are worked out before saving, since they decide whether it goes to the
 * keyring or stays in the list. Refused values and an empty key end as an error line and 2, other
 * exceptions as an error line and 1.
 */
#include "cli/cli_settings.h"

#include <termios.h>
#include <unistd.h>
#include <exception>
#include <string>
#include <vector>

#include "base/text_helpers.h"
#include "config/config_error.h"
#include "config/ini_reader.h"
#include "config/settings_edit.h"
#include "keyring/system_keyring.h"

namespace velloquin {

namespace {

// The terminal's echo off while the key is typed, back on afterwards.
class hidden_typing {
public:
    explicit hidden_typing(bool terminal) : on_(terminal && ::tcgetattr(STDIN_FILENO, &before_) == 0) {
        if (!on_) return;
        termios quiet = before_;
        // Only ECHO is cleared, so the terminal still hands over whole lines and backspace still
        // works.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~hidden_typing() {
        if (on_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before_);
    }
    hidden_typing(const hidden_typing&) = delete;
    hidden_typing& operator=(const hidden_typing&) = delete;

private:
    // Must stay declared before on_: members are initialised in this order, and the initialiser of
    // on_ has tcgetattr fill before_.
    termios before_{};
    bool on_;
};

// The first line of `input`, without its line end and the blanks around it.
std::string read_key(const key_input& input, progress_display& display) {
    if (input.is_terminal) display.line("API key (not shown as you type):");
    std::string key;
    {
        // The block limits the time without echo: the destructor restores the terminal as soon as
        // the line is read, also when reading throws.
        const hidden_typing hidden(input.is_terminal);
        std::getline(input.in, key);
    }
    return std::string(trimmed(key));
}

}  // namespace

int change_settings(const cli_options& options, const config_files& files, const key_input& input,
                    progress_display& display) {
    const std::string& config_path = files.path;
    std::vector<setting_change> changes;
    for (const auto& [name, value] : options.set_values) changes.push_back({name, value});
    try {
        std::string where = in_quotes(config_path);
        if (options.set_key) {
            const std::string key = read_key(input, display);
            if (key.empty()) {
                display.line(cli_error_line("no key on standard input"));
                return 2;
            }
            changes.push_back({"api_key", key});
            // The key's own checks before it goes anywhere, and where key_store
            // says it goes, as the changes leave it.
            const settings value = edited_settings(config_path, changes, files.defaults_path);
            if (value.service.key_place == key_store::keyring) {
                // The key's entry was added last, so back() is that entry. The keyring is written
                // before the file: if it throws, the file has not been touched.
                changes.back().text.clear();
                store_key_in_keyring(value.service.base_url, key);
                where = "the system keyring for " + value.service.base_url + ", and the settings in " + where;
            }
        }
        save_setting_changes(config_path, changes, files.defaults_path);
        display.line(cli_line("saved in " + where));
        return 0;
    } catch (const config_error& e) {
        display.line(cli_error_line(e.what()));
        return 2;
    } catch (const ini_error& e) {
        display.line(cli_error_line(e.what()));
        return 2;
    } catch (const std::exception& e) {  // keyring_error, run_error
        display.line(cli_error_line(e.what()));
        return 1;
    }
}

}  // namespace velloquin
