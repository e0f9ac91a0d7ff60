#include "text/text_preparation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/utf8_decoding.h"
#include "text/unicode_tables.h"
#include "text/unspaced_scripts.h"

namespace velloquin {
namespace {

using byte = unsigned char;

// Byte classes for the word rule. A whitespace code point outside ASCII always
// starts with one of the lead bytes C2, E1, E2 or E3; such a byte is never part
// of another character, so a whitespace sequence can be recognised wherever
// it starts. Every other byte (continuation bytes and invalid bytes included)
// is part of a word. Chunking also looks closer at the lead bytes that may
// start a character of a script written without spaces (E0..EA, EF, F0).
enum byte_class : std::uint8_t { word_byte = 0, space_byte = 1, look_closer = 2 };

constexpr std::array<std::uint8_t, 256> make_byte_classes(bool unspaced_leads) {
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0x09; b <= 0x0D; ++b) classes[b] = space_byte;
    for (int b = 0x1C; b <= 0x20; ++b) classes[b] = space_byte;
    for (const int b : {0xC2, 0xE1, 0xE2, 0xE3}) classes[b] = look_closer;
    if (unspaced_leads) {
        for (int b = 0xE0; b <= 0xEA; ++b) classes[b] = look_closer;
        classes[0xEF] = look_closer;
        classes[0xF0] = look_closer;
    }
    return classes;
}
constexpr std::array<std::uint8_t, 256> word_classes = make_byte_classes(false);
constexpr std::array<std::uint8_t, 256> chunk_classes = make_byte_classes(true);

// Length in bytes of the non-ASCII whitespace character at `p`, or 0.
// `end` bounds the text.
std::size_t non_ascii_space_length(const byte* p, const byte* end) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left < 2) return 0;
    const byte b1 = p[1];
    switch (p[0]) {
        case 0xC2:  // U+0085, U+00A0
            return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
        case 0xE1:  // U+1680
            return (left >= 3 && b1 == 0x9A && p[2] == 0x80) ? 3 : 0;
        case 0xE2: {
            if (left < 3) return 0;
            const byte b2 = p[2];
            if (b1 == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
                const bool space = (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
                return space ? 3 : 0;
            }
            return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;  // U+205F
        }
        case 0xE3:  // U+3000
            return (left >= 3 && b1 == 0x80 && p[2] == 0x80) ? 3 : 0;
        default: return 0;
    }
}

// Length in bytes of the whitespace character at `p`, or 0.
std::size_t whitespace_length(const byte* p, const byte* end) {
    const std::uint8_t c = word_classes[*p];
    if (c == space_byte) return 1;
    return c == look_closer ? non_ascii_space_length(p, end) : 0;
}

// Where split_text_into_chunks stands: the joined words written so far, the
// words in the current chunk, and whether the last character was whitespace.
struct join_state {
    char* out;
    std::size_t kept = 0;
    std::size_t words = 0;
    bool after_space = true;
};

// Copies characters from `p` into the joined text (a run of whitespace becomes
// one space; leading whitespace is dropped) until the end of the text, a byte
// chunking must look closer at, or a word that would be the first beyond
// `max_words`. Returns where it stopped. Kept free of calls and branches on
// the data so that the loop runs at memory speed.
const byte* join_single_bytes(const byte* p, const byte* end, std::size_t max_words, join_state& state) {
    char* const out = state.out;
    std::size_t kept = state.kept;
    std::size_t words = state.words;
    bool after_space = state.after_space;
    for (; p < end; ++p) {
        const std::uint8_t c = chunk_classes[*p];
        if (c == look_closer) break;
        const bool space = c == space_byte;
        const bool word_start = !space & after_space;
        if (word_start & (words == max_words)) break;
        words += static_cast<std::size_t>(word_start);
        out[kept] = space ? ' ' : static_cast<char>(*p);
        kept += static_cast<std::size_t>(!(space & after_space));
        after_space = space;
    }
    state.kept = kept;
    state.words = words;
    state.after_space = after_space;
    return p;
}

bool starts_unspaced_character(const byte* p, const byte* end) {
    const char32_t code_point = decode_utf8(p, end).code_point;
    return code_point != invalid_utf8 && is_unspaced_script(code_point);
}

