#include "window/window_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <sstream>

#include "support/test_paths.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;

struct startup_case {
    const char* name;
    const char* config;  // nullptr: no config.ini
    enum { none, garbage, square, bitmap_named_png } logo;
    const char* error;     // part of the error line; nullptr: start-up succeeds
    bool streams = false;  // the final essay is shown while it is written
    bool checks_figures = true;
};

class WindowStartup : public ::testing::TestWithParam<startup_case> {};

TEST_P(WindowStartup, PrintsWhereItLooksThenReadsSettingsAndLogoOrStops) {
    const startup_case& c = GetParam();
    test_application();
    const scratch_folder folder("startup");
    const program_locations locations{folder.file("config.ini"), folder.file("logo.png")};
    if (c.config) write_whole_file(locations.config_path, c.config);
    if (c.logo == startup_case::garbage) write_whole_file(locations.logo_path, "not a picture");
    if (c.logo == startup_case::square || c.logo == startup_case::bitmap_named_png) {
        QImage square(400, 400, QImage::Format_RGB32);
        square.fill(Qt::darkCyan);
        const char* format = c.logo == startup_case::square ? "PNG" : "BMP";
        ASSERT_TRUE(square.save(QString::fromStdString(locations.logo_path), format));
    }
    std::ostringstream out, err;
    window_console console{out, err, {}};

    const std::optional<window_program_inputs> inputs = prepare_window_program(locations, console);

    EXPECT_EQ(out.str(), "config_path: " + locations.config_path + "\n");
    if (!c.error) {
        ASSERT_TRUE(inputs.has_value()) << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(inputs->logo.size(), QSize(200, 100));  // squeezed, not cropped or padded
        EXPECT_EQ(inputs->client->settings().api_key, "sk-start");
        EXPECT_EQ(inputs->options.stream, c.streams);
        EXPECT_EQ(inputs->options.figures_check, c.checks_figures);
        return;
    }
    EXPECT_FALSE(inputs.has_value());
    EXPECT_THAT(err.str(), ::testing::StartsWith("VelloQuin: error: "));
    EXPECT_THAT(err.str(), HasSubstr(c.error));
    const std::string error_text = err.str();
    EXPECT_EQ(std::count(error_text.begin(), error_text.end(), '\n'), 1) << "one line";
}

const char* const good_config = "[openai]\napi_key = sk-start\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStartup,
    ::testing::Values(
        startup_case{"Ready", good_config, startup_case::square, nullptr},
        startup_case{"LogoInAnotherFormat", good_config, startup_case::bitmap_named_png, nullptr},
        startup_case{"NoConfig", nullptr, startup_case::square, "cannot read the config file \""},
        startup_case{"NoApiKey", "[openai]\norganization = org-1\n", startup_case::square, "api_key"},
        startup_case{"OcrNeitherOnNorOff", "[openai]\napi_key = k\nocr = maybe\n", startup_case::square,
                     "key ocr in section [openai]"},
        startup_case{"NoLogo", good_config, startup_case::none, "logo.png"},
        startup_case{"LogoNotAPicture", good_config, startup_case::garbage, "logo.png"},
        startup_case{"StreamOn", "[openai]\napi_key = sk-start\nstream = true\n", startup_case::square, nullptr, true},
        startup_case{"StreamNeitherTrueNorFalse", "[openai]\napi_key = sk-start\nstream = yes\n", startup_case::square,
                     "key stream in section [openai]"},
        startup_case{"FiguresCheckOff", "[openai]\napi_key = sk-start\nfigures_check = off\n", startup_case::square,
                     nullptr, false, false},
        startup_case{"FiguresCheckNeitherOnNorOff", "[openai]\napi_key = sk-start\nfigures_check = maybe\n",
                     startup_case::square, "key figures_check in section [openai]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
