#include "text_preparation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf_maker.h"

namespace velloquin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::string utf8(char32_t code_point) {
    std::string out;
    const auto cp = static_cast<std::uint32_t>(code_point);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

const std::vector<char32_t> whitespace_code_points = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
    0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The words of `text` as split_text_into_chunks sees them, one per chunk.
std::vector<std::string> words_of(const std::string& text) { return split_text_into_chunks(text, 1); }

TEST(WordRule, ExactlyTheTwentyNineWhitespaceCodePointsSeparateWords) {
    ASSERT_EQ(whitespace_code_points.size(), 29u);
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = "a" + utf8(cp) + "b";
        const bool space = std::find(whitespace_code_points.begin(), whitespace_code_points.end(), cp) !=
                           whitespace_code_points.end();
        ASSERT_EQ(count_words(text), space ? 2u : 1u) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

struct word_case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

void PrintTo(const word_case& c, std::ostream* out) { *out << c.name; }

class WordSplitting : public ::testing::TestWithParam<word_case> {};

TEST_P(WordSplitting, CountAndChunksAgreeOnTheWords) {
    const word_case& c = GetParam();
    EXPECT_EQ(count_words(c.text), c.words.size());
    EXPECT_THAT(words_of(c.text), ElementsAreArray(c.words));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordSplitting,
    ::testing::Values(
        word_case{"Empty", "", {}},
        word_case{"WhitespaceOnly", " \t\n\v\f\r\xC2\xA0\xE3\x80\x80", {}},
        word_case{"NoBreakSpaceSplits", "one\xC2\xA0two", {"one", "two"}},
        word_case{"IdeographicSpaceSplits", "one\xE3\x80\x80two", {"one", "two"}},
        word_case{"ZeroWidthSpaceJoins", "one\xE2\x80\x8Btwo", {"one\xE2\x80\x8Btwo"}},
        word_case{"LeadingAndTrailingWhitespace", " \n\tone two\xE2\x80\xA8\r\n ", {"one", "two"}},
        word_case{"RunOfMixedWhitespaceIsOneSeparator", "one \t\xC2\x85\xE1\x9A\x80\n\xE2\x81\x9F two", {"one", "two"}},
        word_case{"NonAsciiWords", "\xCE\xB1\xCE\xB2 caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D",
                  {"\xCE\xB1\xCE\xB2", "caf\xC3\xA9", "\xE2\x80\x9Cquoted\xE2\x80\x9D"}},
        word_case{"LoneLeadByteIsPartOfAWord", "a\xC2 b", {"a\xC2", "b"}},
        word_case{"InvalidByteBeforeASpaceSequence", "\xC2\xC2\xA0x", {"\xC2", "x"}},
        word_case{"StrayContinuationBeforeASpaceSequence", "\x80\xE2\x80\x80x", {"\x80", "x"}},
        word_case{"SpaceSequenceCutOffAtTheEnd", "a \xE2\x80", {"a", "\xE2\x80"}},
        word_case{"OverlongSpaceIsNotASpace", "a\xC0\xA0" "b", {"a\xC0\xA0" "b"}},
        word_case{"NulIsPartOfAWord", std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}}),
    [](const ::testing::TestParamInfo<word_case>& info) { return std::string(info.param.name); });

struct chunk_case {
    std::size_t words;
    std::size_t max_words;
    std::vector<std::size_t> chunk_sizes;
};

void PrintTo(const chunk_case& c, std::ostream* out) { *out << c.words << " words, at most " << c.max_words << " per chunk"; }

class Chunking : public ::testing::TestWithParam<chunk_case> {};

// The numbered words separated by a rotation of different whitespace runs,
// so that the chunks show that every run becomes one space.
std::string words_with_mixed_separators(std::size_t count) {
    const std::vector<std::string> separators = {" ", "\n", "  \t", "\xC2\xA0", "\r\n\xE3\x80\x80 ", " "};
    std::string text = "\n ";
    for (std::size_t i = 1; i <= count; ++i) {
        text += "w" + std::to_string(i) + separators[i % separators.size()];
    }
    return text;
}

TEST_P(Chunking, CutsAfterEveryMaxWordsAndJoinsWithSingleSpaces) {
    const chunk_case& c = GetParam();
    const auto chunks = split_text_into_chunks(words_with_mixed_separators(c.words), c.max_words);
    ASSERT_EQ(chunks.size(), c.chunk_sizes.size());
    std::size_t first = 1;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::string expected;
        for (std::size_t w = first; w < first + c.chunk_sizes[i]; ++w) {
            expected += (w == first ? "w" : " w") + std::to_string(w);
        }
        EXPECT_EQ(chunks[i], expected) << "chunk " << i;
        first += c.chunk_sizes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Chunking,
    ::testing::Values(chunk_case{0, 1400, {}}, chunk_case{1, 1400, {1}}, chunk_case{1399, 1400, {1399}},
                      chunk_case{1400, 1400, {1400}}, chunk_case{1401, 1400, {1400, 1}},
                      chunk_case{2800, 1400, {1400, 1400}}, chunk_case{2801, 1400, {1400, 1400, 1}},
                      chunk_case{5, 1, {1, 1, 1, 1, 1}}, chunk_case{7, 3, {3, 3, 1}}));

// Lone whitespace bytes between words of every length from 1 to 23, so that
// cuts fall at every position of a 16-byte block and next to its edges.
TEST(Chunking, CutsAnywhereInTextOfLoneSeparators) {
    const std::string separators = " \t\n\v\f\r\x1C\x1D\x1E\x1F";
    std::vector<std::string> words;
    std::string text;
    for (std::size_t i = 0; i < 300; ++i) {
        words.push_back(std::string(1 + i % 23, static_cast<char>('a' + i % 26)));
        text += words.back() + separators[i % separators.size()];
    }
    for (const std::size_t max_words : {1u, 2u, 3u, 7u, 16u, 299u, 300u, 1400u}) {
        SCOPED_TRACE(max_words);
        std::vector<std::string> expected;
        for (std::size_t first = 0; first < words.size(); first += max_words) {
            std::string chunk;
            for (std::size_t w = first; w < std::min(words.size(), first + max_words); ++w) {
                chunk += (w == first ? "" : " ") + words[w];
            }
            expected.push_back(chunk);
        }
        EXPECT_EQ(split_text_into_chunks(text, max_words), expected);
        EXPECT_EQ(split_text_into_chunks(" " + text, max_words), expected);
    }
}

TEST(Chunking, TextOfWhitespaceOnlyGivesNoChunks) {
    EXPECT_THAT(split_text_into_chunks(" \n\t \xE3\x80\x80\xC2\xA0 ", 1400), IsEmpty());
}

TEST(Chunking, WordsJoinedBySingleSpacesAreCopiedUnchanged) {
    const std::string text = testing::numbered_words(3000);
    const auto chunks = split_text_into_chunks(text, 1400);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0] + " " + chunks[1] + " " + chunks[2], text);
}

