#pragma once
// The essay as a UTF-8 text file, replaced atomically.

#include <string>

#include "summarize/essay_sink.h"

namespace velloquin {

class text_file_sink final : public essay_sink {
public:
    explicit text_file_sink(std::string path) : path_(std::move(path)) {}

    // Refuses an existing output path that is not a regular file (a symbolic
    // link is followed), and an output file that is the paper itself.
    void check(const std::string& paper_path) const override;
    void deliver(const std::string& essay) override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace velloquin