// A run without whitespace: where it ends and how many characters it has.
struct run_extent {
    const byte* end;
    std::size_t characters;
};

run_extent measure_run(const byte* p, const byte* end) {
    std::size_t characters = 0;
    while (p < end && whitespace_length(p, end) == 0) {
        p += *p < 0x80 ? 1 : decode_utf8(p, end).length;
        ++characters;
    }
    return {p, characters};
}

// Where to cut a run after at most `most` of its characters: before the
// character that would be number `most` + 1, or, when that one is a combining
// mark, before the character the mark belongs to. `taken` receives the
// characters before the cut; the cut is `run` itself when nothing can go.
const byte* cut_point(const byte* run, const byte* run_end, std::size_t most, std::size_t& taken) {
    const byte* p = run;
    const byte* base = run;  // the last character that is not a combining mark
    std::size_t base_index = 0;
    for (std::size_t index = 0; p < run_end; ++index) {
        const utf8_character character = decode_utf8(p, run_end);
        const bool mark = character.code_point != invalid_utf8 && is_combining_mark(character.code_point);
        if (index == most) {
            taken = mark ? base_index : index;
            return mark ? base : p;
        }
        if (!mark) {
            base = p;
            base_index = index;
        }
        p += character.length;
    }
    taken = most;
    return run_end;
}

// Cuts text into chunks of at most max_words words (see text_preparation.h
// for how runs of scripts written without spaces are weighed). Both bounds
// are kept in units of 1/unspaced_chunk_characters of a word, so that a
// chunk holds max_words * unspaced_chunk_characters units.
class chunk_splitter {
public:
    chunk_splitter(std::string_view text, std::size_t max_words)
        : begin_(reinterpret_cast<const byte*>(text.data())),
          end_(begin_ + text.size()),
          max_words_(max_words),
          weigh_unspaced_(max_words <= std::numeric_limits<std::size_t>::max() / unspaced_chunk_characters),
          joined_(std::make_unique_for_overwrite<char[]>(text.size())),
          state_{joined_.get()},
          word_limit_(max_words) {}

    std::vector<std::string> split() {
        const byte* p = begin_;
        while (true) {
            p = join_single_bytes(p, end_, word_limit_, state_);
            if (p == end_) break;
            const std::size_t space = word_classes[*p] == look_closer ? non_ascii_space_length(p, end_) : 0;
            if (space == 0 && state_.after_space && state_.words == word_limit_) end_chunk();
            if (space != 0) {
                state_.out[state_.kept] = ' ';
                state_.kept += static_cast<std::size_t>(!state_.after_space);
                state_.after_space = true;
                p += space;
            } else if (weigh_unspaced_ && starts_unspaced_character(p, end_)) {
                p = take_unspaced_run(p);
            } else {
                state_.words += static_cast<std::size_t>(state_.after_space);
                state_.out[state_.kept++] = static_cast<char>(*p);
                state_.after_space = false;
                ++p;
            }
        }
        if (state_.words != 0) end_chunk();
        return std::move(chunks_);
    }

private:
    static constexpr std::size_t per_word = unspaced_chunk_characters;

    std::size_t units_used() const { return state_.words * per_word + extra_units_; }
    std::size_t capacity() const { return max_words_ * per_word; }

    void end_chunk() {
        const std::size_t chunk_end = state_.kept - static_cast<std::size_t>(state_.after_space);
        chunks_.emplace_back(state_.out + chunk_begin_, chunk_end - chunk_begin_);
        chunk_begin_ = state_.kept;
        state_.words = 0;
        state_.after_space = true;
        extra_units_ = 0;
        word_limit_ = max_words_;
    }

    void append(const byte* from, const byte* to, std::size_t units) {
        std::copy(from, to, state_.out + state_.kept);
        state_.kept += static_cast<std::size_t>(to - from);
        ++state_.words;
        state_.after_space = false;
        extra_units_ += units - per_word;
        word_limit_ = max_words_ - (extra_units_ + per_word - 1) / per_word;
    }

