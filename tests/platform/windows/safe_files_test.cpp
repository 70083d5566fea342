// The safe file layer against what Wine (and Windows) can plant under one of the launcher's names:
// a symbolic link or a hard link to a file outside, a name that opens a device, a huge file. The
// file outside keeps its bytes, and what is refused says why.
#include "platform/safe_files.hpp"
#include "windows_test_support.hpp"

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovik_test::TempDir;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

enum class Plant { symbolic_link, hard_link, oversize_file };

struct Operation {
    const char* what;
    std::function<std::optional<std::string>(const fs::path& folder, const fs::path& name)> run;  // none: done
    std::set<Plant> accepted;
};

std::optional<std::string> error_of(const platform::SafeFileStatus& status) {
    if (status) return std::nullopt;
    return status.error().message;
}

TEST(SafeFiles, a_planted_link_hard_link_or_huge_file_is_never_written_through_and_a_refusal_says_why) {
    const std::vector<Operation> operations{
        {"a record read", [](const fs::path& folder, const fs::path& name) -> std::optional<std::string> {
             auto read = platform::read_own_file(folder / name, platform::kMaxRecordFileSize);
             if (read) return std::nullopt;
             return read.error().message;
         },
         {Plant::hard_link}},
        {"a record written", [](const fs::path& folder, const fs::path& name) {
             return error_of(platform::replace_own_file(folder / name, "new record"));
         },
         {Plant::symbolic_link, Plant::hard_link, Plant::oversize_file}},
        {"a file made in place", [](const fs::path& folder, const fs::path& name) -> std::optional<std::string> {
             auto made = platform::create_file_below(folder, name, false);
             if (!made) return made.error().message;
             const std::string bytes = "new bytes";
             if (!made->write(std::as_bytes(std::span(bytes))) || !made->close()) return std::string("write failed");
             return std::nullopt;
         },
         {Plant::oversize_file}},
    };
    const struct {
        Plant plant;
        const char* what;
        const char* reason;
    } plants[] = {
        {Plant::symbolic_link, "a symbolic link", "link"},
        {Plant::hard_link, "a hard link", "hard link"},
        {Plant::oversize_file, "a file of 2 MiB", "larger"},
    };
    bool no_links = false;
    for (const Operation& operation : operations) {
        for (const auto& p : plants) {
            SCOPED_TRACE(std::string(operation.what) + " / " + p.what);
            TempDir t;
            const fs::path folder = t.path / "own";
            fs::create_directories(folder);
            const fs::path outside = t.path / "outside.txt";
            put(outside, "precious");
            const fs::path at = folder / "record.json";
            if (p.plant == Plant::symbolic_link) {
                // Wine makes the link but then reports neither it nor its target at the name; only a
                // system that shows the link can be asked to refuse it.
                const bool made = CreateSymbolicLinkW(at.c_str(), outside.c_str(), 0);
                const DWORD attributes = GetFileAttributesW(at.c_str());
                if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    no_links = true;
                    continue;
                }
            }
            if (p.plant == Plant::hard_link) {
                ASSERT_TRUE(CreateHardLinkW(at.c_str(), outside.c_str(), nullptr));
            }
            if (p.plant == Plant::oversize_file) put(at, std::string(2 << 20, 'x'));

            const std::optional<std::string> error = operation.run(folder, "record.json");
            EXPECT_EQ(slurp(outside), "precious");
            if (operation.accepted.contains(p.plant)) {
                EXPECT_FALSE(error) << *error;
            } else if (!error) {
                ADD_FAILURE() << "the plant was accepted";
            } else {
                EXPECT_NE(error->find(p.reason), std::string::npos) << *error;
            }
        }
    }
    if (no_links) GTEST_SKIP() << "this system shows no symbolic link to a file here; those cases did not run";
}

// A name that opens a device instead of a file is never read or written as one.
TEST(SafeFiles, a_device_name_is_neither_read_nor_made) {
    TempDir t;
    auto read = platform::read_own_file(t.path / "NUL", platform::kMaxRecordFileSize);
    EXPECT_FALSE(read);
    EXPECT_FALSE(platform::create_file_below(t.path, "NUL", false));
}

}  // namespace
