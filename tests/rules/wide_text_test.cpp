// The wide part of a rule record: the caption and module as the user saw
// them, kept in the bytes the format leaves without meaning. A record written
// now reads back by the format alone as the same ANSI rule; a damaged wide
// part loads as the ANSI rule alone.
#include "rules/rule_store.h"
#include "rules/saved_window.h"
#include "rules/wide_text.h"
#include "rule_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace veilon::rules {
namespace {

using rules_test::sample_rule;

// "Документ — Блокнот" as the user sees it, and as code page 1252 gives it.
const std::string kTitle = "\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442 \u2014 "
                           "\u0411\u043b\u043e\u043a\u043d\u043e\u0442";
const std::string kTitleAnsi = "???????? \x97 ???????";
const std::string kModule = "C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b\\"
                            "notepad.exe";
const std::string kModuleAnsi = "C:\\?????????\\notepad.exe";

TSavedWindow wideRule() {
    TSavedWindow rule = sample_rule(2);
    rule.Caption = kTitleAnsi;
    rule.CaptionWide = WideText::of(kTitle);
    rule.Module = kModuleAnsi;
    rule.ModuleWide = WideText::of(kModule);
    return rule;
}

TSavedWindow ansiOnly(TSavedWindow rule) {
    rule.CaptionWide = {};
    rule.ModuleWide = {};
    return rule;
}

// The bytes behind the three texts, where the wide part lies, found from the
// format's offsets alone.
std::vector<std::size_t> spare(const SavedWindowRecord& record) {
    std::vector<std::size_t> at;
    for (std::size_t field : {std::size_t{8}, std::size_t{136}, std::size_t{264}})
        for (std::size_t i = field + 1 + std::min<std::size_t>(record[field], 127); i < field + 128;
             ++i)
            at.push_back(i);
    return at;
}

// The record as a reader of the format (an older build) sees it: the bytes
// behind the texts carry no meaning, so they might as well be zeros.
SavedWindowRecord asFormatReads(SavedWindowRecord record) {
    for (std::size_t i : spare(record))
        record[i] = 0;
    return record;
}

// An independent CRC-32 (IEEE, reflected), bit by bit.
uint32_t crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes `part` (mark, kinds, parts) behind the texts of a record written
// without a wide part, followed by its CRC as the format of the wide part
// says, or by `crcChange` added to it.
SavedWindowRecord withPart(const TSavedWindow& ansiRule, std::vector<uint8_t> part,
                           uint32_t crcChange = 0) {
    SavedWindowRecord record = encode_saved_window(ansiOnly(ansiRule));
    std::vector<uint8_t> covered(record.begin(), record.end());
    covered.insert(covered.end(), part.begin(), part.end());
    const uint32_t crc = crc32(covered) + crcChange;
    for (int i = 0; i < 4; ++i)
        part.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    const std::vector<std::size_t> at = spare(record);
    for (std::size_t i = 0; i < part.size() && i < at.size(); ++i)
        record[at[i]] = part[i];
    return record;
}

std::vector<uint8_t> textPart(uint8_t kinds, const std::string& caption) {
    std::vector<uint8_t> part(4 + caption.size());
    part[0] = 'W';
    part[1] = 0xB7;
    part[2] = kinds;
    part[3] = static_cast<uint8_t>(caption.size());
    std::copy(caption.begin(), caption.end(), part.begin() + 4);
    return part;
}

TEST(WideText, ARuleKeepsItsTitleAndModuleAsSeenAndReadsBackWhole) {
    const TSavedWindow rule = wideRule();
    const SavedWindowRecord record = encode_saved_window(rule);
    EXPECT_EQ(decode_saved_window(record), rule);
    // The ANSI texts stand where the format has them.
    EXPECT_EQ(record[8], kTitleAnsi.size());
    EXPECT_EQ(0, std::memcmp(&record[9], kTitleAnsi.data(), kTitleAnsi.size()));
    EXPECT_EQ(record[264], kModuleAnsi.size());
    EXPECT_EQ(0, std::memcmp(&record[265], kModuleAnsi.data(), kModuleAnsi.size()));
}

// What an older build reads from a record written now is the same ANSI rule,
// field for field; and what it writes back (zeros behind the texts) loads
// here as that ANSI rule.
TEST(WideText, ARecordWrittenNowReadsByTheFormatAsTheSameAnsiRule) {
    for (int n = 0; n < 6; ++n) {
        TSavedWindow rule = sample_rule(n);
        rule.CaptionWide = WideText::of(n % 2 ? kTitle : rule.Caption);
        rule.ModuleWide = WideText::of(n % 3 ? kModule : rule.Module);
        if (n % 2) rule.Caption = kTitleAnsi;
        if (n % 3) rule.Module = kModuleAnsi;
        const SavedWindowRecord now = encode_saved_window(rule);
        const SavedWindowRecord formatOnly = asFormatReads(now);
        EXPECT_EQ(formatOnly, encode_saved_window(ansiOnly(rule))) << n;
        const TSavedWindow old = decode_saved_window(formatOnly);
        EXPECT_EQ(old, ansiOnly(decode_saved_window(now))) << n;
        EXPECT_EQ(old.Caption, rule.Caption.substr(0, 127)) << n;
        EXPECT_EQ(old.Module, rule.Module) << n;
    }
}

// A file of the format as it is (no wide part) loads as before: every rule
// is its ANSI rule, and a save writes the same bytes back.
TEST(WideText, AnOldFileLoadsAsItsAnsiRulesAndIsWrittenBackByteForByte) {
    std::vector<uint8_t> file;
    for (int n = 0; n < 3; ++n) {
        const SavedWindowRecord record = encode_saved_window(sample_rule(n));
        file.insert(file.end(), record.begin(), record.end());
    }
    RuleTable table;
    ASSERT_EQ(table.decode(file), DecodeOutcome::Complete);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(table.SavedWindows[static_cast<std::size_t>(n)], sample_rule(n));
        EXPECT_FALSE(table.SavedWindows[static_cast<std::size_t>(n)].CaptionWide.known());
    }
    EXPECT_EQ(table.encode(), file);
}

