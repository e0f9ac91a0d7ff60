#include "cli/cli_main.h"

#include <exception>
#include <memory>
#include <optional>
#include <sstream>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "base/text_helpers.h"
#include "base/version.h"
#include "cli/batch_cli.h"
#include "cli/cli_check.h"
#include "cli/cli_dry_run.h"
#include "cli/cli_options.h"
#include "cli/cli_settings.h"
#include "cli/history_listing.h"
#include "cli/live_essay.h"
#include "cli/paper_list.h"
#include "cli/progress_display.h"
#include "cli/prompt_options.h"
#include "cli/settings_overrides.h"
#include "cli/terminal_width.h"
#include "config/api_key_sources.h"
#include "config/program_locations.h"
#include "config/settings.h"
#include "figures/figures_line.h"
#include "journal/journal.h"
#include "summarize/run_settings.h"
#include "summarize/summarization_run.h"
#include "summarize/text_file_sink.h"

namespace velloquin {

namespace {

constexpr const char* program_name = cli_program_name;

// Where the configuration is read from, announced on standard error.
std::string announce_config_path(const cli_options& options, const std::string& invoked_path,
                                 progress_display& display) {
    const std::string config_path = options.config_path.empty()
                                        ? locate_program_files(current_location_facts(invoked_path.c_str())).config_path
                                        : options.config_path;
    display.line("config_path: " + config_path);
    return config_path;
}

// The system's defaults, announced when they are there.
void announce_defaults(const std::string& defaults_path, progress_display& display) {
    if (has_system_defaults(defaults_path)) display.line("config_defaults: " + defaults_path);
}

// config.ini as every mode reads it: a file named with --config must be there;
// the one found by the program may not be yet (every default, a first start).
// With `part`, only that part's faults count.
settings read_configuration(const cli_options& options, const config_files& files,
                            std::optional<settings_part> part = std::nullopt) {
    if (!options.config_path.empty()) {
        return part ? read_settings(files.path, *part, files.defaults_path)
                    : read_settings(files.path, files.defaults_path);
    }
    return part ? read_settings_if_any(files.path, *part, files.defaults_path)
                : read_settings_if_any(files.path, files.defaults_path);
}

// What a run takes from config.ini and the command line: the settings and
// the prompt texts they ask for.
struct loaded_settings {
    settings configured;
    prompt_set prompts;
};

// Reads the configuration; config_error and ini_error pass to the caller.
loaded_settings load_settings(const cli_options& options, const config_files& files) {
    settings configured = with_command_line(read_configuration(options, files), options);
    prompt_set prompts = load_prompt_set(configured.essay);
    return {std::move(configured), std::move(prompts)};
}

// --show-prompts: the three texts in force on standard output, without the
// service settings (no key needed). A fault in them is status 2. The files
// may come from the system's defaults, so a terminal gets them escaped; a
// pipe gets them byte for byte.
int show_prompts(const cli_options& options, const config_files& files, progress_display& display, std::ostream& out,
                 bool to_terminal) {
    try {
        const settings configured =
            with_command_line(read_configuration(options, files, settings_part::essay), options);
        const prompt_set shown = load_prompt_set(configured.essay);
        if (!shown.notice.empty()) display.line(cli_line("warning: " + shown.notice));
        const std::string listing = prompt_listing(shown);
        out << (to_terminal ? escaped_for_terminal(listing) : listing) << std::flush;
        return 0;
    } catch (const std::exception& e) {  // config_error, ini_error
        display.line(cli_error_line(e.what()));
        return 2;
    }
}

bool cancel_requested(const cli_environment& environment) {
    return environment.cancel != nullptr && environment.cancel->requested.load();
}

// --history [ID]: 0 when shown, 1 when the journal fails or has no such
// essay, 2 when there is no journal to read or the configuration is faulty.
int print_history(const cli_options& options, const config_files& files, const cli_environment& environment,
                  progress_display& display) {
    journal_settings journaling;
    try {
        journaling = read_configuration(options, files, settings_part::journal).journaling;
    } catch (const std::exception& e) {  // config_error, ini_error
        display.line(cli_error_line(e.what()));
        return 2;
    }
    const std::string journal_path = chosen_journal_path(journaling, environment.journal_default);
    if (journal_path.empty()) {
        display.line(cli_error_line(journaling.off ? "the journal is off (key journal in " + files.path + ")"
                                                   : std::string("there is no journal: HOME is not set")));
        return 2;
    }
    try {
        const auto line = [&display](const std::string& text) { display.line(text); };
        if (show_history(journal(journal_path), options.history_id, environment.out, environment.out_is_terminal,
                         line)) {
            return 0;
        }
        display.line(cli_error_line("the journal " + in_quotes(journal_path) + " has no essay " +
                                    std::to_string(*options.history_id)));
    } catch (const journal_error& e) {
        display.line(cli_error_line("journal " + in_quotes(journal_path) + ": " + e.what()));
    }
    return 1;
}

// `essay`, when given, shows the essay while it is written.
run_observer observer_for(progress_display& display, const cli_environment& environment, live_essay* essay = nullptr) {
    run_observer observer;
    const auto line = [&display, essay](const std::string& text) {
        if (essay != nullptr) essay->end_line();
        display.line(text);
    };
    observer.status = [&display](const std::string& text) { display.status(text); };
    observer.progress = [&display](double percent) { display.progress(percent); };
    observer.rate_limit_wait = [&display](std::optional<std::chrono::milliseconds> longest) {
        display.status_note(longest ? describe_rate_limit_wait(*longest) : std::string());
    };
    observer.trace = line;
    observer.notice = [line](const std::string& text) { line(cli_line(text)); };
    observer.retrying = [line](const retry_notice& notice) { line(cli_line(describe_retry(notice))); };
    // On a terminal the essay cannot steer it, and starts on a line of its own
    // after the bar's; to a pipe or a file it goes byte for byte.
    observer.essay = [&environment, &display](const std::string& text) {
        if (environment.out_is_terminal) display.finish();
        environment.out << (environment.out_is_terminal ? escaped_for_terminal(text) : text) << '\n' << std::flush;
    };
    observer.figures = [line](const std::vector<checked_figure>& figures) { line(figures_line(figures)); };
    if (essay != nullptr) {
        observer.essay_piece = [essay](const std::string& piece) { essay->piece(piece); };
        observer.essay_restart = [essay] { essay->restart(); };
        observer.essay = [essay](const std::string& text) { essay->finish(text); };
    }
    return observer;
}

// A command stopped by the user's cancel: its line, and the cancel's status.
int report_cancel(progress_display& display, const cli_environment& environment) {
    display.line(cli_line("cancelled"));
    return environment.cancel->exit_status.load();
}

// Runs `command`, which returns its status; a failure is one error line and
// status 1, a cancel is reported as a run's.
template <typename Command>
int guarded(progress_display& display, const cli_environment& environment, Command command) {
    try {
        return command();
    } catch (const std::exception& e) {  // run_error, and anything a library let through
        // Also when the stop showed as another failure first (a reader
        // killed by the same Ctrl+C, say).
        if (cancel_requested(environment)) return report_cancel(display, environment);
        display.line(cli_error_line(e.what()));
        return 1;
    }
}

// While it lives, a change of the terminal's width draws the live line again.
class redraw_on_resize {
public:
    redraw_on_resize(terminal_width* width, progress_display& display) : width_(width) {
        if (width_ != nullptr) width_->on_change([&display] { display.resized(); });
    }
    ~redraw_on_resize() {
        if (width_ != nullptr) width_->on_change({});
    }
    redraw_on_resize(const redraw_on_resize&) = delete;
    redraw_on_resize& operator=(const redraw_on_resize&) = delete;

private:
    terminal_width* width_;
};

std::function<std::size_t()> columns_of(terminal_width* width) {
    if (width == nullptr) return {};
    return [width] { return width->columns(); };
}

}  // namespace

// --dry-run: the paper read as a run reads it; several papers (with
// --output-dir) a line each and a total.
int dry_run(const cli_options& options, const loaded_settings& loaded, const cli_environment& environment,
            progress_display& display) {
    dry_run_inputs inputs{loaded.configured, loaded.prompts, {}};
    inputs.reader.helper_command = environment.pdf_reader_command;
    inputs.reader.cancelled = environment.cancel != nullptr ? &environment.cancel->requested : nullptr;
    if (options.output_dir.empty()) {
        return guarded(display, environment, [&] {
            print_dry_run(options.paper_path, inputs, environment.out);
            return 0;
        });
    }
    return guarded(display, environment, [&] {  // paper_list_error too
        const std::vector<listed_paper> papers =
            list_papers(expand_paper_arguments(options.paper_paths), options.output_dir);
        return print_dry_runs(papers, options.skip_existing, inputs, environment.out) ? 0 : 1;
    });
}

int run_cli(const std::vector<std::string>& arguments, const cli_environment& environment) {
    progress_display display(environment.err, environment.err_is_terminal, columns_of(environment.err_width));
    const redraw_on_resize redraw(environment.err_width, display);
    cli_options options;
    try {
        options = parse_cli_options({arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()});
        if (options.output_dir.empty() && is_folder(options.paper_path)) {
            throw usage_error(in_quotes(options.paper_path) + " is a folder; its papers need --output-dir DIR");
        }
    } catch (const usage_error& e) {
        display.line(cli_error_line(std::string(e.what()) + " (see " + program_name + " --help)"));
        return 2;
    }
    if (options.help) {
        environment.out << cli_usage << std::flush;
        return 0;
    }
    if (options.version) {
        environment.out << program_name << " " << program_version << '\n' << std::flush;
        return 0;
    }

    const config_files files{
        announce_config_path(options, arguments.empty() ? std::string() : arguments.front(), display),
        environment.defaults_path};
    announce_defaults(files.defaults_path, display);
    const run_observer observer = observer_for(display, environment);
    if (options.history) return print_history(options, files, environment, display);
    if (!options.set_values.empty() || options.set_key) {
        std::istringstream nothing;
        return change_settings(options, files, {environment.in ? *environment.in : nothing, environment.in_is_terminal},
                               display);
    }
    if (options.check) {
        return check_setup([&] { return read_configuration(options, files, settings_part::service); }, environment.keys,
                           environment.hooks, environment.out, observer);
    }
    if (options.show_prompts)
        return show_prompts(options, files, display, environment.out, environment.out_is_terminal);
    loaded_settings loaded;
    try {
        loaded = load_settings(options, files);
    } catch (const std::exception& e) {  // config_error, ini_error
        display.line(cli_error_line(e.what()));
        return 2;
    }
    if (options.dry_run) return dry_run(options, loaded, environment, display);
    settings& configured = loaded.configured;
    if (const std::optional<std::string> none = take_api_key(configured, environment.keys)) {
        display.line(cli_error_line(no_key_line(configured, *none)));
        return 2;
    }

    // One pacer for every request of the run, of all papers of a batch.
    chat_client client(configured.service, environment.hooks,
                       static_cast<int>(options.jobs) * configured.service.concurrent_requests);
    if (options.list_models) {
        return guarded(display, environment, [&] {
            print_model_ids(client, environment.out, observer);
            return 0;
        });
    }
    const std::string journal_path = chosen_journal_path(configured.journaling, environment.journal_default);
    std::unique_ptr<journal> run_journal;
    if (!journal_path.empty()) run_journal = std::make_unique<journal>(journal_path);
    run_options run = run_options_for(configured, std::move(loaded.prompts));
    run.final_pause = environment.final_pause;
    run.cancelled = environment.cancel != nullptr ? &environment.cancel->requested : nullptr;
    run.pdf_reader_command = environment.pdf_reader_command;
    run.max_requests_option = "--max-requests";
    run.store = run_journal.get();
    if (!options.output_dir.empty()) return run_batch_cli(options, run, client, environment, display);
    // Only a person watching a terminal sees the essay while it is written; a
    // script reading standard output gets it whole at the end.
    std::optional<live_essay> essay;
    if (configured.stream && environment.out_is_terminal) {
        essay.emplace(environment.out, display, environment.err_is_terminal);
    }
    std::optional<std::string> failure;
    int status = 0;
    try {
        std::unique_ptr<essay_sink> sink;
        if (!options.output_path.empty()) sink = std::make_unique<text_file_sink>(options.output_path);
        run_summarization(options.paper_path, sink.get(), client,
                          essay ? observer_for(display, environment, &*essay) : observer, run);
    } catch (const std::exception& e) {  // run_error, and anything a library let through
        if (essay) essay->restart();     // a partial essay's line ends before the lines that follow
        display.finish();
        if (cancel_requested(environment)) {
            // Also when the stop showed as another failure first (a reader
            // killed by the same Ctrl+C, say).
            status = report_cancel(display, environment);
        } else {
            failure = e.what();
            status = 1;
        }
    }
    display.finish();
    // What the run cost, then on failure the error: the last line says what went wrong.
    if (client.totals().requests > 0 || client.totals().reused > 0)
        display.line(cli_line(describe_totals(client.totals())));
    if (failure) display.line(cli_error_line(*failure));
    return status;
}

}  // namespace velloquin
