/*
 * Runs a list of papers on a few worker threads that take the next index from a shared counter
 * until the list or the batch ends. One flag, stop_, ends everything: the watcher sets it for the
 * user's cancel and a worker sets it for a failure that would hit every paper. It is also the
 * cancel flag of each run, so papers under way stop as well. Each worker fills its own papers'
 * results, and these are gathered only after all workers have been joined.
 */
#include "cli/batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/run_error.h"
#include "figures/figures_line.h"
#include "summarize/text_file_sink.h"

namespace velloquin {

namespace {

// Turns `stop` true once the user's `cancelled` does. The user's flag is
// polled: it may be set from a signal handler, which can notify no one.
class cancel_watch {
public:
    cancel_watch(const std::atomic<bool>* cancelled, std::atomic<bool>& stop) {
        // With no flag to watch no thread is started, and the destructor has nothing to join.
        if (cancelled == nullptr) return;
        thread_ = std::thread([this, cancelled, &stop] {
            constexpr std::chrono::milliseconds poll{20};
            std::unique_lock lock(mutex_);
            while (!ended_) {
                if (cancelled->load()) {
                    stop = true;
                    return;
                }
                // Gives up the mutex while it waits, so the destructor can set ended_ and wake it
                // before the 20 ms are over.
                ended_changed_.wait_for(lock, poll);
            }
        });
    }
    ~cancel_watch() {
        {
            // Set under the mutex, so the change cannot fall between the watcher's test and its
            // wait and go unnoticed.
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        ended_changed_.notify_all();
        // The thread uses this object's members and the caller's flags, so it must be over before
        // they go.
        if (thread_.joinable()) thread_.join();
    }
    cancel_watch(const cancel_watch&) = delete;
    cancel_watch& operator=(const cancel_watch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_changed_;
    bool ended_ = false;
    std::thread thread_;
};

// One paper's requests and tokens, counted as the client counts its totals;
// the paper's chunk requests may answer on several threads.
class spent_counter {
public:
    // Wraps the callbacks already in `observer`: each new one counts, then calls the one it
    // replaced. The new ones point to this counter, so it must live as long as they are called.
    void count_through(run_observer& observer) {
        observer.sent = [this, earlier = observer.sent] {
            ++requests_;
            notify(earlier);
        };
        observer.used = [this, earlier = observer.used](long prompt_tokens, long completion_tokens) {
            prompt_tokens_ += prompt_tokens;
            completion_tokens_ += completion_tokens;
            usage_seen_ = true;
            notify(earlier, prompt_tokens, completion_tokens);
        };
    }
    chat_totals totals() const { return {requests_, prompt_tokens_, completion_tokens_, usage_seen_}; }

private:
    std::atomic<long> requests_{0};
    std::atomic<long> prompt_tokens_{0};
    std::atomic<long> completion_tokens_{0};
    std::atomic<bool> usage_seen_{false};
};

// Good for one run: run() moves the results out, and the index counter and stop flag are not set
// back.
class batch {
public:
    batch(const std::vector<listed_paper>& papers, chat_client& client, const batch_options& options,
          const batch_observer& observer)
        : papers_(papers), client_(client), options_(options), observer_(observer), results_(papers.size()) {}

    batch_outcome run() {
        {
            // The inner block ends the watcher before the outcome is put together.
            const cancel_watch watch(options_.run.cancelled, stop_);
            const std::size_t workers =
                std::clamp<std::size_t>(options_.jobs, 1, std::max<std::size_t>(papers_.size(), 1));
            std::vector<std::thread> others;
            // Starts at 1 because the calling thread is a worker too.
            for (std::size_t i = 1; i < workers; ++i) others.emplace_back([this] { work(); });
            work();
            for (std::thread& thread : others) thread.join();
        }
        batch_outcome outcome;
        outcome.papers = std::move(results_);
        // Read from the user's flag, since stop_ is also set by a failure.
        outcome.cancelled = options_.run.cancelled != nullptr && options_.run.cancelled->load();
        outcome.stopped_by = stopped_by_;
        return outcome;
    }

private:
    void work() {
        // Papers not yet taken when the flag turns keep their initial state, not_run.
        while (!stop_) {
            // The atomic increment hands each index to one worker. It may run past the end, once
            // for each worker that finds no more papers.
            const std::size_t index = next_++;
            if (index >= papers_.size()) return;
            results_[index] = run_paper(index);
            notify(observer_.ended, index, results_[index]);
        }
    }

    paper_result run_paper(std::size_t index) {
        const listed_paper& paper = papers_[index];
        paper_result result;
        // Comes before `started` and the clock, so a skipped paper has no start call, no requests
        // and zero seconds.
        if (options_.skip_existing && essay_exists(paper)) {
            result.state = paper_state::skipped;
            return result;
        }
        notify(observer_.started, index);
        run_observer observer = observer_.paper ? observer_.paper(index) : run_observer{};
        spent_counter spent;
        spent.count_through(observer);
        // Keeps the count for the table, then passes the figures on to the front end's callback.
        observer.figures = [&result, earlier = observer.figures](const std::vector<checked_figure>& figures) {
            result.figures_not_found = figures_not_found(figures);
            notify(earlier, figures);
        };
        run_options run = options_.run;
        // Replaces the user's flag in this copy of the options, so that another paper's failure
        // stops this run too.
        run.cancelled = &stop_;
        text_file_sink sink(paper.essay_path);
        const auto start = std::chrono::steady_clock::now();
        try {
            run_summarization(paper.path, &sink, client_, observer, run);
            result.state = paper_state::ok;
        } catch (const run_cancelled&) {
            result.state = paper_state::stopped;
        } catch (const service_unusable& e) {
            // This handler and the next must stand before the general one, which would otherwise
            // take these failures as the paper's own and let the batch go on.
            stop_on(e, result);
        } catch (const output_folder_unusable& e) {
            stop_on(e, result);
        } catch (const std::exception& e) {  // run_error, and anything a library let through
            // Once the batch stops, a failure is taken for what the stop did
            // (a reader killed by the same Ctrl+C, say).
            result.state = stop_ ? paper_state::stopped : paper_state::failed;
            if (!stop_) result.error = e.what();
        }
        // Reached after success and after each handled failure, so stopped and failed papers also
        // report their time and what they spent.
        result.seconds = std::chrono::steady_clock::now() - start;
        result.spent = spent.totals();
        return result;
    }

    // A failure every later paper would meet too: the batch stops.
    void stop_on(const run_error& failure, paper_result& result) {
        // Stays failed even when the batch was already stopping; only stopped_batch depends on
        // being first.
        result.state = paper_state::failed;
        result.error = failure.what();
        result.stopped_batch = stop_all(failure.what());
    }

    // Whether `cause` is the first failure to stop the batch.
    bool stop_all(const std::string& cause) {
        // Several papers can meet such a failure at once. The lock lets one of them record its
        // cause and get true; the later ones get false and leave that cause in place.
        std::lock_guard lock(mutex_);
        stop_ = true;
        if (stopped_by_) return false;
        stopped_by_ = cause;
        return true;
    }

    const std::vector<listed_paper>& papers_;
    chat_client& client_;
    const batch_options& options_;
    const batch_observer& observer_;
    std::vector<paper_result> results_;  // each element written by the thread that runs its paper
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};  // every paper's cancel flag
    std::mutex mutex_;
    std::optional<std::string> stopped_by_;
};

}  // namespace

batch_outcome run_batch(const std::vector<listed_paper>& papers, chat_client& client, const batch_options& options,
                        const batch_observer& observer) {
    return batch(papers, client, options, observer).run();
}

}  // namespace velloquin
