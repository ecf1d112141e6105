#pragma once

// One saved window rule and its on-disk record. The record layout is the file
// format of savewnds.dat, so it is encoded field by field at fixed offsets and
// never copied from memory as a C++ object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veilon::rules {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool operator==(const TRect&) const = default;
};

// A text as the user saw it, beside its ANSI form: what the window manager
// gives wide, as UTF-8, at most MaxWideTextUnits UTF-16 units. Kept in the
// bytes of the record that the format leaves without meaning (wide_text.h):
// whole where it fits, else as a digest that still tells it apart.
struct WideText {
    enum class Kind : uint8_t {
        None,   // not known: the ANSI text alone counts
        Text,   // `text` holds it
        Digest, // only its digest (wide_digest of the UTF-8) is known
    };
    Kind kind = Kind::None;
    std::string text;    // Kind::Text
    uint64_t digest = 0; // Kind::Digest

    static WideText of(std::string utf8) { return {Kind::Text, std::move(utf8), 0}; }
    bool known() const { return kind != Kind::None; }
    // Whether a text read wide (UTF-8) is this one; any text is when it is not known.
    bool fits(std::string_view utf8) const;

    bool operator==(const WideText&) const = default;
};

// How a rule's caption is compared with a window's title. Is: the whole
// text, exact and case-sensitive (every rule of an older file). The others
// ignore case in every script; Pattern takes '*' for any run of characters
// and '?' for one.
enum class CaptionMatch : uint8_t { Is = 0, Contains, BeginsWith, EndsWith, Pattern };
inline constexpr uint8_t CaptionMatchCount = 5;

// Texts are 8-bit ANSI and hold at most MaxShortStringLength bytes; longer
// texts are cut to that length when the record is encoded. CaptionWide and
// ModuleWide are the same texts as the user saw them; a rule whose
// CaptionWide is known matches only a window whose title reads so wide, as
// well as in ANSI.
struct TSavedWindow {
    int32_t ExStyle = 0;
    int32_t Style = 0;
    std::string Caption;
    std::string ClassName;
    std::string Module;
    TRect Bounds;
    int32_t Alpha = 0;
    int32_t KeyColor = 0;
    int32_t LayeredFlags = 0;
    bool Invisible = false;
    bool StayOnTop = false;
    bool Layered = false;
    bool Disabled = false;
    bool ByPosition = false;
    bool ByCaption = false;
    bool ByClass = false;
    bool ByModule = false;
    bool SaveVisibility = false;
    WideText CaptionWide;
    WideText ModuleWide;
    // Kept in the filler (wide_text.h); Is where the record has none.
    CaptionMatch Match = CaptionMatch::Is;

    bool operator==(const TSavedWindow&) const = default;
};

inline constexpr std::size_t SavedWindowRecordSize = 432;
inline constexpr std::size_t MaxShortStringLength = 127;
// A text read wide through a buffer of 128 UTF-16 units, as the ANSI one is
// read through 128 bytes: at most 127 units (a character beyond the 16-bit
// range counts two).
inline constexpr std::size_t MaxWideTextUnits = 127;

using SavedWindowRecord = std::array<uint8_t, SavedWindowRecordSize>;

// Filler is written as zeros, and so are the bytes behind each text but for
// the wide part (wide_text.h), which a reader of the format ignores.
SavedWindowRecord encode_saved_window(const TSavedWindow& rule);

// Reads any 432 bytes without failing: a length byte above 127 counts as 127,
// and a flag byte other than 0 counts as true. A wide part that is not whole
// and sound is dropped: the record is then its ANSI rule alone. A match part
// that is not sound, or names a match this build does not know, reads as Is.
TSavedWindow decode_saved_window(std::span<const uint8_t, SavedWindowRecordSize> record);

} // namespace veilon::rules