    // `p` is at a character of a script written without spaces, inside or at
    // the start of a run. Takes the whole run, weighed by its characters;
    // returns where the run ends.
    const byte* take_unspaced_run(const byte* p) {
        // Back to the start of the run: its bytes so far were copied unchanged.
        std::size_t run_start = state_.kept;
        if (!state_.after_space) {
            while (run_start > chunk_begin_ && state_.out[run_start - 1] != ' ') --run_start;
            --state_.words;
        }
        const byte* run = p - (state_.kept - run_start);
        state_.kept = run_start;
        state_.after_space = true;
        const run_extent extent = measure_run(run, end_);
        std::size_t characters = extent.characters;
        while (true) {
            if (characters < per_word) {  // fits an empty chunk: as a word would
                const std::size_t units = std::max(per_word, (characters + 1) * max_words_);
                if (units_used() + units > capacity()) end_chunk();
                append(run, extent.end, units);
                return extent.end;
            }
            // Longer than a chunk holds: the chunk takes as many characters as
            // fit, the rest goes on in the next chunk.
            const std::size_t room = capacity() - units_used();
            if (room < per_word || room / max_words_ < 2) {
                end_chunk();
                continue;
            }
            std::size_t taken = 0;
            const byte* cut = cut_point(run, extent.end, room / max_words_ - 1, taken);
            if (cut == run) {
                if (state_.words != 0) {
                    end_chunk();
                    continue;
                }
                cut = cut_point_ignoring_marks(run, extent.end, room / max_words_ - 1, taken);
            }
            append(run, cut, room);
            end_chunk();
            run = cut;
            characters -= taken;
        }
    }

    static const byte* cut_point_ignoring_marks(const byte* run, const byte* run_end, std::size_t most,
                                                std::size_t& taken) {
        const byte* p = run;
        for (taken = 0; taken < most && p < run_end; ++taken) p += decode_utf8(p, run_end).length;
        return p;
    }

    const byte* const begin_;
    const byte* const end_;
    const std::size_t max_words_;
    const bool weigh_unspaced_;  // false without a word limit: one chunk
    const std::unique_ptr<char[]> joined_;
    join_state state_;
    std::size_t chunk_begin_ = 0;
    std::size_t extra_units_ = 0;  // the chunk's unspaced runs beyond one word each
    std::size_t word_limit_;       // words the chunk may still reach
    std::vector<std::string> chunks_;
};

}  // namespace

std::vector<std::string> split_text_into_chunks(std::string_view text, std::size_t max_words) {
    if (max_words == 0) max_words = std::numeric_limits<std::size_t>::max();  // no limit: one chunk
    return chunk_splitter(text, max_words).split();
}

std::size_t count_words(std::string_view text) {
    const byte* p = reinterpret_cast<const byte*>(text.data());
    const byte* const end = p + text.size();
    std::size_t words = 0;
    bool after_space = true;
    while (p < end) {
        const std::uint8_t c = word_classes[*p];
        if (c != look_closer) {
            const bool space = c == space_byte;
            words += static_cast<std::size_t>(after_space && !space);
            after_space = space;
            ++p;
            continue;
        }
        const std::size_t n = non_ascii_space_length(p, end);
        if (n != 0) {
            after_space = true;
            p += n;
        } else {
            words += static_cast<std::size_t>(after_space);
            after_space = false;
            ++p;
        }
    }
    return words;
}

std::size_t count_code_points(std::string_view text) {
    const byte* p = reinterpret_cast<const byte*>(text.data());
    const byte* const end = p + text.size();
    std::size_t count = 0;
    while (p < end) {
        p += (*p < 0x80) ? 1 : decode_utf8(p, end).length;
        ++count;
    }
    return count;
}

std::size_t first_invalid_utf8(std::string_view text) {
    const byte* const begin = reinterpret_cast<const byte*>(text.data());
    const byte* const end = begin + text.size();
    for (const byte* p = begin; p < end;) {
        const utf8_character character = decode_utf8(p, end);
        if (character.code_point == invalid_utf8) return static_cast<std::size_t>(p - begin);
        p += character.length;
    }
    return std::string_view::npos;
}

}  // namespace velloquin
