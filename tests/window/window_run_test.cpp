#include "window/window_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <thread>

#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/hanging_reader.h"
#include "support/pdf_maker.h"
#include "support/stepping_clock.h"
#include "support/test_paths.h"
#include "window/window_commands.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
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

// Records what the status line and the bar show after each report of a run
// has reached the window (each report is a queued call to the window_run),
// keeping each value that differs from the one before.
class shown_after_reports final : public QObject {
public:
    shown_after_reports(window_run& run, const window_parts& window) : window_(window) {
        record();
        run.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MetaCall) return false;
        watched->event(event);  // the report first, then what it showed
        record();
        return true;
    }
    const std::vector<QString>& statuses() const { return statuses_; }
    const std::vector<QString>& bar_values() const { return bar_values_; }

private:
    static void keep(std::vector<QString>& values, QString value) {
        if (values.empty() || values.back() != value) values.push_back(std::move(value));
    }
    void record() {
        keep(statuses_, window_.status_label.text());
        keep(bar_values_, QString::number(window_.progress_bar_widget.value()));
    }

    const window_parts& window_;
    std::vector<QString> statuses_, bar_values_;
};

// Each text the summary area held, from now on, keeping each that differs
// from the one before.
class area_texts {
public:
    explicit area_texts(QPlainTextEdit& area) {
        QObject::connect(area.document(), &QTextDocument::contentsChanged, &context_, [this, &area] {
            const QString text = area.toPlainText();
            if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
        });
    }
    const std::vector<QString>& texts() const { return texts_; }

private:
    QObject context_;  // ends the connection with the recorder
    std::vector<QString> texts_;
};

// A window wired as the program wires it, with a client of the test's fake
// service, the console captured and no pause before the final request.
class WindowRun : public ::testing::Test {
protected:
    ~WindowRun() override { window.reset(); }  // a run still going ends before the fixture's settings

    void start(fake_service::responder respond, client_hooks hooks = {},
               const std::string& api_key = "sk-window-test") {
        service = std::make_unique<fake_service>(std::move(respond));
        settings.api_key = api_key;
        settings.base_url = service->base_url();
        settings.config_path = folder.file("config.ini");
        options.final_pause = std::chrono::milliseconds(0);
        // Each run takes the fixture's settings as they are when it starts.
        context =
            std::make_unique<run_context>(run_context{console,
                                                      [this] {
                                                          return run_setup{settings, options, essay_choices, nullptr};
                                                      },
                                                      std::move(hooks)});
        run = &connect_window_commands(*window, dialog.dialog(), *context);
        shown = std::make_unique<shown_after_reports>(*run, parts);
    }
    // Takes the keyboard, so that shortcuts reach the window.
    void activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    std::string paper(std::size_t words) {
        const std::string path = folder.file("paper.pdf");
        write_pdf(path, {numbered_words(words)});
        return path;
    }
    void press_summarize() { QTest::mouseClick(&parts.summarize_button, Qt::LeftButton); }
    void wait_for_run_end() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !run->running(); }, 30000));
    }
    void summarize() {
        press_summarize();
        wait_for_run_end();
    }
    bool buttons_enabled() const {
        return parts.load_button.isEnabled() && parts.save_as_button.isEnabled() && parts.summarize_button.isEnabled();
    }
    bool buttons_disabled() const {
        return !parts.load_button.isEnabled() && !parts.save_as_button.isEnabled() &&
               !parts.summarize_button.isEnabled();
    }
    // A run with streaming on: a short paper, an output file, an earlier
    // essay in the summary area. Returns each text the area held.
    std::vector<QString> summarize_streamed() {
        options.stream = true;
        window->choose_paper(QString::fromStdString(paper(100)));
        window->choose_output_file(QString::fromStdString(folder.file("essay.txt")));
        parts.summary_output.setPlainText(QStringLiteral("an earlier essay"));
        const area_texts shown_texts(parts.summary_output);
        summarize();
        return shown_texts.texts();
    }
    std::vector<QString> statuses_after_idle() const {
        std::vector<QString> values = shown->statuses();
        if (!values.empty() && values.front() == status_idle) values.erase(values.begin());
        return values;
    }

    std::unique_ptr<main_window> window = make_shown_window();
    window_parts parts = parts_of(*window);
    scratch_folder folder{"window-run"};
    scripted_dialog dialog;
    std::ostringstream out, err;
    window_console console{out, err, {}};
    std::unique_ptr<fake_service> service;
    service_settings settings;
    run_options options;
    essay_settings essay_choices;
    std::unique_ptr<run_context> context;
    window_run* run = nullptr;
    std::unique_ptr<shown_after_reports> shown;
};

