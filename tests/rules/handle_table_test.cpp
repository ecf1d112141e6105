// The handle-keyed hash table: removal by a predicate asks about every entry
// exactly once and keeps every probe chain whole, also where chains wrap
// round the end of the slot array.
#include "rules/handle_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace veilon::rules {
namespace {

TEST(HandleTable, EraseIfAsksOnceForEachEntryAndKeepsTheRestFindable) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        HandleTable<int> table;
        std::set<winapi::WindowHandle> keys;
        // Few distinct high bits make long chains, often wrapping round the end.
        int count = 1 + static_cast<int>(rng() % 11);
        while (static_cast<int>(keys.size()) < count)
            keys.insert(0x10000u + 4u * (rng() % 64));
        for (winapi::WindowHandle k : keys)
            table.put(k, static_cast<int>(k));
        std::map<winapi::WindowHandle, int> asked;
        std::set<winapi::WindowHandle> doomed;
        for (winapi::WindowHandle k : keys)
            if (rng() % 2) doomed.insert(k);
        table.eraseIf([&](winapi::WindowHandle k, int v) {
            EXPECT_EQ(v, static_cast<int>(k));
            ++asked[k];
            return doomed.count(k) != 0;
        });
        for (winapi::WindowHandle k : keys) {
            EXPECT_EQ(asked[k], 1) << "key " << k << " in round " << round;
            EXPECT_EQ(table.find(k) != nullptr, doomed.count(k) == 0) << "key " << k;
        }
        EXPECT_EQ(table.size(), keys.size() - doomed.size());
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
} // namespace veilon::rules
