// Feeds arbitrary bytes to the rule store's decoder as if they were the
// content of savewnds.dat, and checks what the program relies on afterwards.

#include "rules/rule_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        const veilon::rules::SavedWindowRecord record = veilon::rules::encode_saved_window(rule);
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
    return 0;
}
