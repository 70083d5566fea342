/*
 * Checks the settings stores through their common interface, where a value is addressed by a
 * backslash-separated key and a name. A parameterised fixture runs the shared rules against both a
 * file-backed store in a temporary folder and the in-memory fake. The tests after it deal with
 * what a file brings along: permissions, damaged or oversized content, something other than a
 * regular file in its place, and several stores or processes over one folder. The last test covers
 * the failures that can be switched on in the fake.
 */
#include "platform/fake/memory_settings_store.hpp"
#include "platform/settings_store.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <memory>

namespace {

namespace fs = std::filesystem;
using platform::SettingsType;
using platform::SettingsValue;

// The value a read found; none for a missing value and for a failed read alike.
std::optional<SettingsValue> value_of(const platform::SettingsResult<SettingsValue>& got) {
    // The result has two levels: the outer one tells whether the read worked, the inner one
    // whether there was a value. Tests that must tell these apart call has_value() on the result
    // itself.
    return got.value_or(std::nullopt);
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "tovik-settings-XXXXXX").string();
        // mkdtemp fills in the X characters in place and returns the same buffer, which is copied
        // into `path` before `t` goes out of scope.
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// Both implementations obey the same rules.
class SettingsStoreContract : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "file") {
            // The subfolder does not exist yet; the store has to create it by the time of the
            // first successful write.
            store = platform::open_settings_at(dir.path / "store");
        } else {
            store = std::make_unique<platform::fake::MemorySettingsStore>();
        }
    }
    // Declared before `store`, so it is destroyed after it and the folder outlives the store that
    // works in it.
    TempDir dir;
    std::unique_ptr<platform::SettingsStore> store;
};

TEST_P(SettingsStoreContract, values_keep_their_type_and_keys_ignore_case) {
    // One value of each type, picked to show losses: %HOME% must come back unexpanded, the qword
    // does not fit in 32 bits, and the binary value holds both a zero byte and 255.
    const std::vector<SettingsValue> values{
        SettingsValue::text("pt-BR"),
        {SettingsType::expand_string, std::string("%HOME%")},
        {SettingsType::multi_string, std::vector<std::string>{"a", "b"}},
        SettingsValue::dword(7),
        SettingsValue::qword(0xffffffffffffull),
        {SettingsType::binary, std::vector<std::uint8_t>{0, 255, 3}},
    };
    // Everything is written before anything is read, so a write that disturbed an earlier value
    // would show.
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(store->set("Software\\Tovik", "v" + std::to_string(i), values[i]));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Written as Software\Tovik with v0 and read as software\TOVIK with V0: case is ignored in
        // the key and in the name of the value.
        auto got = store->get("software\\TOVIK", "V" + std::to_string(i));
        ASSERT_TRUE(got.has_value());
        // The line before proves that the read worked, this one that a value was found; the double
        // dereference below needs both.
        ASSERT_TRUE(*got) << i;
        EXPECT_EQ(**got, values[i]) << i;
    }
    EXPECT_FALSE(value_of(store->get("Software\\Tovik", "missing")));
    EXPECT_FALSE(value_of(store->get("Software\\Other", "v0")));
}

TEST_P(SettingsStoreContract, removing_a_key_removes_its_sub_keys_but_not_its_neighbours) {
    ASSERT_TRUE(store->set("Software\\Tovik", "a", SettingsValue::dword(1)));
    ASSERT_TRUE(store->set("Software\\Tovik\\Sub", "b", SettingsValue::dword(2)));
    // TovikOther begins with the same letters as Tovik, so a removal by plain text prefix would
    // wrongly take it too. A sub-key is marked by the backslash after the name.
    ASSERT_TRUE(store->set("Software\\TovikOther", "c", SettingsValue::dword(3)));
    EXPECT_TRUE(store->remove_key("Software\\Tovik"));
    EXPECT_FALSE(value_of(store->get("Software\\Tovik", "a")));
    EXPECT_FALSE(value_of(store->get("Software\\Tovik\\Sub", "b")));
    EXPECT_TRUE(value_of(store->get("Software\\TovikOther", "c")));
    // Removing a key that was never there counts as success.
    EXPECT_TRUE(store->remove_key("Software\\Never"));
    EXPECT_TRUE(store->remove_value("Software\\TovikOther", "c"));
    EXPECT_FALSE(value_of(store->get("Software\\TovikOther", "c")));
}

// Each contract test runs twice. SetUp compares the parameter with "file"; any other text selects
// the in-memory store.
INSTANTIATE_TEST_SUITE_P(Both, SettingsStoreContract, testing::Values("file", "memory"));

