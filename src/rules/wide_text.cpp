/*
 * Hides extra data in record bytes that the plain format ignores: the wide caption and module in
 * the bytes behind the three short texts, and the caption match in the filler at the end. The wide
 * part is a mark, a byte naming the form of each text, the texts themselves and a CRC; the writer
 * picks the best pair of forms that fits. Both parts carry a check over the rest of the record, so
 * a reader drops them when the plain fields no longer agree. The texts and the match must be in
 * the record before the wide part is written. The UTF-8 helpers here also set what counts as a
 * valid wide text.
 */
#include "rules/wide_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace veilon::rules {

namespace {

// These offsets repeat those in saved_window.cpp and must change together with them.
constexpr std::size_t OffsetCaption = 8;
constexpr std::size_t OffsetClassName = 136;
constexpr std::size_t OffsetModule = 264;
constexpr std::size_t ShortStringSize = 1 + MaxShortStringLength;

constexpr uint8_t Mark0 = 'W';
constexpr uint8_t Mark1 = 0xB7;
constexpr std::size_t HeadSize = 3; // mark and kinds
constexpr std::size_t CrcSize = 4;
constexpr std::size_t DigestSize = 8;

// How one text is kept in the wide part.
enum Form : uint8_t { FormNone = 0, FormText = 1, FormDigest = 2, FormAnsi = 3 };

// One character of UTF-8 at `i`: its code point and length, or nothing when
// it is not well-formed.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};
std::optional<Decoded> decode_one(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) return Decoded{b0, 1};
    std::size_t length;
    // `least` is the smallest code point that needs this length; it serves to refuse overlong
    // forms, such as E0 80 80 for zero.
    char32_t code, least;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only code points past
    // 0x10FFFF, so neither is accepted as a first byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + length > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (b & 0x3F);
    }
    // Surrogates are refused as well, since they are halves of UTF-16 pairs and no characters of
    // their own.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return Decoded{code, length};
}

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (static_cast<uint8_t>(c) & 0x80) == 0; });
}

// Standard CRC-32, inverted on the way in and out, so a result can be passed back in to continue
// over more data: wide_part_crc chains the record and the part this way. The table is built once,
// on the first call.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, std::size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The bytes behind the three texts, in order: where the wide part lies.
std::vector<std::size_t> spare_bytes(std::span<const uint8_t, SavedWindowRecordSize> record) {
    // A caption of 7 bytes has its length at 8 and its text at 9 to 15, so its spare bytes are 16
    // to 135, 120 in all. The three fields together give at most 381.
    std::vector<std::size_t> spare;
    spare.reserve(3 * MaxShortStringLength);
    for (std::size_t field : {OffsetCaption, OffsetClassName, OffsetModule}) {
        const std::size_t length = std::min<std::size_t>(record[field], MaxShortStringLength);
        for (std::size_t at = field + 1 + length; at < field + ShortStringSize; ++at)
            spare.push_back(at);
    }
    return spare;
}

uint32_t wide_part_crc(std::span<const uint8_t, SavedWindowRecordSize> record,
                       const std::vector<std::size_t>& spare, std::span<const uint8_t> part) {
    // The spare bytes count as zero, because they are still empty when the CRC is made but hold
    // the part and the CRC itself when it is checked. Covering the rest ties the part to this
    // record's ANSI rule.
    SavedWindowRecord plain;
    std::copy(record.begin(), record.end(), plain.begin());
    for (std::size_t at : spare)
        plain[at] = 0;
    const uint32_t crc = crc32_update(0, plain.data(), plain.size());
    return crc32_update(crc, part.data(), part.size());
}

// The ANSI text of a field as a reader of the format takes it.
std::string_view ansi_of(std::span<const uint8_t, SavedWindowRecordSize> record,
                         std::size_t field) {
    const std::size_t length = std::min<std::size_t>(record[field], MaxShortStringLength);
    return {reinterpret_cast<const char*>(record.data() + field + 1), length};
}

