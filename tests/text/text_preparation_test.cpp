/*
 * Checks how text is split into word-bounded chunks, cleaned, counted in code points and tested
 * for valid UTF-8. Helpers build the input and, separately, the expected result, so that splitting
 * is compared with a plain model and not with itself. Splitting with a limit of 1 serves
 * throughout as the way to list the words of a text or the pieces of a chunk. The later chunking
 * tests rest on a weight rule that the random-mixture test spells out: a word has a fixed cost,
 * and a long unspaced run costs more with each character.
 */
#include "text/text_preparation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/pdf_maker.h"

namespace velloquin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Encodes by magnitude alone: U+20AC is below 0x10000, so it becomes E2 82 AC, the lead byte
// carrying the top four bits and the others six each. Surrogates are not refused, so a caller that
// needs valid UTF-8 has to leave them out.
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

// The expected set for the sweep below, written out by hand so that it does not depend on the code
// under test. U+200B is absent on purpose: a zero-width space joins, as a word case below also
// shows.
const std::vector<char32_t> whitespace_code_points = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                                                      0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                                                      0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                                      0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The words of `text` as split_text_into_chunks sees them, one per chunk.
std::vector<std::string> words_of(const std::string& text) { return split_text_into_chunks(text, 1); }

// Tries every code point between two letters: a separator gives the two words "a" and "b",
// anything else leaves one. The size check guards the table itself against a lost or added entry.
TEST(WordRule, ExactlyTheTwentyNineWhitespaceCodePointsSeparateWords) {
    ASSERT_EQ(whitespace_code_points.size(), 29u);
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates have no valid UTF-8 form, so what utf8() makes of them would test broken
        // bytes and not a character.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = "a" + utf8(cp) + "b";
        const bool space =
            std::find(whitespace_code_points.begin(), whitespace_code_points.end(), cp) != whitespace_code_points.end();
        // ASSERT stops at the first wrong code point; EXPECT could print a failure for each of
        // more than a million.
        ASSERT_EQ(count_words(text), space ? 2u : 1u) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

struct word_case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so the name
// is printed in place of text that may hold NUL or invalid bytes.
void PrintTo(const word_case& c, std::ostream* out) { *out << c.name; }

class WordSplitting : public ::testing::TestWithParam<word_case> {};

// The same words are reached by two functions, count_words and the splitter with a limit of 1, so
// a difference between their whitespace rules shows up here.
TEST_P(WordSplitting, CountAndChunksAgreeOnTheWords) {
    const word_case& c = GetParam();
    EXPECT_EQ(count_words(c.text), c.words.size());
    EXPECT_THAT(words_of(c.text), ElementsAreArray(c.words));
}

// The byte cases fix where a broken sequence ends. In C2 C2 A0 the first C2 has no continuation
// byte and stays in the word, while the following C2 A0 is still a no-break space, giving "\xC2"
// and "x". Literals are broken up where a letter such as b would otherwise be read as part of the
// hex escape. The last argument turns the case names into test names, so they must be unique and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordSplitting,
    ::testing::Values(
        word_case{"Empty", "", {}}, word_case{"WhitespaceOnly", " \t\n\v\f\r\xC2\xA0\xE3\x80\x80", {}},
        word_case{"NoBreakSpaceSplits", "one\xC2\xA0two", {"one", "two"}},
        word_case{"IdeographicSpaceSplits", "one\xE3\x80\x80two", {"one", "two"}},
        word_case{"ZeroWidthSpaceJoins", "one\xE2\x80\x8Btwo", {"one\xE2\x80\x8Btwo"}},
        word_case{"LeadingAndTrailingWhitespace", " \n\tone two\xE2\x80\xA8\r\n ", {"one", "two"}},
        word_case{"RunOfMixedWhitespaceIsOneSeparator", "one \t\xC2\x85\xE1\x9A\x80\n\xE2\x81\x9F two", {"one", "two"}},
        word_case{"NonAsciiWords",
                  "\xCE\xB1\xCE\xB2 caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D",
                  {"\xCE\xB1\xCE\xB2", "caf\xC3\xA9", "\xE2\x80\x9Cquoted\xE2\x80\x9D"}},
        word_case{"LoneLeadByteIsPartOfAWord", "a\xC2 b", {"a\xC2", "b"}},
        word_case{"InvalidByteBeforeASpaceSequence", "\xC2\xC2\xA0x", {"\xC2", "x"}},
        word_case{"StrayContinuationBeforeASpaceSequence", "\x80\xE2\x80\x80x", {"\x80", "x"}},
        word_case{"SpaceSequenceCutOffAtTheEnd", "a \xE2\x80", {"a", "\xE2\x80"}},
        word_case{"OverlongSpaceIsNotASpace",
                  "a\xC0\xA0"
                  "b",
                  {"a\xC0\xA0"
                   "b"}},
        word_case{"NulIsPartOfAWord", std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}}),
    [](const ::testing::TestParamInfo<word_case>& info) { return std::string(info.param.name); });