TEST(FileSettingsStore, is_private_and_survives_a_damaged_file) {
    TempDir dir;
    const fs::path folder = dir.path / "store";
    auto store = platform::open_settings_at(folder);
    ASSERT_TRUE(store->set("Software\\Tovik", "Language", SettingsValue::text("ja")));

    struct stat st {};
    ASSERT_EQ(stat((folder / "settings.json").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another store over the same folder sees the value: it lives in the file, not in memory.
    EXPECT_EQ(value_of(platform::open_settings_at(folder)->get("Software\\Tovik", "Language")),
              SettingsValue::text("ja"));

    // The temporary stream is closed at the end of the statement, so the damaged text is on disk
    // before the next read.
    std::ofstream(folder / "settings.json") << "{ not json";
    EXPECT_FALSE(value_of(store->get("Software\\Tovik", "Language")));
    // Damage must not block later writes: the store starts afresh and the new value can be read
    // back.
    EXPECT_TRUE(store->set("Software\\Tovik", "Language", SettingsValue::text("fr")));
    EXPECT_EQ(value_of(store->get("Software\\Tovik", "Language")), SettingsValue::text("fr"));
}

// Lists the files whose name starts with the given prefix; rfind with position 0 can match at the
// very start and nowhere else. What follows the prefix is left open.
std::vector<fs::path> kept_aside(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("settings.json.damaged-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST(FileSettingsStore, a_damaged_or_oversized_file_is_kept_aside_before_a_new_one_is_written) {
    // The last case is valid JSON followed by 2 << 20 = 2097152 spaces, so its size is the one
    // reason to refuse it.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"not json", "{ \"keys\": { \"software\\\\tovik\": { \"apps\": "},
        {"json of another shape", "[1, 2, 3]"},
        {"over the size cap", "{ \"keys\": {} }" + std::string(2 << 20, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the count of kept files below starts from zero.
        TempDir dir;
        const fs::path folder = dir.path / "store";
        auto store = platform::open_settings_at(folder);
        ASSERT_TRUE(store->set("Software\\Tovik", "Language", SettingsValue::text("ja")));
        std::ofstream(folder / "settings.json", std::ios::trunc) << c.content;
        EXPECT_FALSE(value_of(store->get("Software\\Tovik", "Language")));
        ASSERT_TRUE(store->set("Software\\Tovik", "Language", SettingsValue::text("fr")));
        const auto aside = kept_aside(folder);
        // The read and the write both meet the damaged file, yet together they must leave exactly
        // one copy.
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        // Compared byte for byte: the old content is preserved as it was, including the padding of
        // the oversized case.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
        EXPECT_EQ(value_of(store->get("Software\\Tovik", "Language")), SettingsValue::text("fr"));
    }
}

TEST(FileSettingsStore, a_fifo_or_folder_at_the_file_is_an_error_not_a_hang) {
    TempDir dir;
    const fs::path folder = dir.path / "store";
    fs::create_directories(folder);
    // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
    ASSERT_EQ(::mkfifo((folder / "settings.json").c_str(), 0600), 0);
    auto store = platform::open_settings_at(folder);
    // The outer level is checked, so this has to be a failed read and not just a missing value.
    EXPECT_FALSE(store->get("Software\\Tovik", "Language").has_value());
    EXPECT_FALSE(store->set("Software\\Tovik", "Language", SettingsValue::text("fr")));
    fs::remove(folder / "settings.json");
    fs::create_directory(folder / "settings.json");
    EXPECT_FALSE(store->get("Software\\Tovik", "Language").has_value());
}

TEST(FileSettingsStore, a_change_by_another_writer_is_seen_at_the_next_read) {
    TempDir dir;
    const fs::path folder = dir.path / "store";
    auto reader = platform::open_settings_at(folder);
    auto writer = platform::open_settings_at(folder);
    ASSERT_TRUE(writer->set("Software\\Tovik", "Language", SettingsValue::text("ja")));
    EXPECT_EQ(value_of(reader->get("Software\\Tovik", "Language")), SettingsValue::text("ja"));
    // A store that remembers what it has read would have the content in hand by now; the next
    // write must still get through to it.
    EXPECT_EQ(value_of(reader->get("Software\\Tovik", "Language")), SettingsValue::text("ja"));
    // "de" is as long as "ja", so the length of the value does not give the change away.
    ASSERT_TRUE(writer->set("Software\\Tovik", "Language", SettingsValue::text("de")));
    EXPECT_EQ(value_of(reader->get("Software\\Tovik", "Language")), SettingsValue::text("de"));
}

TEST(FileSettingsStore, concurrent_writers_in_two_processes_lose_nothing) {
    TempDir dir;
    const fs::path folder = dir.path / "store";
    // Each process opens a store of its own, so the two have nothing but the folder in common.
    auto write_many = [&](const char* who) {
        auto store = platform::open_settings_at(folder);
        // Not checked here (the child cannot report through the test); a lost write shows in the
        // reads below.
        for (int i = 0; i < 40; ++i)
            (void)store->set("Software\\Tovik", std::string(who) + std::to_string(i),
                             SettingsValue::dword(static_cast<std::uint32_t>(i)));
    };
    // Both sides write 40 values to the same key at the same time. If a writer saved a state it
    // had read before the other's change, that change would vanish.
    pid_t pid = fork();
    if (pid == 0) {
        write_many("child");
        // _exit skips destructors and exit handlers; otherwise the child could remove the folder
        // under the parent or carry on as a second test run.
        _exit(0);
    }
    write_many("parent");
    // The child has to be finished before the reads, or its last values might not be there yet.
    waitpid(pid, nullptr, 0);
    auto store = platform::open_settings_at(folder);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(value_of(store->get("Software\\Tovik", "child" + std::to_string(i)))) << i;
        EXPECT_TRUE(value_of(store->get("Software\\Tovik", "parent" + std::to_string(i)))) << i;
    }
}

TEST(MemorySettingsStore, injected_failures_are_reported) {
    platform::fake::MemorySettingsStore store;
    store.fail_writes = true;
    EXPECT_FALSE(store.set("Software\\Tovik", "Language", SettingsValue::text("en")));
    store.fail_writes = false;
    store.fail_reads = true;
    // An injected read failure must show at the outer level and not pass for a missing value.
    EXPECT_FALSE(store.get("Software\\Tovik", "Language").has_value());
}

}  // namespace