// Where the text does not fit behind the ANSI texts it is kept as a digest:
// the module's first, then the caption's; the rule still tells its title from
// another that reads alike, and shows its ANSI text.
TEST(WideText, ATextThatDoesNotFitIsKeptAsItsDigest) {
    std::string longTitle;
    for (int i = 0; i < 60; ++i)
        longTitle += "\u0416";
    const std::string longModule =
        "C:\\" + std::string(80, 'x') + "\\\u041f\u0430\u043f\u043a\u0430\\a.exe";
    TSavedWindow rule = wideRule();
    rule.Caption = std::string(60, '?');                            // 67 bytes behind it
    rule.CaptionWide = WideText::of(longTitle);                     // 120 bytes of UTF-8
    rule.ClassName = "Class";                                       // 122 behind it
    rule.Module = "C:\\" + std::string(80, 'x') + "\\?????\\a.exe"; // 32 behind it
    rule.ModuleWide = WideText::of(longModule);                     // 100 bytes
    // 221 bytes of room: the caption's 121 and the module's 101 do not fit both.
    TSavedWindow back = decode_saved_window(encode_saved_window(rule));
    EXPECT_EQ(back.CaptionWide, WideText::of(longTitle));
    EXPECT_EQ(back.ModuleWide.kind, WideText::Kind::Digest);
    EXPECT_TRUE(back.ModuleWide.fits(longModule));
    EXPECT_FALSE(back.ModuleWide.fits(kModule));

    rule.ClassName = std::string(120, 'C'); // 7 behind it: 106 bytes of room
    back = decode_saved_window(encode_saved_window(rule));
    EXPECT_EQ(back.CaptionWide.kind, WideText::Kind::Digest);
    EXPECT_EQ(back.ModuleWide.kind, WideText::Kind::Digest);
    EXPECT_TRUE(back.CaptionWide.fits(longTitle));
    EXPECT_FALSE(back.CaptionWide.fits(longTitle.substr(2) + "\u0417"));
    EXPECT_EQ(ansiOnly(back), ansiOnly(rule));
    // A digest decodes to itself.
    EXPECT_EQ(decode_saved_window(encode_saved_window(back)), back);

    // No room even for that: the rule is its ANSI rule.
    rule.Caption = std::string(127, '?');
    rule.CaptionWide = WideText::of(longTitle + longTitle.substr(0, 2 * 67));
    rule.ClassName = std::string(122, 'C'); // 5 bytes of room
    rule.Module = std::string(127, 'm');
    rule.ModuleWide = WideText::of(std::string(127, 'm'));
    back = decode_saved_window(encode_saved_window(rule));
    EXPECT_EQ(back, ansiOnly(rule));
}

TEST(WideText, TextsAreCountedAndCutInUtf16Units) {
    EXPECT_EQ(utf16_units("a\u0416\u65e5\U0001F600"), 5u); // the emoji counts two
    EXPECT_EQ(cut_to_units("ab\U0001F600", 3), "ab") << "a pair is never cut in two";
    EXPECT_EQ(cut_to_units(std::string(200, 'x'), MaxWideTextUnits), std::string(127, 'x'));
    EXPECT_TRUE(valid_utf8(kTitle));
    EXPECT_FALSE(valid_utf8("\xC0\xAF"));         // overlong
    EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));     // a surrogate
    EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80")); // past U+10FFFF
    EXPECT_FALSE(valid_utf8(std::string("a\0b", 3)));
    EXPECT_FALSE(valid_utf8("\xD0")); // cut short
}

