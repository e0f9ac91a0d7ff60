#include "text/unspaced_scripts.h"

#include "text/unicode_tables.h"

namespace velloquin {
namespace {

// Unicode blocks of those scripts, in order.
constexpr code_point_range unspaced_blocks[] = {
    {0x0E00, 0x0E7F},    // Thai
    {0x0E80, 0x0EFF},    // Lao
    {0x0F00, 0x0FFF},    // Tibetan
    {0x1000, 0x109F},    // Myanmar
    {0x1780, 0x17FF},    // Khmer
    {0x19E0, 0x19FF},    // Khmer symbols
    {0x2E80, 0x2FDF},    // CJK radicals, Kangxi radicals
    {0x3001, 0x312F},    // CJK symbols and punctuation (not U+3000, a space), hiragana, katakana, bopomofo
    {0x3190, 0x33FF},    // kanbun, bopomofo extended, CJK strokes, katakana extensions, enclosed CJK, CJK compatibility
    {0x3400, 0x4DBF},    // CJK extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xA000, 0xA4CF},    // Yi syllables and radicals
    {0xA9E0, 0xA9FF},    // Myanmar extended B
    {0xAA60, 0xAA7F},    // Myanmar extended A
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE30, 0xFE4F},    // CJK compatibility forms
    {0xFF00, 0xFFEF},    // half-width and full-width forms
    {0x16FE0, 0x16FFF},  // ideographic symbols
    {0x1B000, 0x1B2FF},  // kana supplement and extensions, Nushu
    {0x20000, 0x3FFFF},  // CJK extensions B to H and compatibility supplement (planes 2 and 3)
};

}  // namespace

bool is_unspaced_script(char32_t code_point) {
    return code_point >= unspaced_blocks[0].first && in_ranges(unspaced_blocks, code_point);
}

}  // namespace velloquin
