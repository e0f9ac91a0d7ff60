#pragma once
// Replacing a file (the essay, config.ini) without ever leaving a
// half-written one behind.

#include <sys/types.h>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/write_all.h"

namespace velloquin {

// Before anything is paid for: throws run_error naming `path` when the essay
// could not be written there. An existing `path` (after following symbolic
// links) must be a regular file: a FIFO, a device, a directory, a socket is
// never replaced by the essay. Its name must fit the folder (NAME_MAX), and
// the folder must exist and take a new file (output_folder_unusable
// otherwise): a file is made there and removed to find out.
void check_output_path(const std::string& path);

// The same for a folder of essays: output_folder_unusable unless it exists
// and takes a new file.
void check_output_folder(const std::string& folder);

// Writes `content` to a temporary file in the same folder (".vq-XXXXXX.tmp",
// short enough for any essay name the folder allows), flushes it to disk
// and renames it over `path` (through a symbolic link, onto its target). On
// failure the earlier file is untouched, the temporary file is removed, and
// run_error names `path` and the reason. SIGINT, SIGTERM and SIGHUP wait
// while the temporary file exists (in the calling thread), so that such a
// signal never leaves it behind.
void write_file_atomically(const std::string& path, std::string_view content);

// The same with the low-level write call replaced, so tests can make a write
// fail part-way (a full disk). `write_some` behaves like ::write.
void write_file_atomically(const std::string& path, std::string_view content, const write_call& write_some);

// The same; when `mode` is given the file gets exactly that mode (0600 for a
// file that holds a secret, from the moment it exists) instead of the earlier
// file's permissions or the usual ones.
void write_file_atomically(const std::string& path, std::string_view content, std::optional<mode_t> mode,
                           const write_call& write_some);

}  // namespace velloquin