TEST_F(WindowRun, ThreeChunksFollowTheStatusesAndTheBarThenShowAndWriteTheEssay) {
    start(summary_or_essay);
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // 2801 words: three chunks
    window->choose_paper(QString::fromStdString(pdf));
    window->choose_output_file(QString::fromStdString(folder.file("essay.txt")));
    parts.summary_output.setPlainText(QStringLiteral("an earlier essay"));

    summarize();

    EXPECT_THAT(
        statuses_after_idle(),
        ElementsAre("Status: Extracting text from PDF...", "Status: Preparing text...", "Status: Summarizing...",
                    "Status: Finalizing.  This may take just a moment...", "Status: Done!"));
    EXPECT_THAT(shown->bar_values(), ElementsAre("0", "3333", "6667", "10000"));
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
    EXPECT_EQ(read_whole_file(folder.file("essay.txt")), essay);
    EXPECT_EQ(service->request_count(), 4u);
    // The character count of each chunk request, one per line.
    const ::testing::Matcher<std::string> count = ::testing::MatchesRegex("[1-9][0-9]*");
    EXPECT_THAT(lines_of(out.str()), ElementsAre(count, count, count));
    // What the run cost, on standard error and under the bar.
    EXPECT_EQ(err.str(), "VelloQuin: 4 requests, 40 prompt tokens, 20 completion tokens\n");
    EXPECT_EQ(window->run_report().toStdString(),
              "4 requests, 40 prompt tokens, 20 completion tokens, no answers "
              "reused; saved to " +
                  folder.file("essay.txt"));
    EXPECT_TRUE(buttons_enabled());
    EXPECT_EQ(window->status_text(), "Status: Done!");
}

// The figures check reaches the window: the figure the paper does not state
// is underlined, and the line under the bar counts it.
TEST_F(WindowRun, AFigureThePaperDoesNotStateIsMarkedAndCounted) {
    const std::string figured = "Of 1,204 patients, 37.2% improved.";
    start([&figured](const recorded_request& request, std::size_t index) {
        return is_final(request) ? completion_reply(figured) : summary_or_essay(request, index);
    });
    const std::string pdf = folder.file("figures.pdf");
    write_pdf(pdf, {"The trial enrolled 1,204 patients in all. " + numbered_words(40)});
    window->choose_paper(QString::fromStdString(pdf));

    summarize();

    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), figured);
    const QList<QTextEdit::ExtraSelection> underlined = parts.summary_output.extraSelections();
    ASSERT_EQ(underlined.size(), 1);
    EXPECT_EQ(underlined[0].cursor.selectedText(), QStringLiteral("37.2%"));
    EXPECT_THAT(window->run_report().toStdString(), ::testing::EndsWith("; 1 figure not found in the paper"));
}

// The statuses without the retry notes beside them.
std::vector<QString> without_retry_notes(const std::vector<QString>& statuses) {
    std::vector<QString> kept;
    for (const QString& status : statuses) {
        const QString plain = status.section(QStringLiteral(" ("), 0, 0);
        if (kept.empty() || kept.back() != plain) kept.push_back(plain);
    }
    return kept;
}

const std::vector<QString> usual_statuses = {"Status: Extracting text from PDF...", "Status: Preparing text...",
                                             "Status: Summarizing...",
                                             "Status: Finalizing.  This may take just a moment...", "Status: Done!"};

// `texts` are beginnings of `essay`, each longer than the one before, the
// last the whole essay.
void expect_growing_beginnings(const std::vector<QString>& texts, const QString& essay) {
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), essay);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(essay.startsWith(texts[i])) << "shown: " << texts[i].toStdString();
        if (i > 0) {
            EXPECT_GT(texts[i].size(), texts[i - 1].size()) << "shown: " << texts[i].toStdString();
        }
    }
}

// A streamed final answer, however it arrives, ends as exactly the essay in
// the summary area and in the output file; on the way the area shows only
// beginnings of it, longer each time, never added to what it showed before.
struct streamed_case {
    const char* name;
    std::string essay;
    fake_reply reply;
    std::size_t least_texts = 1;  // how many different texts the area shows at least
};

void PrintTo(const streamed_case& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size() - 1) + 1;
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// `events` as a streamed reply, one event per write, each after `pause`.
fake_reply one_event_per_write(const std::string& events, std::chrono::milliseconds pause) {
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < events.size();) {
        const std::size_t end = events.find("\n\n", at) + 2;
        sizes.push_back(end - at);
        at = end;
    }
    return streamed_reply(events, sizes, pause);
}

const std::string accented_essay =
    "Na\xC3\xAFve \xC3\xA9tudes \xE2\x80\x94 a study.\n\nIts r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80 ends here.";

class WindowStreamedEssay : public WindowRun, public ::testing::WithParamInterface<streamed_case> {};

TEST_P(WindowStreamedEssay, GrowsInTheSummaryAreaAndEndsAsExactlyTheEssay) {
    const streamed_case& c = GetParam();
    start([&c](const recorded_request& request, std::size_t index) {
        return is_final(request) ? c.reply : summary_or_essay(request, index);
    });

    const std::vector<QString> texts = summarize_streamed();

    const QString expected = QString::fromStdString(c.essay);
    EXPECT_EQ(parts.summary_output.toPlainText(), expected);
    EXPECT_EQ(read_whole_file(folder.file("essay.txt")), c.essay);
    EXPECT_THAT(statuses_after_idle(), ::testing::ElementsAreArray(usual_statuses));
    expect_growing_beginnings(texts, expected);
    EXPECT_GE(texts.size(), c.least_texts);
}