// chunk_sizes counts the words in each expected chunk and has to add up to words: 2801 words with
// a limit of 1400 give 1400, 1400 and 1.
struct chunk_case {
    std::size_t words;
    std::size_t max_words;
    std::vector<std::size_t> chunk_sizes;
};

void PrintTo(const chunk_case& c, std::ostream* out) {
    *out << c.words << " words, at most " << c.max_words << " per chunk";
}

class Chunking : public ::testing::TestWithParam<chunk_case> {};

// The numbered words separated by a rotation of different whitespace runs,
// so that the chunks show that every run becomes one space.
std::string words_with_mixed_separators(std::size_t count) {
    // The index starts at 1, so w1 is followed by the line feed. The text also begins and ends
    // with whitespace, which must not produce an empty word; with a count of 0 it is nothing but
    // whitespace.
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
    // The number of the first word in the current chunk. For 7 words with a limit of 3 it goes 1,
    // 4, 7, and the chunks expected are "w1 w2 w3", "w4 w5 w6" and "w7".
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

// The sizes sit just below, at and just above one and two full chunks, where an off-by-one would
// add an empty chunk or lose the last word.
INSTANTIATE_TEST_SUITE_P(Boundaries, Chunking,
                         ::testing::Values(chunk_case{0, 1400, {}}, chunk_case{1, 1400, {1}},
                                           chunk_case{1399, 1400, {1399}}, chunk_case{1400, 1400, {1400}},
                                           chunk_case{1401, 1400, {1400, 1}}, chunk_case{2800, 1400, {1400, 1400}},
                                           chunk_case{2801, 1400, {1400, 1400, 1}}, chunk_case{5, 1, {1, 1, 1, 1, 1}},
                                           chunk_case{7, 3, {3, 3, 1}}));

// `words` in groups of `max_words`, each joined by single spaces: the chunks
// the word rule makes.
std::vector<std::string> groups_of(const std::vector<std::string>& words, std::size_t max_words) {
    std::vector<std::string> groups;
    // max_words must be at least 1, as a step of 0 would never end. The inner bound lets the last
    // group be short: 7 words by 3 end with a group of one.
    for (std::size_t first = 0; first < words.size(); first += max_words) {
        std::string group;
        for (std::size_t w = first; w < std::min(words.size(), first + max_words); ++w) {
            group += (w == first ? "" : " ") + words[w];
        }
        groups.push_back(group);
    }
    return groups;
}

// Lone whitespace bytes between words of every length from 1 to 23, so that
// cuts fall at every position of a 16-byte block and next to its edges.
TEST(Chunking, CutsAnywhereInTextOfLoneSeparators) {
    const std::string separators = " \t\n\v\f\r\x1C\x1D\x1E\x1F";
    std::vector<std::string> words;
    std::string text;
    for (std::size_t i = 0; i < 300; ++i) {
        // Word lengths repeat every 23 words and separators every 10. These share no factor, so
        // within 230 of the 300 words each length has met each separator.
        words.push_back(std::string(1 + i % 23, static_cast<char>('a' + i % 26)));
        text += words.back() + separators[i % separators.size()];
    }
    // The largest limits surround the word count: 299 leaves one word for a second chunk, 300 fits
    // exactly, and 1400 is more than the text holds.
    for (const std::size_t max_words : {1u, 2u, 3u, 7u, 16u, 299u, 300u, 1400u}) {
        SCOPED_TRACE(max_words);
        const std::vector<std::string> expected = groups_of(words, max_words);
        EXPECT_EQ(split_text_into_chunks(text, max_words), expected);
        // A leading space moves every word by one byte, so the same cuts are tried at other
        // offsets; it must not change the chunks.
        EXPECT_EQ(split_text_into_chunks(" " + text, max_words), expected);
    }
}

TEST(Chunking, TextOfWhitespaceOnlyGivesNoChunks) {
    EXPECT_THAT(split_text_into_chunks(" \n\t \xE3\x80\x80\xC2\xA0 ", 1400), IsEmpty());
}

// The 3000 words fall into chunks of 1400, 1400 and 200. Putting back the one space dropped at
// each cut must restore the text exactly.
TEST(Chunking, WordsJoinedBySingleSpacesAreCopiedUnchanged) {
    const std::string text = testing::numbered_words(3000);
    const auto chunks = split_text_into_chunks(text, 1400);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0] + " " + chunks[1] + " " + chunks[2], text);
}

