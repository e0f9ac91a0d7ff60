#include "window/window_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <sstream>

#include "base/run_error.h"
#include "config/config_error.h"
#include "support/test_paths.h"
#include "window/run_setup_reading.h"
#include "window/window_test_support.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;

// Rows are filled by position, so one that sets `variable` must also spell out `faulty` before it.
// The last three defaults describe a sound file, no key in the environment and a window that
// opens.
struct startup_case {
    const char* name;
    const char* config;  // nullptr: no config.ini
    enum { none, garbage, square, bitmap_named_png } logo;
    // Matched as a part of the line on standard error, whereas first_start is compared whole.
    const char* error;               // part of the error line; nullptr: none
    const char* first_start;         // why the settings open, {path} for config.ini; "": they need not
    bool faulty = false;             // that reason is a fault of the file
    const char* variable = nullptr;  // OPENAI_API_KEY
    bool opens = true;               // the window opens at all
};

class WindowStartup : public ::testing::TestWithParam<startup_case> {};

// The window opens without a config.ini, without a key, and with a faulty
// file, saying why; only a logo it cannot show stops it.
TEST_P(WindowStartup, PrintsWhereItLooksThenReadsSettingsAndLogo) {
    const startup_case& c = GetParam();
    test_application();
    const scratch_folder folder("startup");
    const program_locations locations{folder.file("config.ini"), folder.file("logo.png")};
    if (c.config) write_whole_file(locations.config_path, c.config);
    if (c.logo == startup_case::garbage) write_whole_file(locations.logo_path, "not a picture");
    // Both cases write the same 400 by 400 picture under the name logo.png. The format is passed
    // explicitly because QImage::save would otherwise pick it from the suffix, and the BMP case
    // would become a PNG.
    if (c.logo == startup_case::square || c.logo == startup_case::bitmap_named_png) {
        QImage square(400, 400, QImage::Format_RGB32);
        square.fill(Qt::darkCyan);
        const char* format = c.logo == startup_case::square ? "PNG" : "BMP";
        ASSERT_TRUE(square.save(QString::fromStdString(locations.logo_path), format));
    }
    std::ostringstream out, err;
    window_console console{out, err, {}};
    // Answers from the row alone, so a key set on the machine running the tests cannot change a
    // result. The name is made a std::string because == on two char pointers would compare
    // addresses.
    const environment_lookup environment = [&c](const char* name) -> const char* {
        return std::string(name) == "OPENAI_API_KEY" ? c.variable : nullptr;
    };

    const std::optional<window_program_inputs> inputs = prepare_window_program(locations, console, environment);

    // Expected in every row, even those where the window does not open.
    EXPECT_EQ(out.str(), "config_path: " + locations.config_path + "\n");
    if (c.error) {
        EXPECT_THAT(err.str(), ::testing::StartsWith("VelloQuin: error: "));
        EXPECT_THAT(err.str(), HasSubstr(c.error));
        const std::string error_text = err.str();
        EXPECT_EQ(std::count(error_text.begin(), error_text.end(), '\n'), 1) << "one line";
    } else {
        EXPECT_EQ(err.str(), "");
    }
    // Has to come before the checks below, which dereference the optional. Rows that do not open
    // return next, so their first_start is not compared.
    ASSERT_EQ(inputs.has_value(), c.opens);
    if (!c.opens) return;
    EXPECT_EQ(inputs->logo.size(), QSize(200, 100));  // squeezed, not cropped or padded
    EXPECT_EQ(inputs->config_path, locations.config_path);
    std::string first_start = c.first_start;
    // Replaces one {path}, six characters long; a row that used it twice would keep the second as
    // it stands.
    if (const auto at = first_start.find("{path}"); at != std::string::npos) {
        first_start.replace(at, 6, locations.config_path);
    }
    EXPECT_EQ(inputs->first_start.toStdString(), first_start);
    EXPECT_EQ(inputs->faulty, c.faulty);
}

const char* const good_config = "[openai]\napi_key = sk-start\n";

