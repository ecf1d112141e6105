#pragma once
// The toolkit's text-to-integer conversion, shared by every integer entry of the
// program (position fields, timer interval).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veilon::forms {

// Raised for a text that is not an integer; what() is the text the user sees,
// "'<text>' is not a valid integer value" (the error box adds the full stop).
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
};

// Optional leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$" or "0x"/"0X". Anything else (an empty text, trailing blanks,
// a value outside the signed 32-bit range) raises ConvertError.
std::int32_t StrToInt(std::string_view text);

} // namespace veilon::forms