// Text in scripts written without spaces: a run without whitespace is
// weighed by its characters, so that no chunk of such text passes 6000.

// `count` characters taken in turn from `characters` (each one code point).
std::string run_of(const std::vector<char32_t>& characters, std::size_t count) {
    // The count is in code points, not bytes: each of the Chinese characters below takes three
    // bytes. The list starts over when used up, so it must not be empty.
    std::string run;
    for (std::size_t i = 0; i < count; ++i) run += utf8(characters[i % characters.size()]);
    return run;
}

const std::vector<char32_t> chinese = {0x7814, 0x7A76, 0x7ED3, 0x679C, 0x8868, 0x660E, 0xFF0C, 0x6A21, 0x578B, 0x3002};
// Thai consonants, each followed by a vowel or tone mark (combining marks).
const std::vector<char32_t> thai = {0x0E01, 0x0E34, 0x0E19, 0x0E49, 0x0E33, 0x0E2A, 0x0E38, 0x0E14};

std::string joined(const std::vector<std::string>& chunks) {
    std::string out;
    for (const std::string& chunk : chunks) out += chunk;
    return out;
}

// The limit is 5999 and not 6000 because a run is charged one character more than it has, as if
// for the space after it. 20000 characters thus give three chunks of 5999 and a rest of 2003. A
// cut inside a run adds no space, so plain concatenation restores it.
TEST(UnspacedChunking, OneLongRunIsCutEvery5999CharactersAndKeptWhole) {
    const std::string text = run_of(chinese, 20000);
    const auto chunks = split_text_into_chunks(text, 1400);
    ASSERT_EQ(chunks.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(count_code_points(chunks[i]), 5999u) << i;
    EXPECT_EQ(count_code_points(chunks[3]), 20000u - 3 * 5999u);
    EXPECT_EQ(joined(chunks), text);
}

TEST(UnspacedChunking, LinesOfChineseGoWholeIntoChunksOfAtMost6000Characters) {
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        lines.push_back(run_of(chinese, 40 + static_cast<std::size_t>(i % 3)));
        text += lines.back() + (i % 2 ? "\n" : "\r\n");
    }
    const auto chunks = split_text_into_chunks(text, 1400);
    std::vector<std::string> lines_back;
    for (const std::string& chunk : chunks) {
        EXPECT_LE(count_code_points(chunk), unspaced_chunk_characters);
        // Full: a space and a next line of up to 42 characters, with its own
        // space, would not have fitted.
        if (&chunk != &chunks.back()) {
            EXPECT_GT(count_code_points(chunk) + 1 + 43, unspaced_chunk_characters);
        }
        // Taking the chunk apart again yields its lines. A line cut between two chunks would come
        // back as two entries, and the comparison after the loop would fail.
        for (const std::string& line : split_text_into_chunks(chunk, 1)) lines_back.push_back(line);
    }
    EXPECT_EQ(lines_back, lines);
}