INSTANTIATE_TEST_SUITE_P(
    table, WindowStreamedEssay,
    ::testing::Values(streamed_case{"OneEventPerWord", essay, streamed_reply(answer_events(words_of(essay)))},
                      streamed_case{"ByteByByteThroughCharactersOfSeveralBytes", accented_essay,
                                    streamed_reply(answer_events(words_of(accented_essay)), {1})},
                      streamed_case{"OneCharacterPerEventInWritesOfSeveralSizes", accented_essay,
                                    streamed_reply(answer_events([] {
                                                       std::vector<std::string> pieces;
                                                       const QString text = QString::fromStdString(accented_essay);
                                                       for (int i = 0; i < text.size(); ++i) {
                                                           const int length = text.at(i).isHighSurrogate() ? 2 : 1;
                                                           pieces.push_back(text.mid(i, length).toStdString());
                                                           i += length - 1;
                                                       }
                                                       return pieces;
                                                   }()),
                                                   {5, 17, 3, 64})},
                      streamed_case{"ServiceIgnoresStreamAndAnswersWhole", essay, completion_reply(essay)},
                      // The area is cleared, then grows word by word: pieces frames apart
                      // are not gathered.
                      streamed_case{"WordsFramesApart", essay,
                                    one_event_per_write(answer_events(words_of(essay)), std::chrono::milliseconds(100)),
                                    1 + 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream cut short clears what the area showed of it and says so beside the
// status; the essay then grows again from its start.
TEST_F(WindowRun, AStreamCutShortClearsTheAreaAndTheEssayStartsAgain) {
    const std::vector<std::string> words = {"The ", "essay.\n", "Its ", "second ", "paragraph."};
    client_hooks hooks;
    hooks.sleep = [](std::chrono::milliseconds) {};
    std::atomic<int> final_attempts{0};
    start(
        [&](const recorded_request& request, std::size_t index) {
            if (!is_final(request)) return summary_or_essay(request, index);
            if (final_attempts++ == 0) {
                fake_reply cut = streamed_reply(content_event("The "));
                cut.drop_connection = true;
                return cut;
            }
            return streamed_reply(answer_events(words));
        },
        hooks);

    const std::vector<QString> texts = summarize_streamed();

    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
    EXPECT_EQ(read_whole_file(folder.file("essay.txt")), essay);
    EXPECT_THAT(
        statuses_after_idle(),
        ::testing::Contains("Status: Finalizing.  This may take just a moment... (connection lost, retrying in 1 s)"));
    EXPECT_THAT(without_retry_notes(statuses_after_idle()), ::testing::ElementsAreArray(usual_statuses));
    EXPECT_THAT(err.str(), HasSubstr("VelloQuin: final essay: connection lost, retrying in 1 s (retry 1 of 2)\n"));
    // The first attempt's piece replaced the earlier essay, the cut cleared
    // it, then the essay grew again from its start.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_THAT(std::vector<QString>(texts.begin(), texts.begin() + 3), ElementsAre("", "The ", ""));
    expect_growing_beginnings(std::vector<QString>(texts.begin() + 3, texts.end()), QString::fromStdString(essay));
}

TEST_F(WindowRun, ARunAfterAFinishedOneStartsFromTheBarItLeft) {
    start(summary_or_essay);
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    summarize();
    EXPECT_EQ(service->request_count(), 4u);
    // Each run reports its own cost, not the program's running total.
    EXPECT_THAT(lines_of(err.str()), ElementsAre("VelloQuin: 2 requests, 20 prompt tokens, 10 completion tokens",
                                                 "VelloQuin: 2 requests, 20 prompt tokens, 10 completion tokens"));
    EXPECT_THAT(shown->bar_values(), ElementsAre("0", "10000"));
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
    EXPECT_EQ(window->status_text(), "Status: Done!");
}

struct failure_case {
    const char* name;
    bool choose_paper;
    bool service_refuses;
    bool output_in_missing_folder;
    const char* last_step;  // the status shown before the error
    const char* cause;      // part of the error line
    bool essay_shown;
    bool output_is_fifo = false;
    std::size_t paper_words = 100;
    std::size_t max_requests = default_max_requests;
    const char* missing_paper = nullptr;  // chosen instead of a paper, in the scratch folder
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.name; }

class WindowRunFailure : public WindowRun, public ::testing::WithParamInterface<failure_case> {};

TEST_P(WindowRunFailure, ShowsTheCauseKeepsBarAndTextAndFreesTheButtons) {
    const failure_case& c = GetParam();
    start([&c](const recorded_request& request, std::size_t index) {
        return c.service_refuses ? error_reply(401, "Incorrect API key provided: sk-wi****test.",
                                               "invalid_request_error", "invalid_api_key")
                                 : summary_or_essay(request, index);
    });
    options.max_requests = c.max_requests;
    if (c.choose_paper) window->choose_paper(QString::fromStdString(paper(c.paper_words)));
    if (c.missing_paper) window->choose_paper(QString::fromStdString(folder.file(c.missing_paper)));
    std::string output = c.output_in_missing_folder ? folder.file("missing/essay.txt") : std::string();
    if (c.output_is_fifo) {
        output = folder.file("essay.fifo");
        ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    }
    if (!output.empty()) window->choose_output_file(QString::fromStdString(output));
    window->show_progress(25);
    parts.summary_output.setPlainText(QStringLiteral("an earlier essay"));

    summarize();

    const std::vector<QString> shown = statuses_after_idle();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], c.last_step);
    EXPECT_THAT(window->status_text().toStdString(), StartsWith("Status: Error: "));
    EXPECT_THAT(window->status_text().toStdString(), HasSubstr(c.cause));
    EXPECT_EQ(parts.status_label.text().replace('\n', ' '), window->status_text());
    // One error line, the last; a run that sent requests reports their cost before it.
    std::vector<std::string> errors = lines_of(err.str());
    if (service->request_count() > 0) {
        ASSERT_FALSE(errors.empty());
        EXPECT_THAT(errors.front(), ::testing::MatchesRegex("VelloQuin: [0-9]+ requests?(, .*)?"));
        errors.erase(errors.begin());
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("VelloQuin: error: "));
    EXPECT_THAT(errors[0], HasSubstr(c.cause));
    EXPECT_THAT(errors[0], ::testing::Not(HasSubstr("sk-window-test")));
    // The earlier essay went when the run started.
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), c.essay_shown ? essay : "");
    EXPECT_EQ(parts.progress_bar_widget.value(), c.essay_shown ? 10000 : 2500);
    EXPECT_THAT(window->run_report().toStdString(), ::testing::EndsWith("; not saved"));
    EXPECT_TRUE(buttons_enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WindowRunFailure,
    ::testing::Values(
        failure_case{"NoFileSelected", false, false, false, "Status: Extracting text from PDF...", "no file selected",
                     false},
        failure_case{"ServiceRefuses", true, true, false, "Status: Summarizing...", "Incorrect API key provided",
                     false},
        // Found out before the paper is read, so nothing is paid for an essay that could not be kept.
        failure_case{"OutputFolderMissing", true, false, true, "Status: Extracting text from PDF...",
                     "missing/essay.txt\": the folder", false},
        failure_case{"OutputIsAFifo", true, false, false, "Status: Extracting text from PDF...",
                     "essay.fifo\": it is a named pipe (FIFO), not a regular file", false, true},
        failure_case{"OverTheRequestCeiling", true, false, false, "Status: Preparing text...",
                     "would need up to 2 chunk and condensing requests (2 chunks), more than the ceiling of 1; "
                     "to allow them, set max_requests = 2 in section [openai] of ",
                     false, false, 1500, 1},
        failure_case{"ControlCharactersInTheName", false, false, false, "Status: Extracting text from PDF...",
                     "odd\\nVelloQuin: error: forged\\x1b[31m.pdf", false, false, 100, default_max_requests,
                     "odd\nVelloQuin: error: forged\x1b[31m.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowRun, ARunAfterAFailedOneProceeds) {
    start(summary_or_essay);
    summarize();  // nothing chosen
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    EXPECT_EQ(window->status_text(), "Status: Done!");
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
}

TEST_F(WindowRun, AnEmptyKeyStopsTheRunBeforeAnythingIsSent) {
    start(summary_or_essay, {}, "  ");
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    const std::string expected = "api_key is empty in \"" + folder.file("config.ini") + "\"";
    EXPECT_EQ(window->status_text().toStdString(), "Status: Error: " + expected);
    EXPECT_EQ(err.str(), "VelloQuin: error: " + expected + "\n");
    EXPECT_EQ(service->request_count(), 0u);
    EXPECT_TRUE(buttons_enabled());
}

// The settings are taken as they are when "Summarize" is pressed: a key
// mended after a failed run is the next run's, with no restart.
TEST_F(WindowRun, EachRunTakesTheSettingsAsTheyAreWhenItStarts) {
    std::vector<std::string> keys_sent;
    std::mutex keys_mutex;
    start(
        [&](const recorded_request& request, std::size_t index) {
            const std::lock_guard lock(keys_mutex);
            keys_sent.push_back(request.headers.at("authorization"));
            return summary_or_essay(request, index);
        },
        {}, "");
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    EXPECT_THAT(window->status_text().toStdString(), HasSubstr("api_key is empty"));

    settings.api_key = "sk-mended";
    options.stream = true;
    summarize();
    EXPECT_EQ(window->status_text(), "Status: Done!");
    EXPECT_THAT(keys_sent, ElementsAre("Bearer sk-mended", "Bearer sk-mended"));
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
}

// The first request waits until the test lets it go; meanwhile the test acts
// on the window.
TEST_F(WindowRun, DuringARunButtonsShortcutsTypingAndDropsDoNothing) {
    std::promise<void> release;
    start([released = release.get_future().share()](const recorded_request& request, std::size_t index) {
        if (index == 0) released.wait_for(std::chrono::seconds(30));
        return summary_or_essay(request, index);
    });
    activate();
    window->choose_paper(QString::fromStdString(paper(100)));
    parts.summary_output.setPlainText(QStringLiteral("an earlier essay"));
    press_summarize();
    ASSERT_TRUE(QTest::qWaitFor([this] { return service->request_count() == 1; }, 10000));

    EXPECT_TRUE(buttons_disabled());
    EXPECT_TRUE(parts.summary_output.isReadOnly());
    EXPECT_EQ(parts.summary_output.toPlainText(), "") << "the earlier essay stayed while another paper is summarized";
    parts.summary_output.setFocus();
    QTest::keyClicks(&parts.summary_output, QStringLiteral("typed during the run"));
    EXPECT_EQ(parts.summary_output.toPlainText(), "");
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::mouseClick(&parts.summarize_button, Qt::LeftButton);
    QTest::mouseClick(&parts.load_button, Qt::LeftButton);
    auto* dropped = new QMimeData;
    dropped->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/u/dropped.pdf"))});
    const std::unique_ptr<QMimeData> data(dropped);
    for (QWidget* target : {static_cast<QWidget*>(window.get()), parts.summary_output.viewport()}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    QTest::qWait(500);  // longer than a shortcut's animated click
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_EQ(window->paper_path(), QString::fromStdString(folder.file("paper.pdf")));
    EXPECT_EQ(parts.summary_output.toPlainText(), "");
    EXPECT_TRUE(run->running());

    release.set_value();
    wait_for_run_end();
    EXPECT_EQ(service->request_count(), 2u) << "a second run started";
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
    EXPECT_TRUE(buttons_enabled());
    EXPECT_FALSE(parts.summary_output.isReadOnly());

    // Once the run is over the keyboard works again.
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // The shortcut clicks the button after a short animation.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog.requests.empty(); }, 5000));
}

TEST_F(WindowRun, TheSummarizeCommandReturnsAtOnce) {
    std::promise<void> release;
    start([released = release.get_future().share()](const recorded_request& request, std::size_t index) {
        if (index == 0) released.wait_for(std::chrono::seconds(30));
        return summary_or_essay(request, index);
    });
    window->choose_paper(QString::fromStdString(paper(100)));
    press_summarize();  // returns while the first request is held
    EXPECT_TRUE(run->running());
    EXPECT_TRUE(buttons_disabled());
    release.set_value();
    wait_for_run_end();
    EXPECT_EQ(window->status_text(), "Status: Done!");
}

enum class run_phase { request, retry_wait, pdf_reading, stream };
enum class stop_by { escape, closing };

struct cancel_case {
    const char* name;
    run_phase during;
    stop_by by;
};

void PrintTo(const cancel_case& c, std::ostream* out) { *out << c.name; }

// A run stopped mid-way: with a request held by the service for a minute,
// while a request waits a minute before a retry, while a reader that never
// answers reads the paper, or with the essay streaming, its first piece
// shown and the rest held for a minute.
class WindowCancel : public WindowRun, public ::testing::WithParamInterface<cancel_case> {
protected:
    static fake_reply held_or_refused(run_phase during, const recorded_request& request, std::size_t index) {
        if (during == run_phase::retry_wait) {
            fake_reply busy = error_reply(503, "The server is overloaded.", "server_error");
            busy.headers.push_back({"Retry-After", "60"});
            return busy;
        }
        if (during == run_phase::stream) {
            if (!is_final(request)) return summary_or_essay(request, index);
            fake_reply held = streamed_reply(content_event("The "));
            held.stream.push_back({answer_events({"essay."}), std::chrono::seconds(60)});
            return held;
        }
        fake_reply reply = summary_or_essay(request, index);
        reply.delay = std::chrono::seconds(60);  // cut short when the service stops
        return reply;
    }
    bool reached(run_phase during) const {
        switch (during) {
            case run_phase::request: return service->request_count() == 1;
            case run_phase::retry_wait: return waiting_to_retry.load();
            case run_phase::pdf_reading: return reader.started();
            case run_phase::stream: return parts.summary_output.toPlainText() == QStringLiteral("The ");
        }
        return false;
    }

    std::atomic<bool> waiting_to_retry{false};
    hanging_reader reader{folder.file("reader.pid")};
};

TEST_P(WindowCancel, StopsTheRunAndLeavesTheBarTheTextAndTheOutputFileAlone) {
    const cancel_case& c = GetParam();
    client_hooks hooks;
    hooks.sleep = [this](std::chrono::milliseconds wait) {
        waiting_to_retry = true;
        std::this_thread::sleep_for(wait);
    };
    start([during = c.during](const recorded_request& request,
                              std::size_t index) { return held_or_refused(during, request, index); },
          hooks);
    if (c.during == run_phase::pdf_reading) options.pdf_reader_command = reader.command();
    options.stream = c.during == run_phase::stream;
    activate();
    std::filesystem::create_directory(folder.file("out"));
    const std::string output = folder.file("out/essay.txt");
    write_whole_file(output, "an earlier essay file");
    window->choose_paper(QString::fromStdString(paper(100)));
    window->choose_output_file(QString::fromStdString(output));
    window->show_progress(25);
    parts.summary_output.setPlainText(QStringLiteral("an earlier essay"));

    press_summarize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached(c.during); }, 10000));
    QTest::qWait(100);  // the reports sent so far are shown
    const int bar_shown = parts.progress_bar_widget.value();
    const QString text_shown = parts.summary_output.toPlainText();
    const auto asked = std::chrono::steady_clock::now();
    if (c.by == stop_by::escape) {
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !run->running(); }, 5000)) << "the run did not stop";
        EXPECT_TRUE(window->isVisible());
    } else {
        window->close();  // returns once the run has stopped
        EXPECT_FALSE(run->running());
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));

    EXPECT_EQ(window->status_text(), "Status: Cancelled");
    EXPECT_EQ(parts.status_label.text(), "Status: Cancelled");
    EXPECT_THAT(window->run_report().toStdString(), ::testing::EndsWith("; not saved"));
    EXPECT_EQ(parts.progress_bar_widget.value(), bar_shown);
    EXPECT_EQ(parts.summary_output.toPlainText(), text_shown);
    EXPECT_TRUE(buttons_enabled());
    EXPECT_FALSE(parts.summary_output.isReadOnly());
    // The output file is neither written nor replaced, and nothing is left beside it.
    EXPECT_EQ(read_whole_file(output), "an earlier essay file");
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("out"))) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(beside, ElementsAre("essay.txt"));
    if (c.during == run_phase::pdf_reading) {
        EXPECT_TRUE(reader.gone()) << "the reader " << reader.pid() << " was left running";
        EXPECT_EQ(service->request_count(), 0u);
        EXPECT_EQ(err.str(), "");
    } else {
        const std::size_t sent = c.during == run_phase::stream ? 2 : 1;  // the chunk, then the final request
        EXPECT_EQ(service->request_count(), sent) << "a request was sent after the cancel";
        // No error line; what the run cost, as after any run.
        EXPECT_THAT(err.str(), Not(HasSubstr("error")));
        EXPECT_THAT(lines_of(err.str()).back(), StartsWith("VelloQuin: " + std::to_string(sent) + " request"));
    }
    if (c.during == run_phase::stream) {
        EXPECT_EQ(text_shown, QStringLiteral("The "));
    }
    EXPECT_EQ(c.during == run_phase::retry_wait, err.str().find("HTTP 503, retrying in 60 s") != std::string::npos)
        << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, WindowCancel,
    ::testing::Values(cancel_case{"EscapeMidRequest", run_phase::request, stop_by::escape},
                      cancel_case{"EscapeDuringARetryWait", run_phase::retry_wait, stop_by::escape},
                      cancel_case{"EscapeWhileReadingThePdf", run_phase::pdf_reading, stop_by::escape},
                      cancel_case{"ClosingMidRequest", run_phase::request, stop_by::closing},
                      cancel_case{"ClosingDuringARetryWait", run_phase::retry_wait, stop_by::closing},
                      cancel_case{"ClosingWhileReadingThePdf", run_phase::pdf_reading, stop_by::closing},
                      cancel_case{"EscapeMidStream", run_phase::stream, stop_by::escape},
                      cancel_case{"ClosingMidStream", run_phase::stream, stop_by::closing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowRun, EscapeOutsideARunChangesNothingAndARunAfterACancelProceeds) {
    std::atomic<int> requests_seen{0};
    start([&requests_seen](const recorded_request& request, std::size_t index) {
        fake_reply reply = summary_or_essay(request, index);
        if (++requests_seen == 1) reply.delay = std::chrono::seconds(60);
        return reply;
    });
    activate();
    window->choose_paper(QString::fromStdString(paper(100)));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->status_text(), "Status: Idle");

    press_summarize();
    ASSERT_TRUE(QTest::qWaitFor([this] { return service->request_count() == 1; }, 10000));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    wait_for_run_end();
    EXPECT_EQ(window->status_text(), "Status: Cancelled");

    summarize();
    EXPECT_EQ(window->status_text(), "Status: Done!");
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), essay);
    EXPECT_THAT(lines_of(err.str()),
                ElementsAre("VelloQuin: 1 request", "VelloQuin: 2 requests, 20 prompt tokens, 10 completion tokens"));
}

