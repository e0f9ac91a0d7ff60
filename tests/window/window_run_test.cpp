#include "window_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <future>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "fake_service.h"
#include "file_selection.h"
#include "pdf_maker.h"
#include "test_paths.h"
#include "window_commands.h"
#include "window_test_support.h"
#include "window_updates.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string essay = "The essay.\nIts second paragraph.";

bool is_final(const recorded_request& request) {
    const auto body = nlohmann::json::parse(request.body);
    return body["messages"][1]["content"].get<std::string>().rfind("Take the following concatenation", 0) == 0;
}

// Chunk requests get "summary N", the final request the essay.
fake_reply summary_or_essay(const recorded_request& request, std::size_t index) {
    return is_final(request) ? completion_reply(essay) : completion_reply("summary " + std::to_string(index + 1));
}

// A window wired as the program wires it, with a client of the test's fake
// service, the console captured and no pause before the final request.
class WindowRun : public ::testing::Test {
protected:
    void start(fake_service::responder respond, client_hooks hooks = {}, const std::string& api_key = "sk-window-test") {
        service = std::make_unique<fake_service>(std::move(respond));
        service_settings settings;
        settings.api_key = api_key;
        settings.base_url = service->base_url();
        settings.config_path = folder.file("config.ini");
        client = std::make_unique<chat_client>(settings, std::move(hooks));
        context = std::make_unique<run_context>(run_context{*client, console, {}, [this] { ++close_requests; }});
        context->options.final_pause = std::chrono::milliseconds(0);
        connect_window_commands(*window, dialog.dialog(), *context);
    }
    std::string paper(std::size_t words) {
        const std::string path = folder.file("paper.pdf");
        write_pdf(path, {numbered_words(words)});
        return path;
    }
    void summarize() { QTest::mouseClick(window->summarize_button, Qt::LeftButton); }
    bool buttons_enabled() const {
        return window->load_button->isEnabled() && window->save_as_button->isEnabled() &&
               window->summarize_button->isEnabled();
    }
    std::vector<QString> statuses_after_idle() const {
        std::vector<QString> values = statuses.values();
        if (!values.empty() && values.front() == status_idle) values.erase(values.begin());
        return values;
    }

    std::unique_ptr<main_window> window = make_shown_window();
    paint_recorder statuses{*window->status_label, [this] { return window->status_label->text(); }};
    paint_recorder bar{*window->progress_bar_widget, [this] { return QString::number(window->progress_bar_widget->value()); }};
    scratch_folder folder{"window-run"};
    scripted_dialog dialog;
    std::ostringstream out, err;
    window_console console{out, err, {}};
    std::unique_ptr<fake_service> service;
    std::unique_ptr<chat_client> client;
    std::unique_ptr<run_context> context;
    int close_requests = 0;
};

TEST_F(WindowRun, ThreeChunksFollowTheStatusesAndTheBarThenShowAndWriteTheEssay) {
    start(summary_or_essay);
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // 2801 words: three chunks
    choose_input_file(*window, QString::fromStdString(pdf));
    choose_output_file(*window, QString::fromStdString(folder.file("essay.txt")));
    window->summary_output->setPlainText(QStringLiteral("an earlier essay"));

    summarize();

    EXPECT_THAT(statuses_after_idle(),
                ElementsAre("Status: Extracting text from PDF...", "Status: Preparing text...", "Status: Summarizing...",
                            "Status: Finalizing.  This may take just a moment...", "Status: Done!"));
    EXPECT_THAT(bar.values(), ElementsAre("0", "3333", "6667", "10000"));
    EXPECT_EQ(window->summary_output->toPlainText().toStdString(), essay);
    EXPECT_EQ(read_whole_file(folder.file("essay.txt")), essay);
    EXPECT_EQ(service->request_count(), 4u);
    // The character count of each chunk request, one per line.
    const ::testing::Matcher<std::string> count = ::testing::MatchesRegex("[1-9][0-9]*");
    EXPECT_THAT(lines_of(out.str()), ElementsAre(count, count, count));
    // What the run cost, on standard error only.
    EXPECT_EQ(err.str(), "VelloQuin: 4 requests, 40 prompt tokens, 20 completion tokens\n");
    EXPECT_TRUE(buttons_enabled());
    EXPECT_EQ(window->status_text, "Status: Done!");
}

