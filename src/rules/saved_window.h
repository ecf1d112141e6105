#pragma once

// One saved window rule and its on-disk record. The record layout is the file
// format of savewnds.dat, so it is encoded field by field at fixed offsets and
// never copied from memory as a C++ object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace veilon::rules {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool operator==(const TRect&) const = default;
};

// Texts are 8-bit ANSI and hold at most MaxShortStringLength bytes; longer
// texts are cut to that length when the record is encoded.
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

    bool operator==(const TSavedWindow&) const = default;
};

inline constexpr std::size_t SavedWindowRecordSize = 432;
inline constexpr std::size_t MaxShortStringLength = 127;

using SavedWindowRecord = std::array<uint8_t, SavedWindowRecordSize>;

// Filler and the bytes behind each text are written as zeros.
SavedWindowRecord encode_saved_window(const TSavedWindow& rule);

// Reads any 432 bytes without failing: a length byte above 127 counts as 127,
// and a flag byte other than 0 counts as true.
TSavedWindow decode_saved_window(std::span<const uint8_t, SavedWindowRecordSize> record);

} // namespace veilon::rules
