// Case folding at the ends of the Cyrillic blocks: each capital finds its own
// small letter and nothing next to it. The blocks are folded by ranges, so
// an edge off by one either leaves a capital unfolded or folds a small
// letter onto another one.
#include <gtest/gtest.h>

#include "inventory/window_search.h"

namespace veilon::inventory {
namespace {

TEST(CaseFolding, EachCyrillicLetterAtTheEdgeOfItsRangeFindsItsOwnPartnerOnly) {
    struct Case {
        const char* title;
        const char* typed;
        bool found;
    };
    const Case cases[] = {
        // The basic alphabet, А (U+0410) to Я (U+042F) and а to я.
        {"Я", "я", true},
        {"я", "Я", true},
        {"МОЯ ПАПКА", "моя", true},
        {"А", "а", true},
        {"АДРЕС", "адрес", true},
        {"Ю", "я", false},
        {"Б", "а", false},
        // Ѐ to Џ (U+0400-U+040F) fold to ѐ to џ, Ё among them.
        {"Ё", "ё", true},
        {"ЁЛКА", "ёлка", true},
        {"\u0400", "\u0450", true}, // Ѐ ѐ
        {"\u040F", "\u045F", true}, // Џ џ
        {"Ё", "е", false},
        {"ё", "е", false},
        {"\u0400", "е", false},
        // A small letter is not taken for a capital of the next range up:
        // а (U+0430) is not ѐ (U+0450), я (U+044F) not џ (U+045F).
        {"\u0450", "а", false},
        {"а", "\u0450", false},
        {"\u045F", "я", false},
        {"я", "\u045F", false},
        // The historic and extended letters, capital and small side by side.
        {"\u0460", "\u0461", true},  // Ѡ ѡ, the first pair
        {"\u0480", "\u0481", true},  // Ҁ ҁ, the last before the gap
        {"\u048A", "\u048B", true},  // Ҋ ҋ, the first after it
        {"Ґ", "ґ", true},            // U+0490
        {"\u04BE", "\u04BF", true},  // Ҿ ҿ
        {"\u04C0", "\u04CF", true},  // Ӏ ӏ (palochka)
        {"\u04C1", "\u04C2", true},  // Ӂ ӂ
        {"\u04CD", "\u04CE", true},  // Ӎ ӎ
        {"\u04D0", "\u04D1", true},  // Ӑ ӑ
        {"\u052E", "\u052F", true},  // Ԯ ԯ, the end of the supplement
        {"\u0461", "\u0462", false}, // ѡ is no Ѣ
        {"\u04C2", "\u04C3", false}, // ӂ is no Ӄ
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsFolded(c.title, c.typed), c.found) << c.title << " / " << c.typed;
}

} // namespace
} // namespace veilon::inventory