TEST_F(WindowRun, ARetryShowsInTheStatusLine) {
    client_hooks hooks;
    hooks.sleep = [](std::chrono::milliseconds) {};
    start(
        [](const recorded_request& request, std::size_t index) {
            if (index == 0) {
                fake_reply busy =
                    error_reply(429, "Rate limit reached for requests", "requests", "rate_limit_exceeded");
                busy.headers.push_back({"Retry-After", "4"});
                return busy;
            }
            return summary_or_essay(request, index);
        },
        hooks);
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    EXPECT_THAT(statuses_after_idle(), ::testing::Contains("Status: Summarizing... (rate limited, retrying in 4 s)"));
    EXPECT_EQ(window->status_text(), "Status: Done!");
    EXPECT_THAT(err.str(), HasSubstr("VelloQuin: chunk 1 of 1: rate limited, retrying in 4 s (retry 1 of"));
}

// The chunk's answer says the budget is spent for a minute (60000 tokens): the
// final request (about 1300 tokens) is held, on a clock of the test's own,
// and the status line says so until it goes.
TEST_F(WindowRun, ARequestHeldForTheRateLimitShowsInTheStatusLine) {
    stepping_clock clock;
    client_hooks hooks;
    hooks.pacing = clock.hooks();
    start(
        [](const recorded_request& request, std::size_t index) {
            fake_reply reply = summary_or_essay(request, index);
            reply.headers = {{"x-ratelimit-limit-tokens", "60000"},
                             {"x-ratelimit-remaining-tokens", "0"},
                             {"x-ratelimit-reset-tokens", "1m0s"}};
            return reply;
        },
        hooks);
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    const std::vector<QString> statuses = statuses_after_idle();
    const QString finalizing = QString::fromUtf8(status_finalizing);
    const auto held = std::find(statuses.begin(), statuses.end(), finalizing + " (rate limit: waiting 2 s)");
    ASSERT_NE(held, statuses.end()) << statuses.size();
    EXPECT_NE(std::find(held, statuses.end(), finalizing), statuses.end()) << "the wait goes when it ends";
    EXPECT_EQ(window->status_text(), "Status: Done!");
}

