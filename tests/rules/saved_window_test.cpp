/*
 * Pins the byte layout of a saved window rule and the trip from rule to record and back. Encoder
 * output is read through small helpers that know only literal offsets, so a mistake made alike in
 * encoding and decoding, which a round trip would hide, still shows. Later tests build records by
 * hand to fix what the decoder tolerates: leftover bytes behind a text, odd flag values and length
 * bytes above 127. Each test makes its own records, so their order does not matter.
 */
#include "rules/saved_window.h"
#include "rule_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using veilon::rules::decode_saved_window;
using veilon::rules::encode_saved_window;
using veilon::rules::SavedWindowRecord;
using veilon::rules::TSavedWindow;
using veilon::rules_test::long_text;
using veilon::rules_test::sample_rule;

namespace {

// Read back independently of the encoder, from the offsets of the file format.
int32_t int_at(const SavedWindowRecord& record, std::size_t offset) {
    uint32_t bits = 0;
    // Lowest byte first: 00 83 FF FF gives 0xFFFF8300, which is -32000. Each byte is widened to
    // unsigned before the shift, since a promoted int shifted by 24 could reach its sign bit.
    for (std::size_t i = 0; i < 4; ++i)
        bits |= uint32_t{record[offset + i]} << (8 * i);
    return static_cast<int32_t>(bits);
}

// The length byte is used as it stands, without a cap at 127, so this suits only records whose
// lengths stay within the field.
std::string text_at(const SavedWindowRecord& record, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(&record[offset + 1]), record[offset]);
}

// The range is half open: `to` is the first byte not checked.
bool zeros(const SavedWindowRecord& record, std::size_t from, std::size_t to) {
    return std::all_of(record.begin() + from, record.begin() + to,
                       [](uint8_t b) { return b == 0; });
}

TEST(SavedWindowRecord, PutsEveryValueAtItsOffsetLittleEndian) {
    TSavedWindow rule;
    rule.ExStyle = static_cast<int32_t>(0x80000188u);
    rule.Style = 0x16CF0000;
    // Fills the caption to its last byte: 8 + 1 + 127 = 136, where the class name's length byte
    // stands.
    rule.Caption = long_text('a');
    rule.ClassName = "Notepad";
    rule.Module = "C:\\WINDOWS\\notepad.exe";
    rule.Bounds = {-32000, -1, 1919, 1080};
    rule.Alpha = 200;
    rule.KeyColor = 0x00FF8040;
    rule.LayeredFlags = 2;

    const SavedWindowRecord record = encode_saved_window(rule);

    const uint8_t ex_style[] = {0x88, 0x01, 0x00, 0x80};
    EXPECT_EQ(0, std::memcmp(&record[0], ex_style, 4));
    const uint8_t style[] = {0x00, 0x00, 0xCF, 0x16};
    EXPECT_EQ(0, std::memcmp(&record[4], style, 4));

    EXPECT_EQ(127, record[8]);
    EXPECT_EQ(long_text('a'), text_at(record, 8));
    EXPECT_EQ("Notepad", text_at(record, 136));
    EXPECT_TRUE(zeros(record, 136 + 1 + 7, 264)) << "bytes behind a text are zeros";
    EXPECT_EQ("C:\\WINDOWS\\notepad.exe", text_at(record, 264));
    EXPECT_TRUE(zeros(record, 264 + 1 + 22, 392));

    EXPECT_EQ(-32000, int_at(record, 392));
    EXPECT_EQ(-1, int_at(record, 396));
    EXPECT_EQ(1919, int_at(record, 400));
    EXPECT_EQ(1080, int_at(record, 404));
    EXPECT_EQ(200, int_at(record, 408));
    EXPECT_EQ(0x00FF8040, int_at(record, 412));
    EXPECT_EQ(2, int_at(record, 416));
    EXPECT_TRUE(zeros(record, 420, 432)) << "all flags clear and the filler zero";
}

