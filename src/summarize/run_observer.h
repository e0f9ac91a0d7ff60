#pragma once
// How a summarization run reports what it does. Each front end (window,
// command line, tests) fills in the callbacks it cares about; empty ones are
// skipped. The request callbacks (notice, retrying) come from the service.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure_check.h"

#include "service/request_observer.h"

namespace velloquin {

struct run_observer : request_observer {
    std::function<void(const std::string&)> status;  // the status line texts, in order
    std::function<void(double)> progress;            // percent of chunks done, 0..100
    std::function<void(const std::string&)> trace;   // the character-count lines
    // The finished essay, handed over right after "Status: Done!" and before
    // the sink receives it, so that a failing write never loses it.
    std::function<void(const std::string&)> essay;
    // With streaming on: the essay while it is written, in pieces of whole
    // UTF-8 characters, after "Status: Finalizing..." and before "Status:
    // Done!". Their concatenation is the essay `essay` later receives.
    std::function<void(const std::string&)> essay_piece;
    // With streaming on: the pieces so far are void, because the final request
    // is sent again (a retry notice follows); the essay starts from the
    // beginning with the next piece.
    std::function<void()> essay_restart;
    // With the figures check on: the essay's figures held against the paper,
    // in essay order, right after `essay`.
    std::function<void(const std::vector<checked_figure>&)> figures;
    // While requests of the run wait for the service's rate limit: the
    // longest wait left, told again as its whole seconds change; nothing once
    // none waits. The front ends show it after the status (see
    // describe_rate_limit_wait).
    std::function<void(std::optional<std::chrono::milliseconds> longest)> rate_limit_wait;
};

}  // namespace velloquin
