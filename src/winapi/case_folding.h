#pragma once
// Text compared the way a reader compares it, whatever its case.
#include <string>
#include <string_view>

namespace veilon::winapi {

// UTF-8 with every letter in its case-folded form (Latin, Latin-1 and its
// extensions, Greek, Cyrillic, Armenian), so "привет" finds "ПРИВЕТ" and
// "σοφία" finds "ΣΟΦΊΑ". Bytes that are no valid UTF-8 stay as they are,
// apart from every character.
std::u32string foldCase(std::string_view utf8);

} // namespace veilon::winapi