TEST(UnspacedChunking, ACutNeverLeavesACombiningMarkAtTheStartOfAChunk) {
    // The lengths are a run that just fits, two that just spill over, and one needing three
    // chunks. In the last, cutting after twice 5999 characters would start the third chunk at
    // index 11998; 11998 % 8 is 6, the mark U+0E38, so the cut has to come earlier.
    for (const std::size_t length : {5999u, 6000u, 6001u, 12001u}) {
        SCOPED_TRACE(length);
        const std::string text = run_of(thai, length);
        const auto chunks = split_text_into_chunks(text, 1400);
        EXPECT_EQ(joined(chunks), text);
        for (const std::string& chunk : chunks) {
            EXPECT_LE(count_code_points(chunk), unspaced_chunk_characters);
            // The Thai characters used here all start with the byte E0 and are three bytes long.
            // This check and the next show that the cut did not fall inside a character.
            EXPECT_EQ(static_cast<unsigned char>(chunk[0]), 0xE0);
            EXPECT_EQ(count_code_points(chunk.substr(0, 3)), 1u);
            // Thai consonants are U+0E01..U+0E2E: E0 B8 81..AE.
            EXPECT_LE(static_cast<unsigned char>(chunk[2]), 0xAE) << "chunk starts with a mark";
        }
    }
}

// Spaced text, and short words of those scripts in it, keep the word rule.
TEST(UnspacedChunking, ShortRunsInSpacedTextCountAsOneWordEach) {
    std::vector<std::string> words;
    std::string text;
    for (std::size_t i = 1; i <= 3000; ++i) {
        // The runs have at most three characters, the longest that still cost no more than a word
        // at a limit of 1400: (3 + 1) * 1400 is 5600, below 6000, while four characters would cost
        // 7000. So the plain grouping by words is the right expectation.
        words.push_back(i % 10 == 0   ? run_of(chinese, 1 + i % 3)
                        : i % 10 == 5 ? "x" + run_of(chinese, 2)
                                      : "w" + std::to_string(i));
        text += words.back() + (i % 7 == 0 ? "\xE3\x80\x80" : " ");
    }
    for (const std::size_t max_words : {1400u, 7u, 1u}) {
        SCOPED_TRACE(max_words);
        EXPECT_EQ(split_text_into_chunks(text, max_words), groups_of(words, max_words));
    }
}

// A limit of 0 means no limit, and it switches off the character bound too: the run of 20000
// characters stays whole.
TEST(UnspacedChunking, WithoutAWordLimitEverythingIsOneChunk) {
    const std::string text = run_of(chinese, 20000) + " tail";
    EXPECT_EQ(split_text_into_chunks(text, 0), std::vector<std::string>{text});
}

// A run starting with Latin letters is weighed whole, letters included.
TEST(UnspacedChunking, ARunIsWeighedFromItsFirstCharacter) {
    // Each run costs (2999 + 1) * 1400 = 4,200,000, so two use up the capacity of 1400 * 6000 =
    // 8,400,000. "intro" costs another 6000, which pushes the second run into the next chunk.
    // Weighed without the four letters, all three would come to 8,394,800 and fit together.
    const std::string run = "BERT" + run_of(chinese, 2995);  // 2999 characters: two fill a chunk
    const std::string text = "intro " + run + " " + run + " " + run;
    const auto chunks = split_text_into_chunks(text, 1400);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], "intro " + run);
    EXPECT_EQ(chunks[1], run + " " + run);
}