// Whether a wide text can belong to this ANSI text: ASCII reads the same in
// every ANSI code page, and only an empty title reads empty.
bool agrees(std::string_view wide, std::string_view ansi) {
    // "Notes" goes only with "Notes", while a wide text with other characters goes with any ANSI
    // text that is not empty, since the code page may have turned them into anything.
    if (all_ascii(wide)) return wide == ansi;
    return !ansi.empty();
}

// The forms a text may take in the wide part, best first.
std::vector<Form> forms_of(const WideText& wide, std::string_view ansi) {
    switch (wide.kind) {
    case WideText::Kind::None:
        break;
    case WideText::Kind::Text:
        if (!valid_utf8(wide.text) || utf16_units(wide.text) > MaxWideTextUnits ||
            !agrees(wide.text, ansi))
            break;
        // An ASCII text that agrees equals the ANSI text already in the record, so the form alone
        // says it and costs no spare bytes. That also covers an empty title.
        if (all_ascii(wide.text)) return {FormAnsi};
        // The length is kept in one byte. 127 units can take up to 381 bytes of UTF-8, so 100
        // characters of three bytes each, 300 bytes, go straight to a digest.
        if (wide.text.size() <= 255) return {FormText, FormDigest, FormNone};
        return {FormDigest, FormNone};
    case WideText::Kind::Digest:
        // read_part refuses a digest beside an empty ANSI text, so none is written there.
        if (ansi.empty()) break;
        return {FormDigest, FormNone};
    }
    return {FormNone};
}

// Must give exactly the number of bytes append_part adds, since put_wide_part decides from it
// whether the part fits.
std::size_t part_size(Form form, const WideText& wide) {
    switch (form) {
    case FormText:
        return 1 + wide.text.size();
    case FormDigest:
        return DigestSize;
    case FormNone:
    case FormAnsi:
        break;
    }
    return 0;
}

uint64_t digest_of(const WideText& wide) {
    // A rule read back with only a digest passes it on unchanged, so saving again does not lose
    // it.
    return wide.kind == WideText::Kind::Digest ? wide.digest : wide_digest(wide.text);
}

void append_part(std::vector<uint8_t>& out, Form form, const WideText& wide) {
    if (form == FormText) {
        out.push_back(static_cast<uint8_t>(wide.text.size()));
        out.insert(out.end(), wide.text.begin(), wide.text.end());
    } else if (form == FormDigest) {
        const uint64_t digest = digest_of(wide);
        for (std::size_t i = 0; i < DigestSize; ++i)
            out.push_back(static_cast<uint8_t>(digest >> (8 * i)));
    }
}

// Reads one text's part at `at` of the wide part; nothing when it is not sound.
std::optional<WideText> read_part(Form form, std::span<const uint8_t> part, std::size_t& at,
                                  std::string_view ansi) {
    // `at` moves on only past a part that was read whole, so it never exceeds part.size() and the
    // subtractions below cannot wrap round.
    switch (form) {
    case FormNone:
        return WideText{};
    case FormAnsi:
        // A zero byte is no character of a title (valid_utf8 refuses it).
        if (!all_ascii(ansi) || !valid_utf8(ansi)) return std::nullopt;
        return WideText::of(std::string(ansi));
    case FormText: {
        if (at >= part.size()) return std::nullopt;
        const std::size_t length = part[at];
        // An empty text is never written in this form, as it counts as ASCII and takes FormAnsi.
        if (length == 0 || part.size() - at - 1 < length) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(part.data() + at + 1), length);
        at += 1 + length;
        if (!valid_utf8(text) || utf16_units(text) > MaxWideTextUnits || !agrees(text, ansi))
            return std::nullopt;
        return WideText::of(std::move(text));
    }
    case FormDigest: {
        if (part.size() - at < DigestSize || ansi.empty()) return std::nullopt;
        uint64_t digest = 0;
        for (std::size_t i = 0; i < DigestSize; ++i)
            digest |= uint64_t{part[at + i]} << (8 * i);
        at += DigestSize;
        return WideText{WideText::Kind::Digest, {}, digest};
    }
    }
    return std::nullopt;
}

