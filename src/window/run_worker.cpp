#include "window/run_worker.h"

#include <exception>
#include <memory>

#include "summarize/prompt_set.h"
#include "summarize/text_file_sink.h"

namespace velloquin {

bool run_worker::cancel_requested() const {
    return job_.options.cancelled != nullptr && job_.options.cancelled->load();
}

void run_worker::run() {
    run_observer observer;
    observer.status = [this](const std::string& text) { emit status_changed(QString::fromStdString(text)); };
    observer.progress = [this](double percent) { emit progress_changed(percent); };
    observer.trace = [this](const std::string& line) { emit trace(line); };
    observer.notice = [this](const std::string& line) { emit notice(line); };
    observer.retrying = [this](const retry_notice& waiting) { emit retrying(waiting); };
    std::string essay_text;  // what the figures check's offsets count in
    observer.essay = [this, &essay_text](const std::string& essay) {
        essay_text = essay;
        emit essay_ready(QString::fromStdString(essay));
    };
    observer.figures = [this, &essay_text](const std::vector<checked_figure>& figures) {
        emit figures_checked(essay_text, figures);
    };
    observer.essay_piece = [this](const std::string& piece) { emit essay_piece(QString::fromStdString(piece)); };
    observer.essay_restart = [this] { emit essay_restart(); };
    try {
        std::unique_ptr<essay_sink> sink;
        if (!job_.output_path.empty()) sink = std::make_unique<text_file_sink>(job_.output_path);
        job_.options.prompts = load_prompt_set(job_.essay);
        run_summarization(job_.paper_path, sink.get(), client_, observer, job_.options);
        emit done();
    } catch (const std::exception& e) {
        // A cancel is a stop, also when it showed as another failure first.
        if (cancel_requested())
            emit stopped();
        else
            emit failed(e.what());
    } catch (...) {
        if (cancel_requested())
            emit stopped();
        else
            emit failed("unexpected failure");
    }
}

}  // namespace velloquin