// Random mixtures: each chunk is words and pieces of runs of the text in
// order, within its bound, and as full as the rule allows.
TEST(UnspacedChunking, RandomMixturesFillChunksInOrderWithinTheBound) {
    // The fixed seed gives the same mixtures on every run, so a failure can be repeated from the
    // round number in the trace.
    std::mt19937 random(7);
    const std::vector<std::string> separators = {" ", "\n", " \t ", "\xC2\xA0", "\xE3\x80\x80"};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        std::vector<std::string> runs;
        const std::size_t count = 20 + random() % 400;
        for (std::size_t i = 0; i < count; ++i) {
            // Kinds 0 to 2 are unspaced runs of up to 4, 90 and 9000 characters, the last
            // sometimes too long for a chunk of its own; kind 3 is a plain word and ignores the
            // length.
            const unsigned kind = random() % 4;
            const std::size_t length = kind == 0   ? 1 + random() % 4
                                       : kind == 1 ? 1 + random() % 90
                                                   : 1 + random() % 9000;
            runs.push_back(kind == 3 ? "w" + std::to_string(random() % 1000)
                                     : run_of(random() % 2 ? chinese : thai, length));
            text += runs.back() + separators[random() % separators.size()];
        }
        const std::size_t max_words = std::vector<std::size_t>{1400, 50, 3}[round % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ", max_words " + std::to_string(max_words));
        // Scaling by max_words keeps the sums in whole numbers. A word costs 6000, so max_words
        // words fill a chunk exactly. A run of n characters costs (n + 1) * max_words but never
        // less than a word: at a limit of 3, a run of up to 1999 characters costs the same as one
        // word.
        const std::size_t capacity = max_words * unspaced_chunk_characters;
        const auto weight = [&](const std::string& word) {
            // Telling words by their first byte works because the Chinese and Thai runs, and
            // pieces cut from them, contain no ASCII.
            return word[0] == 'w' ? unspaced_chunk_characters
                                  : std::max(unspaced_chunk_characters, (count_code_points(word) + 1) * max_words);
        };
        const auto chunks = split_text_into_chunks(text, max_words);
        // The loop walks the original runs alongside the chunks. run is the one being read and
        // offset how far earlier pieces have covered it, so text that is lost, repeated or out of
        // order fails the comparison below.
        std::size_t run = 0;
        std::size_t offset = 0;  // bytes of runs[run] in earlier chunks
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            ASSERT_FALSE(chunks[i].empty());
            std::size_t used = 0;
            // A piece is at most 5999 characters long, which also fits a chunk with a limit of 1,
            // so this second split separates the pieces without cutting them again.
            const auto pieces = split_text_into_chunks(chunks[i], 1);
            EXPECT_LE(pieces.size(), max_words);
            for (const std::string& piece : pieces) {
                ASSERT_LT(run, runs.size());
                ASSERT_EQ(runs[run].compare(offset, piece.size(), piece), 0) << "piece out of order in chunk " << i;
                offset += piece.size();
                // A finished run hands over to the next. An unfinished one must be the last piece
                // of its chunk, since a run may be cut only where the chunk ends.
                if (offset == runs[run].size()) {
                    ++run;
                    offset = 0;
                } else {
                    ASSERT_EQ(&piece, &pieces.back()) << "a run cut inside chunk " << i;
                }
                used += weight(piece);
            }
            EXPECT_LE(used, capacity) << "chunk " << i;
            // The last chunk holds whatever is left, so it need not be full.
            if (i + 1 == chunks.size()) continue;
            // A nonzero offset means the chunk ended inside a run. One character costs max_words,
            // so the unused room must be under three characters' worth: less than 4200 of
            // 8,400,000 at a limit of 1400.
            if (offset != 0) {
                // Cut: the chunk took all the characters its room held, save
                // one moved on with its combining mark.
                EXPECT_LT(capacity - used, 3 * max_words) << "chunk " << i;
            } else {
                // The chunk ended between two runs. That is right only if it already has max_words
                // pieces or the whole next run would have taken it over capacity.
                EXPECT_TRUE(pieces.size() == max_words || used + weight(runs[run]) > capacity)
                    << "chunk " << i << " had room for the next run";
            }
        }
        // Catches text missing at the end, which the checks on each chunk cannot see.
        EXPECT_EQ(run, runs.size());
    }
}