// The three filler bytes hold the match, the mark XORed with it, and a check byte. EndsWith, value
// 3, is stored as 03 and C0 before the check.
constexpr std::size_t OffsetMatch = 429;
constexpr std::size_t OffsetMatchMark = 430;
constexpr std::size_t OffsetMatchCheck = 431;
constexpr uint8_t MatchMark = 0xC3;

uint8_t match_check(std::span<const uint8_t, SavedWindowRecordSize> record) {
    SavedWindowRecord plain;
    std::copy(record.begin(), record.end(), plain.begin());
    // The spare bytes are left out because the wide part is written after this check; counting
    // them would make the check fail once they are filled. The check byte leaves itself out for
    // the same reason.
    for (std::size_t at : spare_bytes(record))
        plain[at] = 0;
    plain[OffsetMatchCheck] = 0;
    return static_cast<uint8_t>(crc32_update(0, plain.data(), plain.size()));
}

} // namespace

void put_match_part(SavedWindowRecord& record, CaptionMatch match) {
    const auto kind = static_cast<uint8_t>(match);
    // Is leaves all three bytes zero, the same as a record that has no match part; a value outside
    // the enum is stored that way too.
    record[OffsetMatch] = record[OffsetMatchMark] = record[OffsetMatchCheck] = 0;
    if (match == CaptionMatch::Is || kind >= CaptionMatchCount) return;
    record[OffsetMatch] = kind;
    record[OffsetMatchMark] = MatchMark ^ kind;
    // Comes last, since the check covers the two bytes set just above.
    record[OffsetMatchCheck] = match_check(record);
}

CaptionMatch get_match_part(std::span<const uint8_t, SavedWindowRecordSize> record) {
    const uint8_t kind = record[OffsetMatch];
    if (kind == 0 || kind >= CaptionMatchCount) return CaptionMatch::Is;
    if (record[OffsetMatchMark] != (MatchMark ^ kind)) return CaptionMatch::Is;
    if (record[OffsetMatchCheck] != match_check(record)) return CaptionMatch::Is;
    return static_cast<CaptionMatch>(kind);
}

bool WideText::fits(std::string_view utf8) const {
    switch (kind) {
    case Kind::None:
        return true;
    case Kind::Text:
        return utf8 == text;
    case Kind::Digest:
        // Equal digests are taken as equal texts; the text itself is no longer there to compare.
        return wide_digest(utf8) == digest;
    }
    return false;
}

bool valid_utf8(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::optional<Decoded> c = decode_one(utf8, i);
        // A zero character is refused although it is well-formed UTF-8.
        if (!c || c->code == 0) return false;
        i += c->length;
    }
    return true;
}

std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::optional<Decoded> c = decode_one(utf8, i);
        if (!c) return units + (utf8.size() - i); // not well-formed: one each, at most
        units += c->code >= 0x10000 ? 2 : 1;
        i += c->length;
    }
    return units;
}

// Cuts between whole characters: with room for 127 units, 126 letters followed by a character of
// two units give the 126 letters only. Text from the first malformed byte on is dropped as well.
std::string cut_to_units(std::string_view utf8, std::size_t units) {
    std::size_t used = 0, i = 0;
    while (i < utf8.size()) {
        const std::optional<Decoded> c = decode_one(utf8, i);
        if (!c) break;
        const std::size_t need = c->code >= 0x10000 ? 2 : 1;
        if (used + need > units) break;
        used += need;
        i += c->length;
    }
    return std::string(utf8.substr(0, i));
}

// 64-bit FNV-1a. Its results are stored in the file and compared later, so the algorithm and
// constants are part of the format. The cast keeps bytes of 0x80 and above from being
// sign-extended.
uint64_t wide_digest(std::string_view utf8) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : utf8) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