struct clean_case {
    const char* name;
    std::string text;
    std::string cleaned;
};

void PrintTo(const clean_case& c, std::ostream* out) { *out << c.name; }

class Cleaning : public ::testing::TestWithParam<clean_case> {};

TEST_P(Cleaning, KeepsOnlyThePrintableSet) { EXPECT_EQ(clean_text(GetParam().text), GetParam().cleaned); }

std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

std::string printable_set() {
    std::string kept = "\t\n\v\f\r";
    for (char ch = 0x20; ch < 0x7F; ++ch) kept += ch;
    return kept;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cleaning,
    ::testing::Values(
        clean_case{"KeepsVerticalTabAndFormFeed", "a\vb\fc", "a\vb\fc"},
        clean_case{"DropsNoBreakSpace", "a\xC2\xA0" "b", "ab"},
        clean_case{"DropsAccentedLettersWhole", "caf\xC3\xA9 na\xC3\xAFve", "caf nave"},
        clean_case{"DropsControlCharactersAndDelete", std::string("a\0\x01\x08\x0E\x1B\x1F\x7F" "b", 10), "ab"},
        clean_case{"EveryByteValueOnce", all_bytes(), printable_set()},
        clean_case{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<clean_case>& info) { return std::string(info.param.name); });

TEST(Cleaning, PrintableSetHasOneHundredCharacters) { EXPECT_EQ(printable_set().size(), 100u); }

TEST(Cleaning, FullChunkOfGreekWordsLeavesOnlyTheSpaces) {
    std::string greek;
    for (int i = 0; i < 1400; ++i) greek += (i % 2 ? "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\n" : "\xCE\xB1\xCE\xB2\xCE\xB3 ");
    const auto chunks = split_text_into_chunks(greek, 1400);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(clean_text(chunks[0]), std::string(1399, ' '));
}

struct code_point_case {
    const char* name;
    std::string text;
    std::size_t code_points;
};

void PrintTo(const code_point_case& c, std::ostream* out) { *out << c.name; }

class CodePoints : public ::testing::TestWithParam<code_point_case> {};

TEST_P(CodePoints, CountsCharactersNotBytes) {
    EXPECT_EQ(count_code_points(GetParam().text), GetParam().code_points);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePoints,
    ::testing::Values(code_point_case{"Empty", "", 0}, code_point_case{"Ascii", "abc def", 7},
                      code_point_case{"TwoByte", "caf\xC3\xA9", 4}, code_point_case{"ThreeByte", "\xE2\x82\xAC" "5", 2},
                      code_point_case{"FourByte", "\xF0\x9F\x98\x80!", 2},
                      code_point_case{"InvalidByteCountsOnce", "a\xFF" "b", 3},
                      code_point_case{"TruncatedSequenceCountsOnce", "\xE2\x82" "a", 2},
                      code_point_case{"TruncatedAtTheEnd", "a\xF0\x9F\x98", 2},
                      code_point_case{"OverlongIsTwoBadBytes", "\xC0\x80", 2},
                      code_point_case{"SurrogateIsThreeBadBytes", "\xED\xA0\x80", 3},
                      code_point_case{"StrayContinuationBytes", "\x80\x80", 2}),
    [](const ::testing::TestParamInfo<code_point_case>& info) { return std::string(info.param.name); });

struct utf8_case {
    const char* name;
    std::string text;
    std::size_t first_invalid;  // npos: all valid
};

void PrintTo(const utf8_case& c, std::ostream* out) { *out << c.name; }

class Utf8Check : public ::testing::TestWithParam<utf8_case> {};

TEST_P(Utf8Check, FindsTheFirstByteOutsideAWholeValidCharacter) {
    EXPECT_EQ(first_invalid_utf8(GetParam().text), GetParam().first_invalid);
}

constexpr std::size_t all_valid = std::string_view::npos;

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Check,
    ::testing::Values(utf8_case{"Empty", "", all_valid}, utf8_case{"Ascii", "{text}\n\tok", all_valid},
                      utf8_case{"EveryLength", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", all_valid},
                      utf8_case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", all_valid},
                      utf8_case{"Latin1Byte", "caf\xE9 au lait", 3},
                      utf8_case{"StrayContinuation", "ab\x80", 2},
                      utf8_case{"Overlong", "a\xC0\x80", 1},
                      utf8_case{"OverlongThreeByte", "\xE0\x80\xAF", 0},
                      utf8_case{"Surrogate", "x\xED\xA0\x80", 1},
                      utf8_case{"PastU10FFFF", "\xF4\x90\x80\x80", 0},
                      utf8_case{"TruncatedInside", "\xE2\x82" "a", 0},
                      utf8_case{"TruncatedAtTheEnd", "ok \xF0\x9F\x98", 3}),
    [](const ::testing::TestParamInfo<utf8_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
