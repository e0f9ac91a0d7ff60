// Runs every input of the fuzz targets' seed corpora and every kept
// regression input (fuzz/regressions/<target>/) through the targets, in the
// ordinary test build: a crash or a broken invariant fails the test.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_paths.h"

// The fuzz targets, compiled with their entry point renamed (see CMakeLists.txt).
extern "C" int fuzz_text_preparation_input(const std::uint8_t* data, std::size_t size);
extern "C" int fuzz_pdf_text_input(const std::uint8_t* data, std::size_t size);
extern "C" int fuzz_ini_reader_input(const std::uint8_t* data, std::size_t size);
extern "C" int fuzz_chat_answer_input(const std::uint8_t* data, std::size_t size);

namespace velloquin {
namespace {

namespace fs = std::filesystem;

struct fuzz_target {
    // Names the target's folder under corpus and regressions, and the test instance as well.
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const fuzz_target& target, std::ostream* out) { *out << target.name; }

// Gathers the regular files directly inside the target's two folders, without going into
// subfolders; their order within a folder is whatever the file system gives.
std::vector<fs::path> inputs_of(const std::string& name) {
    std::vector<fs::path> inputs;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(VELLOQUIN_SOURCE_DIR) / "fuzz" / folder / name;
        // A target may have no regressions folder yet, and directory_iterator would throw on a
        // missing one.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    return inputs;
}

class FuzzCorpus : public ::testing::TestWithParam<fuzz_target> {};

TEST_P(FuzzCorpus, EveryKeptInputRunsCleanly) {
    const auto inputs = inputs_of(GetParam().name);
    // Without this check a wrong path or a misspelled name would give an empty list, and the loop
    // would pass without running anything.
    ASSERT_FALSE(inputs.empty()) << "no seeds for " << GetParam().name;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        // The file is held as a string for the length of the call, since the target gets only a
        // pointer into it and a size.
        const std::string bytes = testing::read_whole_file(input.string());
        EXPECT_EQ(GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values(fuzz_target{"text_preparation", fuzz_text_preparation_input},
                                           fuzz_target{"pdf_text", fuzz_pdf_text_input},
                                           fuzz_target{"ini_reader", fuzz_ini_reader_input},
                                           fuzz_target{"chat_answer", fuzz_chat_answer_input}),
                         [](const ::testing::TestParamInfo<fuzz_target>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so a new target's name has to keep to that.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velloquin
