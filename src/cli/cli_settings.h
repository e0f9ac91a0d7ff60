#pragma once
// velloquin-cli --set NAME=VALUE and --set-key: config.ini changed through the
// settings writer (a minimal edit), with the reader's checks.

#include <istream>
#include <string>

#include "cli/cli_options.h"
#include "cli/progress_display.h"
#include "config/settings.h"

namespace velloquin {

// Where the key comes from for --set-key: one line of `in`; when `in` is a
// terminal, a prompt goes to `display` and the typing is not echoed.
struct key_input {
    std::istream& in;
    bool is_terminal = false;
};

// Applies options.set_values and, with options.set_key, the key read from
// `input` (stored in the system keyring for the base URL when key_store =
// keyring, then api_key left empty; otherwise into api_key) to the user's
// file of `files`, made with its folder when missing. Says where it went on
// `display`, never the key. Returns 0 when saved, 2 for a refused value (the
// line names the key; nothing is written), 1 when the file or the keyring
// cannot be written.
int change_settings(const cli_options& options, const config_files& files, const key_input& input,
                    progress_display& display);

}  // namespace velloquin
