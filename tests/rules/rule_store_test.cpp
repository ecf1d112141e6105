/*
 * Checks that a rule table survives the way to disk and back, and that a failure costs neither the
 * old file nor the rules in memory. Numbered sample rules are encoded into the expected bytes and
 * compared with a real file in a temporary directory, while FaultyFiles stands in for the file
 * layer where a step has to fail. The file is a plain run of 432-byte records, of which the table
 * takes 101; further ones are held back and written again after the table's own. Errors arrive as
 * StoreError and are compared by their text.
 */
#include "rules/rule_store.h"
#include "faulty_files.h"
#include "rule_samples.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using veilon::rules::RuleTable;
using veilon::rules::StoreError;
using veilon::rules::TSavedWindow;
using veilon::rules_test::FaultyFiles;
using veilon::rules_test::sample_rule;
using veilon::winapi::FileFault;
using veilon::winapi::FileStatus;

namespace {

using Bytes = std::vector<uint8_t>;

// The encoded sample rules first..first+count-1, one after the other.
Bytes records(int first, int count) {
    Bytes bytes;
    for (int i = first; i < first + count; ++i) {
        const auto record = veilon::rules::encode_saved_window(sample_rule(i));
        // Nothing separates the records, so the one at index k starts at byte 432 * k.
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// The left operand is taken by value and grown, so the caller's bytes stay as they are.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An empty result means that nothing was thrown. Exceptions of other types pass through and fail
// the test.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const StoreError& e) {
        return e.what();
    }
    return "";
}

// The assertion on the count leaves this helper before the loop can compare slots that were not
// filled, but the calling test goes on.
void expect_rules(const RuleTable& table, int first, int count) {
    ASSERT_EQ(count, table.SavedCount);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(sample_rule(first + i), table.SavedWindows[i]) << "slot " << i;
}

// Slots from count onwards keep their old contents; SavedCount alone says which ones are in use.
// The count must not exceed the table's 101 slots.
void fill(RuleTable& table, int first, int count) {
    for (int i = 0; i < count; ++i)
        table.SavedWindows[i] = sample_rule(first + i);
    table.SavedCount = count;
}

class RuleStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veilon-rules-XXXXXX").string();
        // mkdtemp writes the generated name over the X's in place, so it needs the string's own
        // buffer. The slash added afterwards is required because file names are appended to dir
        // directly.
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        dir = pattern + "/";
    }

    // Write permission is given back first, since a test may have taken it away and the entries
    // could not be removed without it.
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }

    std::string path() const { return dir + "savewnds.dat"; }

    // Writes around the store, so a test can set up contents that a save would not produce, such
    // as a record cut short.
    void write_file(const Bytes& bytes) const {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    // A missing file gives nullopt and an empty one an empty vector, which lets the tests tell the
    // two apart.
    std::optional<Bytes> file() const {
        std::ifstream in(path(), std::ios::binary);
        if (!in) return std::nullopt;
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Comparing the whole listing reveals a leftover temporary file without having to know its
    // name.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir;
};

TEST_F(RuleStore, SavedRulesLoadBackFieldForField) {
    RuleTable saved;
    fill(saved, 1, 2); // rule 1 has a 127-byte caption; both have negative ints
    saved.save(dir);

    const Bytes bytes = *file();
    // Two records of 432 bytes make 864, with no header or trailer.
    ASSERT_EQ(2u * 432, bytes.size());
    EXPECT_EQ(records(1, 2), bytes);
    // Spot checks of the second record against the format, not the encoder.
    const uint8_t ex_style[] = {0x8A, 0x00, 0x00, 0x80};
    // Rule 2 has the style 0x80000088 + 2 = 0x8000008A, stored lowest byte first at the start of
    // its record.
    EXPECT_TRUE(std::equal(ex_style, ex_style + 4, bytes.begin() + 432));
    // The caption's length is in byte 8, ahead of its text: "Untitled - Notepad 2" gives 20.
    EXPECT_EQ(sample_rule(2).Caption.size(), bytes[432 + 8]);
    EXPECT_EQ(1, bytes[432 + 426]) << "ByClass";

    RuleTable loaded;
    loaded.load(dir);
    expect_rules(loaded, 1, 2);

    loaded.save(dir);
    EXPECT_EQ(bytes, *file()) << "saving what was loaded rewrites the same bytes";
}

TEST_F(RuleStore, LoadTakesTheWholeRecordsAndReportsTheRest) {
    const Bytes record = records(99, 1);
    const Bytes partial(record.begin(), record.begin() + 100);
    struct Case {
        const char* name;
        std::optional<Bytes> content;
        int expected_count;
        std::string expected_error;
    };
    // A missing file simply means no rules, but an empty one is an error, as saving no rules
    // removes the file instead of emptying it. With 103 records and a partial one, the message
    // about too many rules takes precedence over the one about the cut end.
    const Case cases[] = {
        {"no file", std::nullopt, 0, ""},
        {"three records", records(0, 3), 3, ""},
        {"two records and 100 bytes", records(0, 2) + partial, 2, "Read beyond end of file"},
        {"empty file", Bytes{}, 0, "Read beyond end of file"},
        {"a full table", records(0, 101), 101, ""},
        {"a full table and 100 bytes", records(0, 101) + partial, 101, "Read beyond end of file"},
        {"103 records", records(0, 103), 101,
         "savewnds.dat holds 103 rules; only the first 101 are used"},
        {"103 records and 100 bytes", records(0, 103) + partial, 101,
         "savewnds.dat holds 103 rules; only the first 101 are used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so the file of the previous case has to go before the one
        // without a file can run.
        fs::remove(path());
        if (c.content) write_file(*c.content);

        RuleTable table;
        fill(table, 500, 7); // left over from before; load must start afresh
        EXPECT_EQ(c.expected_error, error_of([&] { table.load(dir); }));
        expect_rules(table, 0, c.expected_count);
        EXPECT_EQ(c.content, file()) << "loading never changes the file";
    }
}

TEST_F(RuleStore, ReadBreakingOffKeepsTheRecordsReadWhole) {
    write_file(records(0, 3));
    FaultyFiles files;
    // Of the 1296 bytes, 874 can be read: two whole records and 10 bytes of the third, which must
    // not become a rule.
    files.read_limit = 2 * 432 + 10;
    files.read_fault = {FileFault::Other, EIO};

    RuleTable table;
    EXPECT_EQ("I/O error " + std::to_string(EIO), error_of([&] { table.load(dir, files); }));
    expect_rules(table, 0, 2);
}

TEST_F(RuleStore, SavingNoRulesRemovesTheFile) {
    write_file(records(0, 2));
    RuleTable table;
    table.save(dir);
    EXPECT_FALSE(file());

    EXPECT_EQ("", error_of([&] { table.save(dir); })) << "nothing to remove is no error";
    // Filled beforehand, so that a count of 0 proves that load cleared the table although it found
    // no file.
    fill(table, 0, 3);
    EXPECT_EQ("", error_of([&] { table.load(dir); }));
    EXPECT_EQ(0, table.SavedCount);
}

TEST_F(RuleStore, AFailedRemovalIsReportedAndTheFileStays) {
    // Reported as a failed save would be: otherwise the deleted rules would
    // silently come back at the next start.
    struct Case {
        const char* name;
        FileStatus fault;
        // Null marks the case whose text contains the errno value and is put together in the loop.
        const char* expected_error;
    };
    const Case cases[] = {
        {"access denied", {FileFault::AccessDenied, EACCES}, "File access denied"},
        {"another error", {FileFault::Other, EBUSY}, nullptr},
        {"already gone", {FileFault::NotFound, ENOENT}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = records(0, 2);
        write_file(before);
        FaultyFiles files;
        files.remove_fault = c.fault;
        RuleTable table;
        const std::string error = error_of([&] { table.save(dir, files); });
        if (c.expected_error)
            EXPECT_EQ(c.expected_error, error);
        else
            EXPECT_EQ("I/O error " + std::to_string(EBUSY), error);
        // This holds for "already gone" too: the fault replaces the real removal, so the file
        // stays although the save reports success.
        EXPECT_EQ(before, file());
    }
}

TEST_F(RuleStore, FailedSaveLeavesThePreviousFileWhole) {
    struct Case {
        const char* name;
        std::function<void(FaultyFiles&)> arrange;
        std::string expected_error;
    };
    const Case cases[] = {
        {"no right to create",
         [](FaultyFiles& f) {
             f.create_fault = FileStatus{FileFault::AccessDenied, EACCES};
         },
         "File access denied"},
        {"no file handle left",
         [](FaultyFiles& f) {
             f.create_fault = FileStatus{FileFault::TooManyOpenFiles, EMFILE};
         },
         "Too many open files"},
        {"disk fills part-way",
         [](FaultyFiles& f) {
             // Four records need 1728 bytes, so the write stops inside the third. The next case
             // stops at the same place without a fault, and the short count alone must be taken as
             // a full disk.
             f.write_limit = 1000;
             f.write_fault = {FileFault::DiskFull, ENOSPC};
         },
         "Disk full"},
        {"fewer bytes written than asked", [](FaultyFiles& f) { f.write_limit = 1000; },
         "Disk full"},
        {"flush fails",
         [](FaultyFiles& f) {
             f.sync_fault = FileStatus{FileFault::Other, EIO};
         },
         "I/O error " + std::to_string(EIO)},
        {"replacing is refused",
         [](FaultyFiles& f) {
             f.replace_fault = FileStatus{FileFault::AccessDenied, EPERM};
         },
         "File access denied"},
        {"new file vanished before replacing",
         [](FaultyFiles& f) {
             // When replacing, a file that is not found is an error, because the new contents are
             // lost; when removing, it counts as done.
             f.replace_fault = FileStatus{FileFault::NotFound, ENOENT};
         },
         "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the good save at the end of the previous one left
        // rules 10 to 13 in the file.
        write_file(records(0, 3));
        FaultyFiles files;
        c.arrange(files);

        RuleTable table;
        fill(table, 10, 4);
        EXPECT_EQ(c.expected_error, error_of([&] { table.save(dir, files); }));
        EXPECT_EQ(records(0, 3), file());
        EXPECT_EQ(std::set<std::string>{"savewnds.dat"}, entries()) << "no temporary file left";
        expect_rules(table, 10, 4);

        table.save(dir); // the next good save writes the whole table
        EXPECT_EQ(records(10, 4), file());
    }
}

TEST_F(RuleStore, UnwritableDirectoryFailsCleanly) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root; the fault-injected "
                        "\"no right to create\" case covers this path";
    write_file(records(0, 3));
    // Mode 0555 still allows listing and reading, but neither creating nor removing entries, so
    // both ways of saving fail: writing rules and, with a count of 0, deleting the file.
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0555));

    RuleTable table;
    fill(table, 10, 4);
    EXPECT_EQ("File access denied", error_of([&] { table.save(dir); }));
    table.SavedCount = 0;
    EXPECT_EQ("File access denied", error_of([&] { table.save(dir); }));
    EXPECT_EQ(records(0, 3), file());
    EXPECT_EQ(std::set<std::string>{"savewnds.dat"}, entries());
}

TEST_F(RuleStore, DirectoryInPlaceOfTheFileIsAccessDenied) {
    ASSERT_TRUE(fs::create_directory(path()));
    RuleTable table;
    EXPECT_EQ("File access denied", error_of([&] { table.load(dir); }));
    EXPECT_EQ(0, table.SavedCount);

    fill(table, 0, 2);
    EXPECT_EQ("File access denied", error_of([&] { table.save(dir); }));
    EXPECT_EQ(std::set<std::string>{"savewnds.dat"}, entries()) << "no temporary file left";

    table.SavedCount = 0;
    EXPECT_EQ("File access denied", error_of([&] { table.save(dir); }));
    // The directory is empty, so a removal that also accepts directories would have deleted it.
    EXPECT_TRUE(fs::is_directory(path()));
}

TEST_F(RuleStore, MissingDirectory) {
    const std::string missing = dir + "gone/";
    RuleTable table;
    EXPECT_EQ("", error_of([&] { table.load(missing); })) << "no file there, so no rules";
    EXPECT_EQ(0, table.SavedCount);

    EXPECT_EQ("", error_of([&] { table.save(missing); })) << "nothing to remove";
    fill(table, 0, 1);
    // With a rule to write the missing folder does matter, unlike in the load and the empty save
    // above.
    EXPECT_EQ("Invalid filename", error_of([&] { table.save(missing); }));
}

TEST_F(RuleStore, HeldBackRecordsSurviveEverySave) {
    write_file(records(0, 103));
    RuleTable table;
    // The message about too many rules is expected here and dropped; the table is filled all the
    // same, with rules 0 to 100, while 101 and 102 are held back.
    error_of([&] { table.load(dir); });
    EXPECT_TRUE(table.full());

    table.save(dir);
    EXPECT_EQ(records(0, 103), file()) << "an unchanged table writes the file back as it was";

    // Deleting the first two rules frees slots; a new rule takes the next one
    // and is written before the held-back records.
    std::move(table.SavedWindows.begin() + 2, table.SavedWindows.end(), table.SavedWindows.begin());
    // Rules 2 to 100 now fill slots 0 to 98. The two slots behind them hold leftovers until the
    // new rule overwrites slot 99.
    table.SavedCount = 99;
    EXPECT_FALSE(table.full());
    table.SavedWindows[99] = sample_rule(500);
    table.SavedCount = 100;
    table.save(dir);
    // That makes 99 + 1 + 2 = 102 records, one more than the table takes, so the next load holds
    // back rule 102 alone.
    EXPECT_EQ(records(2, 99) + records(500, 1) + records(101, 2), file());

    // Read again, the first held-back record moves into the table.
    RuleTable reloaded;
    EXPECT_EQ("savewnds.dat holds 102 rules; only the first 101 are used",
              error_of([&] { reloaded.load(dir); }));
    ASSERT_EQ(101, reloaded.SavedCount);
    EXPECT_EQ(sample_rule(500), reloaded.SavedWindows[99]);
    EXPECT_EQ(sample_rule(101), reloaded.SavedWindows[100]);

    // With every rule of the table deleted, the held-back records are still kept.
    reloaded.SavedCount = 0;
    reloaded.save(dir);
    // A count of 0 removes the file only if nothing is held back; here one record remains to be
    // written.
    EXPECT_EQ(records(102, 1), file());
    RuleTable last;
    EXPECT_EQ("", error_of([&] { last.load(dir); }));
    expect_rules(last, 102, 1);
}

TEST(ExecutableDirectory, NamesTheFolderOfTheRunningProgram) {
    const std::string dir = veilon::winapi::executable_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('/', dir.back());
    // Relies on the test program being named rules_tests, so renaming it means changing this line
    // as well.
    EXPECT_TRUE(fs::is_regular_file(dir + "rules_tests"));
}

} // namespace