// Damaged wide parts: each loads as the ANSI rule alone, without a fault.
TEST(WideText, ADamagedWidePartLoadsAsTheAnsiRuleAlone) {
    const TSavedWindow rule = wideRule();
    const TSavedWindow ansi = ansiOnly(rule);
    struct Case {
        const char* what;
        std::function<SavedWindowRecord()> record;
    };
    const std::string title = kTitle;
    std::vector<uint8_t> longer = textPart(1, title);
    longer[3] = 200; // claims more than the run holds
    const std::vector<Case> cases = {
        {"a length past the record", [&] { return withPart(ansi, longer); }},
        {"a length of zero", [&] { return withPart(ansi, textPart(1, "")); }},
        {"truncated: the CRC cut off",
         [&] {
             TSavedWindow full = ansi;
             full.Caption = std::string(100, '?');
             full.Module = std::string(127, 'm');
             full.ClassName = std::string(112, 'c');
             // The run holds 27 + 15 bytes: the part's 39, and 3 of the CRC's 4.
             return withPart(full, textPart(1, title));
         }},
        {"not UTF-8", [&] { return withPart(ansi, textPart(1, "\xD0\x94\xFF\xFE")); }},
        {"an overlong form", [&] { return withPart(ansi, textPart(1, "\xC0\xBF\xD0\x94")); }},
        {"a surrogate", [&] { return withPart(ansi, textPart(1, "\xED\xA0\x80\xD0\x94")); }},
        {"more than 127 units",
         [&] {
             const std::string many = std::string(127, 'x') + "\u0416";
             TSavedWindow shortAnsi = ansi;
             shortAnsi.Caption = "?";
             shortAnsi.Module = "m";
             shortAnsi.ClassName = "c";
             return withPart(shortAnsi, textPart(1, many));
         }},
        {"a wrong CRC", [&] { return withPart(ansi, textPart(1, title), 1); }},
        {"a wrong mark",
         [&] {
             std::vector<uint8_t> part = textPart(1, title);
             part[1] = 0xB8;
             return withPart(ansi, part);
         }},
        {"reserved kind bits", [&] { return withPart(ansi, textPart(0x11, title)); }},
        {"ASCII that disagrees with the ANSI field",
         [&] { return withPart(ansi, textPart(1, "Notepad")); }},
        {"the ANSI text itself, which is not ASCII",
         [&] {
             return withPart(ansi, {'W', 0xB7, 3});
         }},
        {"the ANSI text itself, which holds a zero byte",
         [&] {
             TSavedWindow zero = ansi;
             zero.Caption = std::string("Note\0pad", 8);
             return withPart(zero, {'W', 0xB7, 3});
         }},
        {"a digest of an empty caption",
         [&] {
             TSavedWindow empty = ansi;
             empty.Caption.clear();
             return withPart(empty, {'W', 0xB7, 2, 1, 2, 3, 4, 5, 6, 7, 8});
         }},
        {"a module part past the run",
         [&] {
             std::vector<uint8_t> part = textPart(1 | (1 << 2), title);
             part.push_back(250);
             return withPart(ansi, part);
         }},
        {"the caption changed by a program unaware of the part",
         [&] {
             SavedWindowRecord record = encode_saved_window(rule);
             record[9] = 'X'; // a program that knows only the format overwrote the text
             return record;
         }},
        {"a flag changed by a program unaware of the part",
         [&] {
             SavedWindowRecord record = encode_saved_window(rule);
             record[421] ^= 1;
             return record;
         }},
    };
    for (const Case& c : cases) {
        const SavedWindowRecord record = c.record();
        const TSavedWindow loaded = decode_saved_window(record);
        EXPECT_FALSE(loaded.CaptionWide.known()) << c.what;
        EXPECT_FALSE(loaded.ModuleWide.known()) << c.what;
        EXPECT_EQ(loaded, decode_saved_window(asFormatReads(record))) << c.what;
    }
    // The same part, sound, is taken: the cases above fail for their damage alone.
    EXPECT_EQ(decode_saved_window(withPart(ansi, textPart(1, title))).CaptionWide,
              WideText::of(title));
}

// A program that rewrites the file from the format alone keeps the ANSI rule:
// an older Veilon writes zeros behind the texts, and the wide part is gone.
TEST(WideText, AnOlderBuildRewritingTheFileLeavesTheAnsiRules) {
    const SavedWindowRecord now = encode_saved_window(wideRule());
    const SavedWindowRecord rewritten = asFormatReads(now);
    EXPECT_EQ(decode_saved_window(rewritten), ansiOnly(wideRule()));
    // A program that copies records whole (the original) keeps it.
    EXPECT_EQ(decode_saved_window(now), wideRule());
}

TEST(WideText, AKnownTextFitsOnlyItselfAndAnUnknownOneFitsAny) {
    EXPECT_TRUE(WideText{}.fits("anything"));
    EXPECT_TRUE(WideText::of(kTitle).fits(kTitle));
    EXPECT_FALSE(WideText::of(kTitle).fits("\u0417\u0430\u043c\u0435\u0442\u043a\u0438\u0438 "
                                           "\u2014 \u0411\u043b\u043e\u043a\u043d\u043e\u0442"));
    EXPECT_FALSE(WideText::of("Notepad").fits("notepad")) << "case counts";
}

} // namespace
} // namespace veilon::rules