struct clean_case {
    const char* name;
    std::string text;
    std::string cleaned;
};

void PrintTo(const clean_case& c, std::ostream* out) { *out << c.name; }

class Cleaning : public ::testing::TestWithParam<clean_case> {};

TEST_P(Cleaning, KeepsWhatEveryScriptWritesAndDropsTheRest) {
    EXPECT_EQ(clean_text(GetParam().text), GetParam().cleaned);
}

// In rising order no byte from 0x80 up begins a valid sequence: 80 to BF are stray continuation
// bytes, and each lead byte is followed by another byte that cannot continue it. So only ASCII can
// survive cleaning.
std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// The order matters, because the result is compared with the cleaned all_bytes(): the five
// whitespace controls come first, then space to tilde, as in the byte values. Bytes 1C to 1F
// separate words but are not kept by cleaning.
std::string printable_set() {
    std::string kept = "\t\n\v\f\r";
    for (char ch = 0x20; ch < 0x7F; ++ch) kept += ch;
    return kept;
}

// `text` with every character of `code_points` between "a" and "b".
std::string between_letters(const std::vector<char32_t>& code_points) {
    // A dropped character leaves "ab " behind, so the expected text for n dropped ones is "ab "
    // repeated n times. A replacement by a space or another mark would show between the letters.
    std::string text;
    for (const char32_t cp : code_points) text += "a" + utf8(cp) + "b ";
    return text;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The cases that expect repeated() need a count equal to the length of their code point list, so
// adding a code point means raising it. Ligatures are spelled out and not dropped: "o", U+FB03 and
// "ce" become "office".
INSTANTIATE_TEST_SUITE_P(
    Cases, Cleaning,
    ::testing::Values(
        clean_case{"KeepsVerticalTabAndFormFeed", "a\vb\fc", "a\vb\fc"},
        clean_case{"KeepsNoBreakAndOtherSpaces",
                   "a\xC2\xA0"
                   "b\xE2\x80\x89"
                   "c\xE3\x80\x80"
                   "d\xE2\x80\xA8"
                   "e",
                   "a\xC2\xA0"
                   "b\xE2\x80\x89"
                   "c\xE3\x80\x80"
                   "d\xE2\x80\xA8"
                   "e"},
        clean_case{"KeepsAccentedLetters",
                   "caf\xC3\xA9 na\xC3\xAFve Gr\xC3\xB6\xC3\x9F"
                   "e",
                   "caf\xC3\xA9 na\xC3\xAFve Gr\xC3\xB6\xC3\x9F"
                   "e"},
        clean_case{"KeepsCombiningMarks", "e\xCC\x81 \xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80",
                   "e\xCC\x81 \xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80"},
        clean_case{"KeepsSymbolsDigitsAndPunctuationOfEveryScript",
                   between_letters({0x221A, 0x2211, 0x2264, 0x221E, 0x1D465, 0x20AC, 0x00B0, 0x1F600, 0x0663, 0x3002,
                                    0x00BF, 0x2014, 0x00AB, 0xFF01}),
                   between_letters({0x221A, 0x2211, 0x2264, 0x221E, 0x1D465, 0x20AC, 0x00B0, 0x1F600, 0x0663, 0x3002,
                                    0x00BF, 0x2014, 0x00AB, 0xFF01})},
        clean_case{"LigaturesBecomeTheirLetters",
                   "\xEF\xAC\x81nal \xEF\xAC\x82ow o\xEF\xAC\x80 o\xEF\xAC\x83"
                   "ce ba\xEF\xAC\x84"
                   "e "
                   "\xEF\xAC\x85"
                   "a \xEF\xAC\x86"
                   "op",
                   "final flow off office baffle sta stop"},
        clean_case{"DropsControlCharactersAndDelete",
                   std::string("a\0\x01\x08\x0E\x1B\x1F\x7F"
                               "b",
                               10),
                   "ab"},
        clean_case{"DropsLatinOneControls", between_letters({0x80, 0x85, 0x9F}), "ab ab ab "},
        clean_case{"DropsFormatCharacters",
                   between_letters({0x00AD, 0x200B, 0x200D, 0x200E, 0x202E, 0x2066, 0x2060, 0xFEFF, 0x061C, 0xE0001}),
                   repeated("ab ", 10)},
        clean_case{"DropsPrivateUse", between_letters({0xE000, 0xF8FF, 0xF0000, 0x10FFFD}), repeated("ab ", 4)},
        clean_case{"DropsUnassignedAndNoncharacters",
                   between_letters({0x0378, 0x2FFFF, 0x50000, 0xFDD0, 0xFFFE, 0xFFFF, 0x10FFFF}), repeated("ab ", 7)},
        clean_case{"DropsTheReplacementCharacter", between_letters({0xFFFD}), "ab "},
        clean_case{"DropsInvalidUtf8",
                   "a\x80"
                   "b\xC3"
                   "c\xE2\x82"
                   "d\xC0\xAF"
                   "e\xED\xA0\x80"
                   "f\xF5\x80\x80\x80"
                   "g\xFF"
                   "h\xF0\x9F\x98",
                   "abcdefgh"},
        clean_case{"EveryByteValueOnce", all_bytes(), printable_set()}, clean_case{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<clean_case>& info) { return std::string(info.param.name); });

// Guards the helper, which is itself an expected value above: 5 whitespace controls and the 95
// characters from space to tilde.
TEST(Cleaning, PrintableSetHasOneHundredCharacters) { EXPECT_EQ(printable_set().size(), 100u); }

// Text of printable ASCII, with tabs and line breaks, comes back byte for byte.
TEST(Cleaning, PrintableAsciiComesBackUnchanged) {
    // One copy is 253 bytes long. As that is odd, the fifty copies begin at every possible offset
    // within a 16-byte block.
    const std::string text = repeated(printable_set() + " " + testing::numbered_words(40) + "\r\n", 50);
    EXPECT_EQ(clean_text(text), text);
}

// The order of the two steps matters: U+0085 separates words but is dropped by cleaning, so text
// cleaned first could have two words run together.
TEST(Cleaning, PrepareChunksCleansEveryChunkAfterSplitting) {
    // A control character and a zero-width space between words, a ligature,
    // a replacement character and a stray byte: the request sees none of them.
    const std::string raw = "caf\xC3\xA9 na\xC3\xAFve\xC2\xA0text\x01\xE2\x80\x8B \xEF\xAC\x81nal\xEF\xBF\xBD\xFF next";
    // Split by three, the first chunk still ends in "text" with its control character and
    // zero-width space; these have no whitespace between them and so belong to the word until it
    // is cleaned.
    const std::vector<std::string> chunks = prepare_chunks(raw, 3);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], "caf\xC3\xA9 na\xC3\xAFve text");
    EXPECT_EQ(chunks[1], "final next");
}