void put_wide_part(SavedWindowRecord& record, const TSavedWindow& rule) {
    const std::vector<std::size_t> spare = spare_bytes(record);
    const std::vector<Form> captionForms =
        forms_of(rule.CaptionWide, ansi_of(record, OffsetCaption));
    const std::vector<Form> moduleForms = forms_of(rule.ModuleWide, ansi_of(record, OffsetModule));
    // The caption keeps its best form while the module gives way first. With 200 spare bytes, a
    // caption of 200 and a module of 150: both as text need 3 + 201 + 151 + 4 = 359, a module
    // digest 216, no module 208, so the caption falls to a digest and the whole takes 166. If no
    // pair fits, nothing is written.
    for (Form caption : captionForms) {
        for (Form module : moduleForms) {
            if (caption == FormNone && module == FormNone) return;
            const std::size_t size = HeadSize + part_size(caption, rule.CaptionWide) +
                                     part_size(module, rule.ModuleWide) + CrcSize;
            if (size > spare.size()) continue;
            // The caption's form takes the low two bits and the module's the next two: text with
            // digest gives 1 | 8 = 9.
            std::vector<uint8_t> part{Mark0, Mark1, static_cast<uint8_t>(caption | (module << 2))};
            append_part(part, caption, rule.CaptionWide);
            append_part(part, module, rule.ModuleWide);
            const uint32_t crc = wide_part_crc(record, spare, part);
            for (std::size_t i = 0; i < CrcSize; ++i)
                part.push_back(static_cast<uint8_t>(crc >> (8 * i)));
            // The part runs on from one field's spare bytes into the next field's; the size check
            // above keeps it within them.
            for (std::size_t i = 0; i < part.size(); ++i)
                record[spare[i]] = part[i];
            return;
        }
    }
}

void get_wide_part(std::span<const uint8_t, SavedWindowRecordSize> record, TSavedWindow& rule) {
    // Cleared first, so each early return below leaves both texts unknown and the ANSI rule to
    // count alone.
    rule.CaptionWide = {};
    rule.ModuleWide = {};
    const std::vector<std::size_t> spare = spare_bytes(record);
    // Seven bytes are the smallest part, so the head and the CRC can be read without further
    // checks.
    if (spare.size() < HeadSize + CrcSize) return;
    std::vector<uint8_t> run(spare.size());
    for (std::size_t i = 0; i < spare.size(); ++i)
        run[i] = record[spare[i]];
    // Spare bytes left at zero fail at the first mark, which is how a plain record passes through.
    if (run[0] != Mark0 || run[1] != Mark1 || (run[2] & 0xF0) != 0) return;
    const auto captionForm = static_cast<Form>(run[2] & 3);
    const auto moduleForm = static_cast<Form>((run[2] >> 2) & 3);
    if (captionForm == FormNone && moduleForm == FormNone) return;

    // The parts end before the CRC does.
    const std::span<const uint8_t> parts(run.data(), run.size() - CrcSize);
    std::size_t at = HeadSize;
    // The caption must be read first: it moves `at` to where the module begins, and the module
    // moves it on to the CRC.
    std::optional<WideText> caption =
        read_part(captionForm, parts, at, ansi_of(record, OffsetCaption));
    if (!caption) return;
    std::optional<WideText> module =
        read_part(moduleForm, parts, at, ansi_of(record, OffsetModule));
    if (!module) return;

    uint32_t stored = 0;
    for (std::size_t i = 0; i < CrcSize; ++i)
        stored |= uint32_t{run[at + i]} << (8 * i);
    // The CRC can be checked only now, because its place depends on the lengths just read. Until
    // it matches, the texts stay in locals, so the rule gets both or neither.
    if (stored != wide_part_crc(record, spare, std::span<const uint8_t>(run.data(), at))) return;
    rule.CaptionWide = std::move(*caption);
    rule.ModuleWide = std::move(*module);
}

} // namespace veilon::rules
