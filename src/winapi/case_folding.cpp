// Text compared the way a reader compares it: case folded in the scripts
// window titles are written in. Shared by the find dialog and the rules.
#include "winapi/case_folding.h"

namespace veilon::winapi {

namespace {

// A byte that is no valid UTF-8 keeps its value, moved out of the way of
// the characters (into the low surrogates, which UTF-8 never carries).
constexpr char32_t kStrayByte = 0xDC00;

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int length = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
        char32_t c = length == 1   ? b
                     : length == 2 ? (b & 0x1F)
                     : length == 3 ? (b & 0x0F)
                                   : (b & 0x07);
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= s.size();
        for (int k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid &&
            ((length == 2 && c < 0x80) || (length == 3 && c < 0x800) ||
             (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(kStrayByte + b);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

bool inRange(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// The simple case folding of the scripts window titles are written in.
char32_t fold(char32_t c) {
    if (inRange(c, U'A', U'Z')) return c + 0x20;
    if (c < 0x80) return c;
    // Latin-1
    if (c == 0xB5) return 0x3BC; // micro sign: Greek mu
    if (inRange(c, 0xC0, 0xDE) && c != 0xD7) return c + 0x20;
    // Latin Extended-A: upper and lower case side by side
    if (inRange(c, 0x100, 0x137) || inRange(c, 0x14A, 0x177)) return c | 1;
    if (inRange(c, 0x139, 0x148) || inRange(c, 0x179, 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return U's';
    // Greek
    if (c == 0x386) return 0x3AC;
    if (inRange(c, 0x388, 0x38A)) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (inRange(c, 0x38E, 0x38F)) return c + 63;
    if (inRange(c, 0x391, 0x3AB) && c != 0x3A2) return c + 0x20;
    if (c == 0x3C2) return 0x3C3; // final sigma
    if (inRange(c, 0x3D8, 0x3EF)) return c | 1;
    // Cyrillic
    if (inRange(c, 0x400, 0x40F)) return c + 0x50;
    if (inRange(c, 0x410, 0x42F)) return c + 0x20;
    if (inRange(c, 0x460, 0x481) || inRange(c, 0x48A, 0x4BF) || inRange(c, 0x4D0, 0x52F))
        return c | 1;
    if (c == 0x4C0) return 0x4CF;
    if (inRange(c, 0x4C1, 0x4CE)) return (c & 1) ? c + 1 : c;
    // Armenian
    if (inRange(c, 0x531, 0x556)) return c + 0x30;
    // Latin Extended Additional (Vietnamese and others)
    if (c == 0x1E9E) return 0xDF;
    if (inRange(c, 0x1E00, 0x1E95) || inRange(c, 0x1EA0, 0x1EFF)) return c | 1;
    return c;
}

} // namespace

std::u32string foldCase(std::string_view utf8) {
    std::u32string text = decodeUtf8(utf8);
    for (char32_t& c : text)
        c = fold(c);
    return text;
}

} // namespace veilon::winapi