// A single chunk also shows that Greek words are not charged by their characters. The five-letter
// word would cost (5 + 1) * 1400 = 8400, more than the 6000 of a plain word, and the text would
// need a second chunk.
TEST(Cleaning, FullChunkOfGreekWordsKeepsEveryWord) {
    std::string greek;
    for (int i = 0; i < 1400; ++i)
        greek += (i % 2 ? "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\n" : "\xCE\xB1\xCE\xB2\xCE\xB3 ");
    const auto chunks = split_text_into_chunks(greek, 1400);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(count_words(clean_text(chunks[0])), 1400u);
    EXPECT_EQ(clean_text(chunks[0]), chunks[0]);
}

struct code_point_case {
    const char* name;
    std::string text;
    std::size_t code_points;
};

void PrintTo(const code_point_case& c, std::ostream* out) { *out << c.name; }

class CodePoints : public ::testing::TestWithParam<code_point_case> {};

TEST_P(CodePoints, CountsCharactersNotBytes) { EXPECT_EQ(count_code_points(GetParam().text), GetParam().code_points); }

// A sequence that begins validly and breaks off counts once, so E2 82 before "a" gives 2 in all.
// Bytes that cannot go together count singly: C0 never starts a character, and ED may not be
// followed by A0, hence 2 for C0 80 and 3 for ED A0 80.
INSTANTIATE_TEST_SUITE_P(Cases, CodePoints,
                         ::testing::Values(code_point_case{"Empty", "", 0}, code_point_case{"Ascii", "abc def", 7},
                                           code_point_case{"TwoByte", "caf\xC3\xA9", 4},
                                           code_point_case{"ThreeByte",
                                                           "\xE2\x82\xAC"
                                                           "5",
                                                           2},
                                           code_point_case{"FourByte", "\xF0\x9F\x98\x80!", 2},
                                           code_point_case{"InvalidByteCountsOnce",
                                                           "a\xFF"
                                                           "b",
                                                           3},
                                           code_point_case{"TruncatedSequenceCountsOnce",
                                                           "\xE2\x82"
                                                           "a",
                                                           2},
                                           code_point_case{"TruncatedAtTheEnd", "a\xF0\x9F\x98", 2},
                                           code_point_case{"OverlongIsTwoBadBytes", "\xC0\x80", 2},
                                           code_point_case{"SurrogateIsThreeBadBytes", "\xED\xA0\x80", 3},
                                           code_point_case{"StrayContinuationBytes", "\x80\x80", 2}),
                         [](const ::testing::TestParamInfo<code_point_case>& info) {
                             return std::string(info.param.name);
                         });