// Chunk 3 is held for the rate limit that chunk 1's answer reports, while
// chunk 2 is refused and waits a second to be sent again: when that wait
// ends, the status line goes back to the status with the hold's note, which
// lasts as long as chunk 3 is held.
TEST_F(WindowRun, TheRateLimitNoteOutlastsARetryWait) {
    // Whatever happens, the threads held here go on when the test ends.
    struct releasing {
        std::promise<void> promise;
        bool done = false;
        void now() {
            if (!done) promise.set_value();
            done = true;
        }
        ~releasing() { now(); }
    } release;
    const std::shared_future<void> released = release.promise.get_future().share();
    const auto hold_on = [released] { released.wait_for(std::chrono::seconds(30)); };
    std::atomic<bool> holding{false};
    stepping_clock clock;
    clock.on_sleep([&holding, hold_on] {
        holding = true;
        hold_on();
    });
    client_hooks hooks;
    hooks.pacing = clock.hooks();
    hooks.sleep = [hold_on](std::chrono::milliseconds) { hold_on(); };
    settings.concurrent_requests = 2;
    std::atomic<bool> refused{false};
    const auto wait_for = [](const std::atomic<bool>& flag) {
        for (int tries = 0; !flag && tries < 1000; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    start(
        [&holding, &refused, wait_for](const recorded_request& request, std::size_t index) {
            const std::string text = nlohmann::json::parse(request.body)["messages"][1]["content"];
            if (text.find("w1 w2 w3 ") != std::string::npos) {
                wait_for(refused);  // chunk 2 is out before the budget is known spent
                fake_reply spent = summary_or_essay(request, index);
                spent.headers = {{"x-ratelimit-limit-tokens", "60000"},
                                 {"x-ratelimit-remaining-tokens", "0"},
                                 {"x-ratelimit-reset-tokens", "1m0s"}};
                return spent;
            }
            if (!is_final(request) && text.find("x1301") == std::string::npos && !refused.exchange(true)) {
                wait_for(holding);  // chunk 3 is held
                fake_reply busy =
                    error_reply(429, "Rate limit reached for requests", "requests", "rate_limit_exceeded");
                busy.headers.push_back({"Retry-After", "1"});
                return busy;
            }
            return summary_or_essay(request, index);
        },
        hooks);
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // three chunks
    window->choose_paper(QString::fromStdString(pdf));
    press_summarize();

    const QString retrying = QStringLiteral("Status: Summarizing... (rate limited, retrying in 1 s)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->status_text() == retrying; }, 10000))
        << window->status_text().toStdString();
    const std::vector<QString> statuses = shown->statuses();
    const auto held = std::find_if(statuses.begin(), statuses.end(), [](const QString& status) {
        return status.startsWith(QStringLiteral("Status: Summarizing... (rate limit: waiting "));
    });
    ASSERT_NE(held, statuses.end()) << "no hold shown";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->status_text() != retrying; }, 5000));
    EXPECT_EQ(window->status_text(), *held) << "the retry's wait is over, chunk 3 is still held";

    release.now();
    wait_for_run_end();
    EXPECT_EQ(window->status_text(), "Status: Done!");
}

