/*
 * Converts one rule to and from its 432-byte record, with numbers in little-endian order, texts
 * behind a length byte, and flags as single bytes. Encoding starts from a zeroed record, writes
 * the plain fields, then lets put_match_part and put_wide_part use the bytes those fields leave
 * free. Decoding reads the same offsets and asks get_wide_part and get_match_part for the extras,
 * which they check against the raw record. Changing an offset or a size changes the file format.
 */
#include "rules/saved_window.h"

#include "rules/wide_text.h"

#include <algorithm>

namespace veilon::rules {

namespace {

// Byte offsets of the fields within one record.
constexpr std::size_t OffsetExStyle = 0;
constexpr std::size_t OffsetStyle = 4;
constexpr std::size_t OffsetCaption = 8;
constexpr std::size_t OffsetClassName = 136;
constexpr std::size_t OffsetModule = 264;
constexpr std::size_t OffsetBoundsLeft = 392;
constexpr std::size_t OffsetBoundsTop = 396;
constexpr std::size_t OffsetBoundsRight = 400;
constexpr std::size_t OffsetBoundsBottom = 404;
constexpr std::size_t OffsetAlpha = 408;
constexpr std::size_t OffsetKeyColor = 412;
constexpr std::size_t OffsetLayeredFlags = 416;
constexpr std::size_t OffsetInvisible = 420;
constexpr std::size_t OffsetStayOnTop = 421;
constexpr std::size_t OffsetLayered = 422;
constexpr std::size_t OffsetDisabled = 423;
constexpr std::size_t OffsetByPosition = 424;
constexpr std::size_t OffsetByCaption = 425;
constexpr std::size_t OffsetByClass = 426;
constexpr std::size_t OffsetByModule = 427;
constexpr std::size_t OffsetSaveVisibility = 428;

// One length byte and 127 bytes of text, 128 in all.
constexpr std::size_t ShortStringSize = 1 + MaxShortStringLength;
// The last flag is at 428, so bytes 429 to 431 are filler; the caption match is kept there.
static_assert(OffsetSaveVisibility + 1 + 3 == SavedWindowRecordSize);

// Writes the low byte first whatever the machine's own order: -2 becomes FE FF FF FF. Going
// through the unsigned type keeps the bit pattern of negative values.
void put_int32(SavedWindowRecord& record, std::size_t offset, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
int32_t get_int32(std::span<const uint8_t, SavedWindowRecordSize> record, std::size_t offset) {
    uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// The cut counts bytes, so it can fall inside a multi-byte character. Bytes behind the text are
// left untouched and stay zero only because the record began zeroed.
void put_string(SavedWindowRecord& record, std::size_t offset, const std::string& text) {
    const std::size_t length = std::min(text.size(), MaxShortStringLength);
    record[offset] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, record.begin() + offset + 1);
}

std::string get_string(std::span<const uint8_t, SavedWindowRecordSize> record, std::size_t offset) {
    // A damaged length byte must not reach into the next field.
    const std::size_t length = std::min<std::size_t>(record[offset], MaxShortStringLength);
    const auto* text = record.data() + offset + 1;
    return std::string(reinterpret_cast<const char*>(text), length);
}

void put_flag(SavedWindowRecord& record, std::size_t offset, bool value) {
    record[offset] = value ? 1 : 0;
}

// The three texts lie back to back up to the bounds: 8 + 128 = 136, 136 + 128 = 264, 264 + 128 =
// 392.
static_assert(OffsetCaption + ShortStringSize == OffsetClassName);
static_assert(OffsetClassName + ShortStringSize == OffsetModule);
static_assert(OffsetModule + ShortStringSize == OffsetBoundsLeft);

} // namespace

SavedWindowRecord encode_saved_window(const TSavedWindow& rule) {
    SavedWindowRecord record{};
    put_int32(record, OffsetExStyle, rule.ExStyle);
    put_int32(record, OffsetStyle, rule.Style);
    put_string(record, OffsetCaption, rule.Caption);
    put_string(record, OffsetClassName, rule.ClassName);
    put_string(record, OffsetModule, rule.Module);
    put_int32(record, OffsetBoundsLeft, rule.Bounds.Left);
    put_int32(record, OffsetBoundsTop, rule.Bounds.Top);
    put_int32(record, OffsetBoundsRight, rule.Bounds.Right);
    put_int32(record, OffsetBoundsBottom, rule.Bounds.Bottom);
    put_int32(record, OffsetAlpha, rule.Alpha);
    put_int32(record, OffsetKeyColor, rule.KeyColor);
    put_int32(record, OffsetLayeredFlags, rule.LayeredFlags);
    put_flag(record, OffsetInvisible, rule.Invisible);
    put_flag(record, OffsetStayOnTop, rule.StayOnTop);
    put_flag(record, OffsetLayered, rule.Layered);
    put_flag(record, OffsetDisabled, rule.Disabled);
    put_flag(record, OffsetByPosition, rule.ByPosition);
    put_flag(record, OffsetByCaption, rule.ByCaption);
    put_flag(record, OffsetByClass, rule.ByClass);
    put_flag(record, OffsetByModule, rule.ByModule);
    put_flag(record, OffsetSaveVisibility, rule.SaveVisibility);
    // The wide part's check sum covers the filler: the match goes in first.
    put_match_part(record, rule.Match);
    // Comes after the texts too, because their length bytes decide where the wide part may lie:
    // texts of 10, 5 and 20 bytes leave 117 + 122 + 107 = 346 bytes for it.
    put_wide_part(record, rule);
    return record;
}

TSavedWindow decode_saved_window(std::span<const uint8_t, SavedWindowRecordSize> record) {
    TSavedWindow rule;
    rule.ExStyle = get_int32(record, OffsetExStyle);
    rule.Style = get_int32(record, OffsetStyle);
    rule.Caption = get_string(record, OffsetCaption);
    rule.ClassName = get_string(record, OffsetClassName);
    rule.Module = get_string(record, OffsetModule);
    rule.Bounds.Left = get_int32(record, OffsetBoundsLeft);
    rule.Bounds.Top = get_int32(record, OffsetBoundsTop);
    rule.Bounds.Right = get_int32(record, OffsetBoundsRight);
    rule.Bounds.Bottom = get_int32(record, OffsetBoundsBottom);
    rule.Alpha = get_int32(record, OffsetAlpha);
    rule.KeyColor = get_int32(record, OffsetKeyColor);
    rule.LayeredFlags = get_int32(record, OffsetLayeredFlags);
    // A flag byte of 2 reads as true and is written back as 1, so a record from elsewhere need not
    // come back byte for byte.
    rule.Invisible = record[OffsetInvisible] != 0;
    rule.StayOnTop = record[OffsetStayOnTop] != 0;
    rule.Layered = record[OffsetLayered] != 0;
    rule.Disabled = record[OffsetDisabled] != 0;
    rule.ByPosition = record[OffsetByPosition] != 0;
    rule.ByCaption = record[OffsetByCaption] != 0;
    rule.ByClass = record[OffsetByClass] != 0;
    rule.ByModule = record[OffsetByModule] != 0;
    rule.SaveVisibility = record[OffsetSaveVisibility] != 0;
    // Both calls get the record rather than the decoded rule, since their check sums cover its
    // bytes as stored, including flag bytes and length bytes that decoding has normalised.
    get_wide_part(record, rule);
    rule.Match = get_match_part(record);
    return rule;
}

} // namespace veilon::rules