struct utf8_case {
    const char* name;
    std::string text;
    // A byte offset to where the bad character starts, not to the byte at which it turns out to be
    // bad: "ok " followed by F0 9F 98 gives 3, although the text breaks off only after offset 5.
    std::size_t first_invalid;  // npos: all valid
};

void PrintTo(const utf8_case& c, std::ostream* out) { *out << c.name; }

class Utf8Check : public ::testing::TestWithParam<utf8_case> {};

TEST_P(Utf8Check, FindsTheFirstByteOutsideAWholeValidCharacter) {
    EXPECT_EQ(first_invalid_utf8(GetParam().text), GetParam().first_invalid);
}

constexpr std::size_t all_valid = std::string_view::npos;

// The pairs mark the edges of the valid range: F4 8F BF BF is U+10FFFF, the last code point, and
// F4 90 80 80 would be the one after it. The Latin-1 byte E9 looks like the lead of three bytes,
// but a space follows, so offset 3 is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Check,
    ::testing::Values(utf8_case{"Empty", "", all_valid}, utf8_case{"Ascii", "{text}\n\tok", all_valid},
                      utf8_case{"EveryLength", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", all_valid},
                      utf8_case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", all_valid},
                      utf8_case{"Latin1Byte", "caf\xE9 au lait", 3}, utf8_case{"StrayContinuation", "ab\x80", 2},
                      utf8_case{"Overlong", "a\xC0\x80", 1}, utf8_case{"OverlongThreeByte", "\xE0\x80\xAF", 0},
                      utf8_case{"Surrogate", "x\xED\xA0\x80", 1}, utf8_case{"PastU10FFFF", "\xF4\x90\x80\x80", 0},
                      utf8_case{"TruncatedInside",
                                "\xE2\x82"
                                "a",
                                0},
                      utf8_case{"TruncatedAtTheEnd", "ok \xF0\x9F\x98", 3}),
    [](const ::testing::TestParamInfo<utf8_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin
