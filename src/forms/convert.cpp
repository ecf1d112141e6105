/*
 * Reads an integer in a single pass from left to right, past blanks, sign and base prefix to the
 * digits, and reports a rejected text whole through ConvertError.
 */
#include "forms/convert.h"

namespace veilon::forms {

namespace {
std::string convertMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    return message;
}


int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // The base check turns 'a' (10) into -1 for decimal text, while base 16 accepts it.
    return v < base ? v : -1;
}
} // namespace

ConvertError::ConvertError(std::string_view text) : std::runtime_error(convertMessage(text)) {}

std::int32_t StrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty text as well as a lone "-" or "$".
    if (i == text.size()) throw ConvertError(text);
    // The magnitude may reach 2^31 for a negative value.
    const std::int64_t limit = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i], base);
        if (d < 0) throw ConvertError(text);
        value = value * base + d;
        // Testing after each digit keeps the 64-bit value from overflowing on long input.
        // "-2147483648" just reaches its limit, while "$FFFFFFFF" exceeds the positive one and
        // throws.
        if (value > limit) throw ConvertError(text);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace veilon::forms