TEST_F(WindowRun, ARunAfterAFinishedOneStartsFromTheBarItLeft) {
    start(summary_or_essay);
    choose_input_file(*window, QString::fromStdString(paper(100)));
    summarize();
    summarize();
    EXPECT_EQ(service->request_count(), 4u);
    // Each run reports its own cost, not the program's running total.
    EXPECT_THAT(lines_of(err.str()), ElementsAre("VelloQuin: 2 requests, 20 prompt tokens, 10 completion tokens",
                                                 "VelloQuin: 2 requests, 20 prompt tokens, 10 completion tokens"));
    EXPECT_THAT(bar.values(), ElementsAre("0", "10000"));
    EXPECT_EQ(window->summary_output->toPlainText().toStdString(), essay);
    EXPECT_EQ(window->status_text, "Status: Done!");
}

struct failure_case {
    const char* name;
    bool choose_paper;
    bool service_refuses;
    bool output_in_missing_folder;
    const char* last_step;       // the status shown before the error
    const char* cause;           // part of the error line
    bool essay_shown;
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.name; }

class WindowRunFailure : public WindowRun, public ::testing::WithParamInterface<failure_case> {};

TEST_P(WindowRunFailure, ShowsTheCauseKeepsBarAndTextAndFreesTheButtons) {
    const failure_case& c = GetParam();
    start([&c](const recorded_request& request, std::size_t index) {
        return c.service_refuses ? error_reply(401, "Incorrect API key provided: sk-wi****test.", "invalid_request_error",
                                               "invalid_api_key")
                                 : summary_or_essay(request, index);
    });
    if (c.choose_paper) choose_input_file(*window, QString::fromStdString(paper(100)));
    const std::string output = c.output_in_missing_folder ? folder.file("missing/essay.txt") : std::string();
    if (!output.empty()) choose_output_file(*window, QString::fromStdString(output));
    update_progress(25, *window->progress_bar_widget);
    window->summary_output->setPlainText(QStringLiteral("an earlier essay"));

    summarize();

    const std::vector<QString> shown = statuses_after_idle();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], c.last_step);
    EXPECT_THAT(window->status_text.toStdString(), StartsWith("Status: Error: "));
    EXPECT_THAT(window->status_text.toStdString(), HasSubstr(c.cause));
    EXPECT_EQ(window->status_label->text().replace('\n', ' '), window->status_text);
    // One error line; a run that sent requests also reports their cost.
    std::vector<std::string> errors = lines_of(err.str());
    if (service->request_count() > 0) {
        ASSERT_FALSE(errors.empty());
        EXPECT_THAT(errors.back(), ::testing::MatchesRegex("VelloQuin: [0-9]+ requests?(, .*)?"));
        errors.pop_back();
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("VelloQuin: error: "));
    EXPECT_THAT(errors[0], HasSubstr(c.cause));
    EXPECT_THAT(errors[0], ::testing::Not(HasSubstr("sk-window-test")));
    EXPECT_EQ(window->summary_output->toPlainText().toStdString(), c.essay_shown ? essay : "an earlier essay");
    EXPECT_EQ(window->progress_bar_widget->value(), c.essay_shown ? 10000 : 2500);
    EXPECT_TRUE(buttons_enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WindowRunFailure,
    ::testing::Values(
        failure_case{"NoFileSelected", false, false, false, "Status: Extracting text from PDF...", "no file selected", false},
        failure_case{"ServiceRefuses", true, true, false, "Status: Summarizing...", "Incorrect API key provided", false},
        failure_case{"OutputFolderMissing", true, false, true, "Status: Done!", "missing/essay.txt", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowRun, ARunAfterAFailedOneProceeds) {
    start(summary_or_essay);
    summarize();  // nothing chosen
    choose_input_file(*window, QString::fromStdString(paper(100)));
    summarize();
    EXPECT_EQ(window->status_text, "Status: Done!");
    EXPECT_EQ(window->summary_output->toPlainText().toStdString(), essay);
}

TEST_F(WindowRun, AnEmptyKeyStopsTheRunBeforeAnythingIsSent) {
    start(summary_or_essay, {}, "  ");
    choose_input_file(*window, QString::fromStdString(paper(100)));
    summarize();
    const std::string expected = "api_key is empty in \"" + folder.file("config.ini") + "\"";
    EXPECT_EQ(window->status_text.toStdString(), "Status: Error: " + expected);
    EXPECT_EQ(err.str(), "VelloQuin: error: " + expected + "\n");
    EXPECT_EQ(service->request_count(), 0u);
    EXPECT_TRUE(buttons_enabled());
}

// The first request waits until the test lets it go; meanwhile the test acts
// on the window from a timer that fires in the run's event loop.
class HeldRun : public WindowRun {
protected:
    void start_held() {
        start([released = released_signal.get_future().share()](const recorded_request& request, std::size_t index) {
            if (index == 0) released.wait();
            return summary_or_essay(request, index);
        });
        choose_input_file(*window, QString::fromStdString(paper(100)));
    }
    void during_run(std::function<void()> act) {
        QTimer::singleShot(0, window->root.get(), [this, act = std::move(act)] {
            buttons_disabled_during_run = !window->load_button->isEnabled() && !window->save_as_button->isEnabled() &&
                                          !window->summarize_button->isEnabled();
            act();
            released_signal.set_value();
        });
    }
    std::promise<void> released_signal;
    bool buttons_disabled_during_run = false;
};

TEST_F(HeldRun, InputDuringARunIsDroppedNotReplayed) {
    start_held();
    window->summary_output->setPlainText(QStringLiteral("an earlier essay"));
    QString text_during_run;
    during_run([this, &text_during_run] {
        window->summary_output->setFocus();
        QTest::keyClicks(window->summary_output, QStringLiteral("typed during the run"));
        text_during_run = window->summary_output->toPlainText();
        QTest::keyClick(window->root.get(), Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(window->root.get(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(window->root.get(), Qt::Key_Return, Qt::ControlModifier);
        QTest::mouseClick(window->summarize_button, Qt::LeftButton);
        QTest::mouseClick(window->load_button, Qt::LeftButton);
    });
    summarize();
    QCoreApplication::processEvents();  // nothing was kept for later either

    EXPECT_TRUE(buttons_disabled_during_run);
    EXPECT_EQ(text_during_run, "an earlier essay");
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_EQ(service->request_count(), 2u) << "a second run started";
    EXPECT_EQ(window->summary_output->toPlainText().toStdString(), essay);
    EXPECT_TRUE(buttons_enabled());

    // Once the run is over the keyboard works again.
    QTest::keyClick(window->root.get(), Qt::Key_O, Qt::ControlModifier);
    // The shortcut clicks the button after a short animation.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog.requests.empty(); }, 5000));
}

TEST_F(HeldRun, ClosingTheWindowDuringARunEndsTheProgramAtOnce) {
    start_held();
    QString status_when_closed;
    during_run([this, &status_when_closed] {
        window->root->close();
        status_when_closed = window->status_text;
        EXPECT_EQ(close_requests, 1) << "the program was not ended while the request was still out";
    });
    summarize();
    EXPECT_NE(status_when_closed, "Status: Done!");
    EXPECT_EQ(close_requests, 1);
    // Outside a run, closing closes.
    window->root->close();
    EXPECT_FALSE(window->root->isVisible());
    EXPECT_EQ(close_requests, 1);
}

TEST_F(WindowRun, ARetryShowsInTheStatusLine) {
    client_hooks hooks;
    hooks.sleep = [](std::chrono::milliseconds) {};
    start(
        [](const recorded_request& request, std::size_t index) {
            if (index == 0) {
                fake_reply busy = error_reply(429, "Rate limit reached for requests", "requests", "rate_limit_exceeded");
                busy.headers.push_back({"Retry-After", "4"});
                return busy;
            }
            return summary_or_essay(request, index);
        },
        hooks);
    choose_input_file(*window, QString::fromStdString(paper(100)));
    summarize();
    EXPECT_THAT(statuses_after_idle(), ::testing::Contains("Status: Summarizing... (rate limited, retrying in 4 s)"));
    EXPECT_EQ(window->status_text, "Status: Done!");
    EXPECT_THAT(err.str(), HasSubstr("VelloQuin: chunk 1 of 1: rate limited, retrying in 4 s (retry 1 of"));
}

TEST(RetryStatusText, RoundsTheWaitUpToWholeSeconds) {
    const std::vector<std::pair<long, const char*>> cases = {
        {4000, "Status: Summarizing... (HTTP 503, retrying in 4 s)"},
        {1200, "Status: Summarizing... (HTTP 503, retrying in 2 s)"},
        {300, "Status: Summarizing... (HTTP 503, retrying in 1 s)"},
    };
    for (const auto& [ms, expected] : cases) {
        const retry_notice notice{"chunk 1 of 2", "HTTP 503", std::chrono::milliseconds(ms), 1, 2};
        EXPECT_EQ(retry_status_text(QStringLiteral("Status: Summarizing..."), notice), expected);
    }
}

}  // namespace
}  // namespace velloquin
