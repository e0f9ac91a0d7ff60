#pragma once
// Everything config.ini says, read once: the service and its models, the
// request ceiling, the essay, the journal, OCR, streaming and the figures check.

#include <string>

#include "config/essay_settings.h"
#include "config/ini_reader.h"
#include "config/journal_settings.h"
#include "config/ocr_settings.h"
#include "config/request_ceiling_settings.h"
#include "config/service_settings.h"
#include "config/stream_settings.h"

namespace velloquin {

struct settings {
    std::string config_path;  // the file they were read from (also in service.config_path)
    service_settings service;
    request_ceiling_settings ceiling;
    essay_settings essay;  // its prompts folder already taken from beside config.ini
    journal_settings journaling;
    ocr_settings ocr;
    bool stream = default_stream;  // the final essay asked for as a stream
    bool figures_check = true;     // the essay's figures looked for in the paper
};

// The parts of the value, in the order the reader checks them.
enum class settings_part { service, ceiling, essay, journal, ocr, stream, figures };

// Every function below that takes a `defaults_path` reads the system's
// defaults there (/etc/velloquin/config.ini for the programs; empty or no
// file: none). A key of its section [openai] counts for every user whose own
// file lacks that key, except api_key: a file every user can read is no place
// for a key, so the system's is never used. The keys that count go through
// the reader's checks first, so a fault there names that file; a key the
// user's file holds is neither taken from the system's file nor checked there.

// Where a front end's settings come from: the user's config.ini, over the
// system's defaults.
struct config_files {
    std::string path;
    std::string defaults_path{};
};

// Reads config.ini at `config_path`, over the system's defaults. Throws
// ini_error when a file cannot be read or is not INI, and config_error for
// the first value at fault, parts checked in the order of settings_part:
// section [openai] and its api_key must be there; every other key may be
// absent or empty (its default).
settings read_settings(const std::string& config_path, const std::string& defaults_path = {});

// The same, but only the faults of `checked` are thrown (a mode that needs
// nothing else, such as the history, works beside a faulty key of another
// part). A key at fault in another part keeps its default; the rest is read.
settings read_settings(const std::string& config_path, settings_part checked, const std::string& defaults_path = {});

// Nothing at all lies at `config_path` (a first start).
bool no_config_file(const std::string& config_path);

// A file of the system's defaults lies at `defaults_path` (empty: none asked).
bool has_system_defaults(const std::string& defaults_path);

// read_settings, or base_settings when there is no file at `config_path` (a
// first start; the key may come from elsewhere, api_key_sources.h).
settings read_settings_if_any(const std::string& config_path, const std::string& defaults_path = {});

// The same, but only the faults of `checked` are thrown (see read_settings).
settings read_settings_if_any(const std::string& config_path, settings_part checked,
                              const std::string& defaults_path = {});

// The value with nothing set: every default, and no api_key.
settings default_settings(const std::string& config_path);

// What a key that the user's file at `config_path` lacks reads as: every
// default, with the system's in place for each key not among `written` (the
// keys of the user's section [openai]; none without a file). Throws as
// read_settings does for the system's file.
settings base_settings(const std::string& config_path, const ini_section& written, const std::string& defaults_path);

}  // namespace velloquin