// A missing key is no fault: it gives a first_start text, nothing on standard error and faulty
// false, and a key in the environment or key_store = keyring removes even that text. A bad value
// or a key outside a section gives both an error line and a reason, with faulty true. A missing or
// unreadable logo gives the error line and no inputs.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStartup,
    ::testing::Values(
        startup_case{"Ready", good_config, startup_case::square, nullptr, ""},
        startup_case{"LogoInAnotherFormat", good_config, startup_case::bitmap_named_png, nullptr, ""},
        startup_case{"NoConfig", nullptr, startup_case::square, nullptr,
                     "No settings yet: enter your API key and press Save (they go to \"{path}\")."},
        startup_case{"NoApiKey", "[openai]\norganization = org-1\n", startup_case::square, nullptr,
                     "No API key yet (api_key is empty in \"{path}\"): enter yours and press Save."},
        startup_case{"NoApiKeyButTheEnvironmentHasOne", "[openai]\napi_key =\n", startup_case::square, nullptr, "",
                     false, "sk-env"},
        startup_case{"NoConfigButTheEnvironment", nullptr, startup_case::square, nullptr, "", false, "sk-env"},
        startup_case{"TheKeyInTheKeyring", "[openai]\nkey_store = keyring\n", startup_case::square, nullptr, ""},
        startup_case{"OcrNeitherOnNorOff", "[openai]\napi_key = k\nocr = maybe\n", startup_case::square,
                     "key ocr in section [openai]", "key ocr in section [openai] of {path} must be on or off", true},
        startup_case{"NotIni", "api_key = k\n", startup_case::square, "comes before any [section] header",
                     "{path}, line 1: key 'api_key' comes before any [section] header", true},
        startup_case{"FiguresCheckNeitherOnNorOff", "[openai]\napi_key = sk-start\nfigures_check = maybe\n",
                     startup_case::square, "key figures_check in section [openai]",
                     "key figures_check in section [openai] of {path} must be on or off", true},
        startup_case{"NoLogo", good_config, startup_case::none, "logo.png", "", false, nullptr, false},
        startup_case{"LogoNotAPicture", good_config, startup_case::garbage, "logo.png", "", false, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a run is set up from when "Summarize" is pressed: the file as it is
// then, the key from its places, the journal it names.
TEST(RunSetupReading, TakesTheFileAsItIsNowAndTheKeyFromItsPlaces) {
    const scratch_folder folder("run-setup");
    const std::string path = folder.file("config.ini");
    // The two sets of places differ only in the second lookup, which returns "sk-env" whatever
    // name it is asked for. Neither finds a key through the first.
    const key_places nowhere{[](const std::string&) { return std::optional<std::string>(); },
                             [](const char*) -> const char* { return nullptr; }};
    const key_places environment{[](const std::string&) { return std::optional<std::string>(); },
                                 [](const char*) -> const char* { return "sk-env"; }};
    // Nothing has been written at `path` yet. The exception is caught by hand because its text is
    // compared, and ADD_FAILURE covers the case where nothing is thrown.
    try {
        read_run_setup(path, nowhere);
        ADD_FAILURE() << "a run without any key";
    } catch (const run_error& e) {
        EXPECT_EQ(std::string(e.what()), "there is no config file \"" + path + "\" and OPENAI_API_KEY is not set");
    }
    EXPECT_EQ(read_run_setup(path, environment).service.api_key, "sk-env");

    write_whole_file(path,
                     "[openai]\napi_key = sk-file\nstream = true\njournal = runs.sqlite3\nfinal_model = m\n"
                     "figures_check = off\n");
    const run_setup setup = read_run_setup(path, environment);
    // The file's key wins over the "sk-env" that the environment offers in the same call.
    EXPECT_EQ(setup.service.api_key, "sk-file");
    EXPECT_FALSE(setup.options.figures_check);
    EXPECT_EQ(setup.service.final_model, "m");
    EXPECT_TRUE(setup.options.stream);
    ASSERT_NE(setup.store, nullptr);
    // The options hold a plain pointer to the store that `setup` owns, so they are usable only
    // while `setup` keeps it.
    EXPECT_EQ(setup.options.store, setup.store.get());
    // The bare name runs.sqlite3 is resolved against the config file's folder, not the working
    // directory.
    EXPECT_EQ(static_cast<const journal&>(*setup.store).path(), folder.file("runs.sqlite3"));

    write_whole_file(path, "[openai]\napi_key = sk-file\nocr = maybe\n");
    // A usable key does not help: the bad ocr value alone makes the read throw.
    EXPECT_THROW(read_run_setup(path, environment), config_error);
    // An empty api_key counts as no key, so the first read fails with a message that names the
    // file, and the second succeeds with the environment's key. With the journal off, that setup
    // has no store.
    write_whole_file(path, "[openai]\napi_key =\njournal = off\n");
    try {
        read_run_setup(path, nowhere);
        ADD_FAILURE() << "a run without any key";
    } catch (const run_error& e) {
        EXPECT_EQ(std::string(e.what()), "api_key is empty in \"" + path + "\"");
    }
    EXPECT_EQ(read_run_setup(path, environment).store, nullptr);
}

}  // namespace
}  // namespace velloquin