TEST(SavedWindowRecord, EachFlagHasItsOwnByte) {
    struct Case {
        bool TSavedWindow::*flag;
        std::size_t offset;
    };
    const Case cases[] = {
        {&TSavedWindow::Invisible, 420},      {&TSavedWindow::StayOnTop, 421},
        {&TSavedWindow::Layered, 422},        {&TSavedWindow::Disabled, 423},
        {&TSavedWindow::ByPosition, 424},     {&TSavedWindow::ByCaption, 425},
        {&TSavedWindow::ByClass, 426},        {&TSavedWindow::ByModule, 427},
        {&TSavedWindow::SaveVisibility, 428},
    };
    // All twelve bytes are compared for each flag, so one that lands on a neighbour or spills into
    // the filler fails. Disabled, for example, must give 1 at 423 and 0 elsewhere from 420 to 431.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TSavedWindow rule;
        rule.*c.flag = true;
        const SavedWindowRecord record = encode_saved_window(rule);
        for (std::size_t offset = 420; offset < 432; ++offset)
            EXPECT_EQ(offset == c.offset ? 1 : 0, record[offset]) << "byte " << offset;
        // Catches a decoder that reads two flags swapped, which the byte checks cannot see.
        EXPECT_EQ(rule, decode_saved_window(record));
    }
}

TEST(SavedWindowRecord, DecodesWhatItEncodes) {
    TSavedWindow empty_caption = sample_rule(2);
    empty_caption.Caption.clear();
    for (const TSavedWindow& rule : {sample_rule(1), sample_rule(2), empty_caption, TSavedWindow{}})
        EXPECT_EQ(rule, decode_saved_window(encode_saved_window(rule)));
}

TEST(SavedWindowRecord, IgnoresBytesBehindTextAndFiller) {
    SavedWindowRecord record{};
    // Whatever is not set below stays garbage. The fill must not start with the mark of a wide
    // part ('W', 0xB7), or the bytes behind the texts would carry meaning.
    std::fill(record.begin(), record.end(), 0xEE);
    record[8] = 3;
    std::memcpy(&record[9], "abc", 3);
    record[136] = 0;
    // The single text byte, at 265, is still 0xEE from the fill, hence the module expected below.
    record[264] = 1;
    record[420] = 2; // a flag byte other than 0 or 1 still means true
    record[421] = 0;

    const TSavedWindow rule = decode_saved_window(record);
    EXPECT_EQ("abc", rule.Caption);
    EXPECT_EQ("", rule.ClassName);
    EXPECT_EQ("\xEE", rule.Module);
    EXPECT_TRUE(rule.Invisible);
    EXPECT_FALSE(rule.StayOnTop);

    // Written again, the record is clean: zeros behind the texts and in the filler.
    const SavedWindowRecord clean = encode_saved_window(rule);
    EXPECT_TRUE(zeros(clean, 8 + 1 + 3, 136));
    EXPECT_TRUE(zeros(clean, 136 + 1, 264));
    // The 2 read as true comes back as 1.
    EXPECT_EQ(1, clean[420]);
    EXPECT_TRUE(zeros(clean, 429, 432));
}

TEST(SavedWindowRecord, LengthByteAbove127ReadsOnlyThe127TextBytes) {
    // The smallest and largest values above the limit, and one between.
    for (const int length : {128, 200, 255}) {
        SCOPED_TRACE(length);
        SavedWindowRecord record{};
        for (const std::size_t offset : {8u, 136u, 264u}) {
            record[offset] = static_cast<uint8_t>(length);
            std::fill_n(&record[offset + 1], 127, 'x');
        }
        // The byte after each text is the next field's first byte; it must not leak in.
        record[392] = 'L';

        const TSavedWindow rule = decode_saved_window(record);
        EXPECT_EQ(std::string(127, 'x'), rule.Caption);
        EXPECT_EQ(std::string(127, 'x'), rule.ClassName);
        EXPECT_EQ(std::string(127, 'x'), rule.Module);
        // The other three bytes of the field are zero, so Left is exactly the value of 'L', 76.
        EXPECT_EQ('L', rule.Bounds.Left);
    }
}

TEST(SavedWindowRecord, CutsTextsLongerThan127Bytes) {
    TSavedWindow rule;
    // 131 bytes; uncut, "TAIL" would fall on 264 to 267, over the module's length byte and text.
    rule.ClassName = long_text('A') + "TAIL";
    rule.Module = "m";
    const SavedWindowRecord record = encode_saved_window(rule);
    EXPECT_EQ(long_text('A'), text_at(record, 136));
    EXPECT_EQ("m", text_at(record, 264)) << "the cut text must not run into the next field";
}

} // namespace