// The prompt files are read when "Summarize" is pressed: a faulty one shows in
// the status line and sends nothing; once mended, the next run takes it. A
// Markdown answer shows as its source.
TEST_F(WindowRun, PromptFilesAreReadAtEachRunAndAFaultShowsInTheStatusLine) {
    const std::string markdown = "## Problem\n\nWhy *cats* purr.\n\n- 12 cats";
    start([&markdown](const recorded_request& request, std::size_t) {
        const auto body = nlohmann::json::parse(request.body);
        const bool final = body["messages"][1]["content"].get<std::string>().rfind("FINAL", 0) == 0;
        return completion_reply(final ? markdown : "summary");
    });
    const std::string prompts = folder.file("prompts");
    std::filesystem::create_directory(prompts);
    write_whole_file(prompts + "/final.txt", "FINAL without a place for the summaries\n");
    essay_choices.prompts_folder = prompts;
    window->choose_paper(QString::fromStdString(paper(100)));

    summarize();

    const std::string cause = "prompt file \"" + prompts +
                              "/final.txt\" has no {text}; it must hold {text} exactly once, where the text goes";
    EXPECT_EQ(window->status_text().toStdString(), "Status: Error: " + cause);
    EXPECT_EQ(err.str(), "VelloQuin: error: " + cause + "\n");
    EXPECT_EQ(service->request_count(), 0u);
    EXPECT_TRUE(buttons_enabled());

    write_whole_file(prompts + "/final.txt", "FINAL {text}\n");
    summarize();

    EXPECT_EQ(window->status_text(), "Status: Done!");
    ASSERT_EQ(service->request_count(), 2u);
    EXPECT_EQ(parts.summary_output.toPlainText().toStdString(), markdown);
}

