#pragma once
// One run's part of the journal: its own connection, used by one thread at a
// time. The first fault is reported once and the record goes quiet.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "journal/journal_file.h"
#include "summarize/answer_store.h"

namespace velloquin {

struct paper_identity {
    std::string name;    // the file name, without its folder
    std::string sha256;  // of the file's bytes, in hexadecimal
};

class journal_record final : public run_record {
public:
    // Adds the run to the journal. Throws journal_error.
    journal_record(std::unique_ptr<sqlite_database> database, std::string path, journal_options options,
                   paper_identity paper, std::function<void(const std::string&)> notice);

    std::optional<std::string> stored_answer(const std::string& url, const std::string& body) override;
    void record_answer(const answered_request& answer) override;
    void record_essay(const finished_essay& essay) override;
    std::optional<pdf_text_result> stored_text(const std::string& reading) override;
    void record_text(const std::string& reading, const pdf_text_result& text) override;

private:
    // Runs `use` under the lock unless the record has gone quiet; a fault
    // becomes the one warning.
    template <typename Use>
    void guarded(Use use);

    std::mutex mutex_;
    std::unique_ptr<sqlite_database> database_;
    std::string path_;
    journal_options options_;
    paper_identity paper_;
    std::function<void(const std::string&)> notice_;
    std::int64_t run_id_ = 0;
    bool quiet_ = false;
};

// The key of a request: SHA-256 of its address, a line feed and its body.
std::string request_key(const std::string& url, const std::string& body);

}  // namespace velloquin
