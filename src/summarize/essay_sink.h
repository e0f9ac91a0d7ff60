#pragma once
// Where a finished essay goes. The front end chooses the sink; the run only
// checks it before it starts and hands it the essay at the end.

#include <string>

namespace velloquin {

class essay_sink {
public:
    virtual ~essay_sink() = default;

    // Before the paper is read or anything is sent: throws run_error when the
    // essay of `paper_path` could never be delivered here.
    virtual void check(const std::string& paper_path) const = 0;

    // Receives the finished essay. Throws run_error.
    virtual void deliver(const std::string& essay) = 0;
};

}  // namespace velloquin
