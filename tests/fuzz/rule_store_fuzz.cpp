// Feeds arbitrary bytes to the rule store's decoder as if they were the
// content of savewnds.dat, and checks what the program relies on afterwards;
// also reads the first record with a sealed wide part behind its texts, and
// with a sealed match part in its filler.

#include "rules/rule_store.h"
#include "rules/wide_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool same_rules(const veilon::rules::RuleTable& a, const veilon::rules::RuleTable& b) {
    return a.SavedCount == b.SavedCount &&
           std::equal(a.SavedWindows.begin(), a.SavedWindows.begin() + a.SavedCount,
                      b.SavedWindows.begin());
}

// The bytes behind the three texts, where a record keeps its wide part,
// from the format's offsets alone.
std::vector<std::size_t> spare_bytes(const veilon::rules::SavedWindowRecord& record) {
    std::vector<std::size_t> at;
    for (std::size_t field : {std::size_t{8}, std::size_t{136}, std::size_t{264}})
        for (std::size_t i = field + 1 + std::min<std::size_t>(record[field], 127); i < field + 128;
             ++i)
            at.push_back(i);
    return at;
}

uint32_t crc32(const uint8_t* bytes, std::size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// What the program relies on of a rule read from any record: its wide texts
// are sound, and the record read by the format alone (zeros behind the texts)
// is the same ANSI rule.
void check_wide_parts(const veilon::rules::SavedWindowRecord& record,
                      const veilon::rules::TSavedWindow& rule) {
    using veilon::rules::WideText;
    for (const WideText* wide : {&rule.CaptionWide, &rule.ModuleWide})
        if (wide->kind == WideText::Kind::Text)
            require(veilon::rules::valid_utf8(wide->text) &&
                        veilon::rules::utf16_units(wide->text) <= veilon::rules::MaxWideTextUnits,
                    "a wide text is well-formed and at most 127 units");
    if (rule.CaptionWide.known() && rule.Caption.empty())
        require(rule.CaptionWide == WideText::of(""), "an empty title reads empty wide too");
    veilon::rules::SavedWindowRecord plain = record;
    for (std::size_t i : spare_bytes(record))
        plain[i] = 0;
    veilon::rules::TSavedWindow ansi = rule;
    ansi.CaptionWide = {};
    ansi.ModuleWide = {};
    require(veilon::rules::decode_saved_window(plain) == ansi,
            "the format alone reads the same ANSI rule");
    require(veilon::rules::decode_saved_window(veilon::rules::encode_saved_window(rule)) == rule,
            "a rule with wide texts encodes to itself");
}

// The first record of the input with a sound CRC behind the first k bytes of
// its wide part, k chosen by the input's last byte: the fuzzer cannot forge a
// CRC, so the checks behind it (lengths, UTF-8, agreement with the ANSI text)
// are reached so.
void fuzz_sealed_wide_parts(const uint8_t* data, std::size_t size) {
    using veilon::rules::SavedWindowRecordSize;
    if (size < SavedWindowRecordSize) return;
    veilon::rules::SavedWindowRecord record;
    std::memcpy(record.data(), data, SavedWindowRecordSize);
    const std::vector<std::size_t> spare = spare_bytes(record);
    if (spare.size() < 7) return;
    veilon::rules::SavedWindowRecord plain = record;
    for (std::size_t i : spare)
        plain[i] = 0;
    const uint32_t base = crc32(plain.data(), plain.size());
    std::vector<uint8_t> run(spare.size());
    for (std::size_t i = 0; i < spare.size(); ++i)
        run[i] = record[spare[i]];
    run[0] = 'W';
    run[1] = 0xB7;
    {
        const std::size_t k = 3 + data[size - 1] % (run.size() - 6);
        const uint32_t crc = crc32(run.data(), k, base);
        veilon::rules::SavedWindowRecord sealed = record;
        for (std::size_t i = 0; i < k; ++i)
            sealed[spare[i]] = run[i];
        for (std::size_t i = 0; i < 4; ++i)
            sealed[spare[k + i]] = static_cast<uint8_t>(crc >> (8 * i));
        check_wide_parts(sealed, veilon::rules::decode_saved_window(sealed));
    }
}

// The first record of the input with its match part sealed as this build
// seals it (the fuzzer cannot forge the check byte), naming the match the
// input's second-to-last byte gives: a match this build knows reads back as
// itself, any other as an exact caption; the rest of the record is the same.
void fuzz_sealed_match_part(const uint8_t* data, std::size_t size) {
    using veilon::rules::CaptionMatch;
    using veilon::rules::SavedWindowRecordSize;
    if (size < SavedWindowRecordSize + 2) return;
    veilon::rules::SavedWindowRecord record;
    std::memcpy(record.data(), data, SavedWindowRecordSize);
    const uint8_t kind = data[size - 2];
    record[429] = kind;
    record[430] = static_cast<uint8_t>(0xC3 ^ kind);
    record[431] = 0;
    veilon::rules::SavedWindowRecord plain = record;
    for (std::size_t i : spare_bytes(record))
        plain[i] = 0;
    record[431] = static_cast<uint8_t>(crc32(plain.data(), plain.size()));
    const veilon::rules::TSavedWindow rule = veilon::rules::decode_saved_window(record);
    const bool known = kind >= 1 && kind < veilon::rules::CaptionMatchCount;
    require(rule.Match == (known ? static_cast<CaptionMatch>(kind) : CaptionMatch::Is),
            "a sealed match reads as itself where known, else as Is");
    veilon::rules::TSavedWindow unsealed = veilon::rules::decode_saved_window(
        std::span<const uint8_t, SavedWindowRecordSize>(data, SavedWindowRecordSize));
    veilon::rules::TSavedWindow without = rule;
    without.Match = unsealed.Match;
    without.CaptionWide = unsealed.CaptionWide; // the wide part's CRC covers the filler
    without.ModuleWide = unsealed.ModuleWide;
    require(without == unsealed, "the match part changes nothing else");
    require(veilon::rules::decode_saved_window(veilon::rules::encode_saved_window(rule)) == rule,
            "a rule with a match encodes to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using veilon::rules::SavedWindowRecordSize;
    static veilon::rules::RuleTable table; // 101 slots: too big to build on every run
    const veilon::rules::DecodeOutcome outcome = table.decode({data, size});

    const std::size_t whole = size / SavedWindowRecordSize;
    const std::size_t loaded = std::min<std::size_t>(whole, veilon::rules::MaxSavedWindows);
    require(table.SavedCount >= 0 && table.SavedCount <= veilon::rules::MaxSavedWindows,
            "SavedCount within the table");
    require(static_cast<std::size_t>(table.SavedCount) == loaded, "every whole record loaded");
    require(table.full() == (loaded == veilon::rules::MaxSavedWindows),
            "full() matches SavedCount");
    require((outcome == veilon::rules::DecodeOutcome::TooManyRecords) == (whole > loaded),
            "overflow reported exactly when records are held back");
    require((outcome == veilon::rules::DecodeOutcome::EndsInsideRecord) ==
                (whole <= loaded && (size == 0 || size % SavedWindowRecordSize != 0)),
            "a partial record reported when nothing overrides it");

    const std::vector<uint8_t>& held = table.held_back();
    const std::size_t table_bytes = loaded * SavedWindowRecordSize;
    require(held.size() == (whole - loaded) * SavedWindowRecordSize, "held back whole records");
    require(held.empty() || std::memcmp(held.data(), data + table_bytes, held.size()) == 0,
            "held-back records kept byte for byte");

    for (int i = 0; i < table.SavedCount; ++i) {
        const veilon::rules::TSavedWindow& rule = table.SavedWindows[i];
        require(rule.Caption.size() <= veilon::rules::MaxShortStringLength &&
                    rule.ClassName.size() <= veilon::rules::MaxShortStringLength &&
                    rule.Module.size() <= veilon::rules::MaxShortStringLength,
                "texts at most 127 bytes");
        veilon::rules::SavedWindowRecord original;
        std::memcpy(original.data(), data + i * SavedWindowRecordSize, SavedWindowRecordSize);
        check_wide_parts(original, rule);
        const veilon::rules::SavedWindowRecord record = veilon::rules::encode_saved_window(rule);
        require(static_cast<uint8_t>(rule.Match) < veilon::rules::CaptionMatchCount,
                "a match this build knows");
        require(veilon::rules::decode_saved_window(record) == rule,
                "a decoded rule encodes to itself");
        // The integers carry no hidden state: they come back at the same place.
        require(std::memcmp(record.data(), data + i * SavedWindowRecordSize, 8) == 0 &&
                    std::memcmp(record.data() + 392, data + i * SavedWindowRecordSize + 392, 28) ==
                        0,
                "integers written back unchanged");
    }

    // What a save would write decodes to the same table and the same held-back records.
    const std::vector<uint8_t> saved = table.encode();
    require(saved.size() == whole * SavedWindowRecordSize, "a save writes whole records only");
    static veilon::rules::RuleTable again;
    const veilon::rules::DecodeOutcome again_outcome = again.decode(saved);
    require(same_rules(table, again), "saved rules load back unchanged");
    require(again.held_back() == held, "held-back records survive a save");
    require(again_outcome == (held.empty()
                                  ? (saved.empty() ? veilon::rules::DecodeOutcome::EndsInsideRecord
                                                   : veilon::rules::DecodeOutcome::Complete)
                                  : veilon::rules::DecodeOutcome::TooManyRecords),
            "a saved file reads back without a partial record");
    fuzz_sealed_wide_parts(data, size);
    fuzz_sealed_match_part(data, size);
    return 0;
}
