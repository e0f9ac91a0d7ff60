#pragma once
// One run as the journal's run tests watch it: the lines it said, the
// requests it sent the service, and its essay or the error it ended with.

#include <string>
#include <vector>

#include "base/run_error.h"
#include "support/fake_service.h"
#include "support/run_to_file.h"

namespace velloquin::testing {

struct run_outcome {
    std::string essay, failure;
    std::vector<std::string> bodies, statuses, traces, notices;
    std::vector<std::string> figures;  // "TEXT STATUS PAGES" of each figure the check saw
    std::vector<double> progress;
    chat_totals totals;
};

inline run_outcome observed_run(const std::string& pdf, chat_client& client, const run_options& options,
                                const fake_service& service) {
    const std::size_t before = service.request_count();
    run_outcome outcome;
    run_observer observer;
    observer.status = [&](const std::string& line) { outcome.statuses.push_back(line); };
    observer.trace = [&](const std::string& line) { outcome.traces.push_back(line); };
    observer.progress = [&](double p) { outcome.progress.push_back(p); };
    observer.notice = [&](const std::string& line) { outcome.notices.push_back(line); };
    observer.figures = [&](const std::vector<checked_figure>& figures) {
        for (const checked_figure& f : figures) {
            std::string pages;
            for (const int page : f.pages) pages += " " + std::to_string(page);
            outcome.figures.push_back(f.text + " " + std::to_string(static_cast<int>(f.status)) + pages);
        }
    };
    try {
        outcome.essay = run_to_file(pdf, "", client, observer, options);
    } catch (const run_error& e) {
        outcome.failure = e.what();
    }
    const auto requests = service.requests();
    for (std::size_t i = before; i < requests.size(); ++i) outcome.bodies.push_back(requests[i].body);
    outcome.totals = client.totals();
    return outcome;
}

}  // namespace velloquin::testing
