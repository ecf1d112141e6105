// The toolkit's text-to-integer conversion: what it accepts and the exact error
// text of what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "forms/convert.h"

namespace veilon::test {
namespace {

struct Accepted {
    const char* text;
    std::int32_t value;
};

// Blanks may lead but not trail, and the sign stands before the hex prefix: "-$10" is -(1 * 16) =
// -16.
TEST(StrToInt, AcceptsDecimalAndHexWithBlanksAndSign) {
    const Accepted cases[] = {
        {"0", 0},
        {"100", 100},
        {"  42", 42},
        {"+7", 7},
        {"-5", -5},
        {"  -5", -5},
        {"$64", 100},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"007", 7},
    };
    for (const Accepted& c : cases)
        EXPECT_EQ(forms::StrToInt(c.text), c.value) << c.text;
}

// The limits are tried one step outside: 2147483648 and -2147483649 are refused, and so is
// $80000000, which is not wrapped round to a negative number.
TEST(StrToInt, RefusesAnythingElseWithTheTextInTheMessage) {
    const char* refused[] = {
        "",    " ",    "12 ",        "1a",          "abc",       "+",
        "-",   "$",    "0x",         "--1",         "1.5",       "1e3",
        "$g",  "12\t", "2147483648", "-2147483649", "$80000000", "99999999999999999999",
        "+-1", "0x-1"};
    for (const char* text : refused) {
        // Caught by hand so that the message can be compared; the text stands in it unchanged,
        // blanks included. An accepted text is recorded as a failure and the loop goes on.
        try {
            forms::StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const forms::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

} // namespace
} // namespace veilon::test