// "Save As" once a run is over writes the essay the area shows, with the
// user's edits, to the chosen file, which also receives the next run's essay.
struct save_case {
    const char* name;
    bool run_first;      // a run shows its essay first
    const char* edit;    // typed at the end of the area, nullptr: none
    const char* answer;  // the chosen file in the scratch folder, nullptr: cancelled
    const char* status;  // afterwards; "Status: Error: " for any error
    const char* file;    // what the file holds afterwards, nullptr: there is none
};

void PrintTo(const save_case& c, std::ostream* out) { *out << c.name; }

class WindowSaveAs : public WindowRun, public ::testing::WithParamInterface<save_case> {};

TEST_P(WindowSaveAs, WritesTheShownEssayOnceARunIsOver) {
    const save_case& c = GetParam();
    start(summary_or_essay);
    std::filesystem::create_directories(folder.file("a-folder"));
    window->choose_paper(QString::fromStdString(paper(100)));
    if (c.run_first) summarize();
    if (c.edit) {
        parts.summary_output.moveCursor(QTextCursor::End);
        QTest::keyClicks(&parts.summary_output, QString::fromUtf8(c.edit));
    }
    const std::string target = c.answer ? folder.file(c.answer) : std::string();
    dialog.answers = {QString::fromStdString(target)};
    const QString report = window->run_report();

    parts.save_as_button.click();

    EXPECT_THAT(window->status_text().toStdString(), StartsWith(c.status));
    const bool error = window->status_text().startsWith("Status: Error: ");
    EXPECT_EQ(parts.status_label.palette().color(QPalette::WindowText),
              error ? QColor(0xff, 0x80, 0x80) : QColor(0x00, 0xff, 0x00));
    EXPECT_EQ(err.str().find("VelloQuin: error: ") != std::string::npos, error) << err.str();
    if (c.file && std::string(c.answer) != "a-folder") {
        EXPECT_EQ(read_whole_file(target), c.file);
    } else if (c.answer && std::string(c.answer) != "a-folder") {
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_EQ(window->run_report(), report) << "the line under the bar is the run's";
    if (!c.answer) return;
    // The chosen file receives the next run's essay, as before.
    EXPECT_EQ(window->output_path(), QString::fromStdString(target));
    if (error) return;
    summarize();
    EXPECT_EQ(read_whole_file(target), essay);
}

INSTANTIATE_TEST_SUITE_P(
    table, WindowSaveAs,
    ::testing::Values(save_case{"AfterARun", true, nullptr, "essay.txt", "Status: Saved to essay.txt", essay.c_str()},
                      save_case{"WithTheUsersEdits", true, " Edited.", "essay.md", "Status: Saved to essay.md",
                                "The essay.\nIts second paragraph. Edited."},
                      save_case{"TypedIntoAnEmptyArea", false, "My own notes.", "notes.txt",
                                "Status: Saved to notes.txt", "My own notes."},
                      save_case{"NothingShownChoosesOnly", false, nullptr, "essay.txt", "Status: Idle", nullptr},
                      save_case{"Cancelled", true, nullptr, nullptr, "Status: Done!", nullptr},
                      save_case{"OntoAFolder", true, nullptr, "a-folder", "Status: Error: ", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing file is replaced whole, never left half-written: its mode
// stays, nothing is left beside it.
TEST_F(WindowRun, SaveAsReplacesAnExistingFileWhole) {
    start(summary_or_essay);
    window->choose_paper(QString::fromStdString(paper(100)));
    summarize();
    std::filesystem::create_directories(folder.file("out"));
    const std::string target = folder.file("out/essay.txt");
    write_whole_file(target, std::string(10000, 'x'));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    dialog.answers = {QString::fromStdString(target)};
    parts.save_as_button.click();
    EXPECT_EQ(read_whole_file(target), essay);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("out"))) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(beside, ElementsAre("essay.txt"));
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
