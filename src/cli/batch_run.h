#pragma once
// Several papers through one chat client: one after another, or `jobs` at a
// time. A paper that fails leaves the others going; a failure every paper
// would meet (service_unusable, output_folder_unusable) stops the batch, as
// does a cancel.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/paper_list.h"
#include "service/chat_client.h"
#include "summarize/summarization_run.h"

namespace velloquin {

enum class paper_state {
    not_run,  // never started: the batch stopped first
    ok,
    skipped,  // its essay file already existed
    failed,
    stopped,  // started, then stopped by a cancel or by another paper's failure
};

struct paper_result {
    paper_state state = paper_state::not_run;
    std::string error;           // the failure's one line, when failed
    bool stopped_batch = false;  // this failure stopped the batch (the first such)
    chat_totals spent;           // this paper's own requests and tokens
    std::chrono::duration<double> seconds{0};
    // Figures of its essay the paper does not state; none when not checked.
    std::optional<std::size_t> figures_not_found = std::nullopt;
};

struct batch_options {
    std::size_t jobs = 1;        // papers at once
    bool skip_existing = false;  // a paper whose essay file exists is skipped
    // For every paper's run; its `cancelled` is the user's cancel: when it
    // turns true, every paper stops within about 100 ms.
    run_options run;
};

// What the batch tells its front end. Calls come from the papers' threads.
struct batch_observer {
    // The observer of paper `index`'s run (its requests and tokens are
    // counted besides).
    std::function<run_observer(std::size_t index)> paper;
    // Paper `index` is about to run (not called for a skipped paper).
    std::function<void(std::size_t index)> started;
    // Paper `index` has ended as `result` says (also when skipped).
    std::function<void(std::size_t index, const paper_result& result)> ended;
};

struct batch_outcome {
    std::vector<paper_result> papers;  // in the order of the list
    bool cancelled = false;            // the user's cancel stopped it
    // The failure that stopped the batch, when one did.
    std::optional<std::string> stopped_by;
};

batch_outcome run_batch(const std::vector<listed_paper>& papers, chat_client& client, const batch_options& options,
                        const batch_observer& observer);

}  // namespace velloquin
