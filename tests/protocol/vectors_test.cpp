// Runs every case of tests/protocol/vectors/*.txt: the payload decodes (or is refused), prints
// exactly as given, and re-encodes to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/messages.hpp"

namespace {

// One block of a vector file, from its `case` line to its `end`. The defaults stand for what a
// block leaves out: without `dir` it is a server message, and without `noreencode` it must encode
// back to its payload.
struct VectorCase {
    // Becomes the test's name in gtest, so it must be unique across all files and hold only
    // letters, digits and underscores. The file's stem in front keeps equal case names in two
    // files apart.
    std::string name;
    std::string where;
    bool client = false;
    std::vector<std::uint8_t> payload;
    // The exact text expected, or the word `invalid` when the payload has to be refused.
    std::string print;
    bool reencode = true;
};

std::string trim(std::string s) {
    // The parameter is unsigned because std::isspace is undefined for the negative values a plain
    // char can hold.
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    // `base()` of the reverse position points just past the last non-blank character. A string of
    // blanks is already empty here, so nothing more is erased.
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

// Comments start at '#' on their own or after a blank, except in print lines, whose text may
// hold any character.
std::string strip_comment(const std::string& line) {
    auto pos = line.find('#');
    return pos == std::string::npos ? line : line.substr(0, pos);
}

// Appends to the payload, so several `hex` lines build one message. Each line must hold whole
// bytes, as a lone digit is not carried to the next line. In "2c 01" the 2 waits in `high`, c
// completes 2 * 16 + 12 = 44, and 01 gives 1.
void add_hex(VectorCase& c, const std::string& text, const std::string& where) {
    int high = -1;
    for (char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch))) continue;
        int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                : (ch >= 'a' && ch <= 'f')                   ? ch - 'a' + 10
                : (ch >= 'A' && ch <= 'F')                   ? ch - 'A' + 10
                                                             : -1;
        if (v < 0) throw std::runtime_error(where + ": bad hex digit");
        if (high < 0) {
            high = v;
        } else {
            c.payload.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::runtime_error(where + ": odd number of hex digits");
}

std::vector<VectorCase> load_cases() {
    std::vector<VectorCase> cases;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(TOVIK_VECTOR_DIR))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        int number = 0;
        VectorCase current;
        bool open = false;
        while (std::getline(in, line)) {
            ++number;
            const std::string where = file.filename().string() + ":" + std::to_string(number);
            std::string t = trim(line);
            if (t.empty() || t[0] == '#') continue;
            // Only a space ends the first word. Without one, `substr(0, npos)` takes the whole
            // line, which is how a bare `end` is read.
            const auto space = t.find(' ');
            const std::string word = t.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : trim(t.substr(space + 1));
            if (word == "case") {
                current = VectorCase{};
                current.name = file.stem().string() + "_" + trim(strip_comment(rest));
                current.where = where;
                open = true;
            } else if (!open) {
                throw std::runtime_error(where + ": line outside a case");
            } else if (word == "dir") {
                const std::string dir = trim(strip_comment(rest));
                if (dir != "server" && dir != "client") throw std::runtime_error(where + ": bad dir");
                current.client = dir == "client";
            } else if (word == "hex") {
                add_hex(current, strip_comment(rest), where);
            } else if (word == "print") {
                current.print = rest;
            } else if (word == "noreencode") {
                current.reencode = false;
            } else if (word == "end") {
                // Only the print line is required. A case without `hex` lines stands for an empty
                // payload.
                if (current.print.empty()) throw std::runtime_error(current.where + ": case without print");
                cases.push_back(current);
                open = false;
            } else {
                throw std::runtime_error(where + ": unknown line '" + word + "'");
            }
        }
        if (open) throw std::runtime_error(current.where + ": case without end");
    }
    return cases;
}

const std::vector<VectorCase>& all_cases() {
    static const std::vector<VectorCase> cases = load_cases();
    return cases;
}

// gtest finds this through the argument's namespace and shows the place of the case instead of the
// object's raw bytes.
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.where; }

class Vector : public ::testing::TestWithParam<VectorCase> {};

template <class Bytes>
std::vector<std::uint8_t> to_vector(const Bytes& b) {
    return std::vector<std::uint8_t>(b.data(), b.data() + b.size());
}

TEST_P(Vector, decodes_prints_and_reencodes_exactly) {
    const VectorCase& c = GetParam();
    SCOPED_TRACE(c.where);
    if (c.client) {
        auto msg = protocol::decode_client_message(c.payload);
        if (c.print == "invalid") {
            // The text after `<<` is evaluated only when the check fails, and then the message
            // exists, so `*msg` never reads an empty optional.
            EXPECT_FALSE(msg.has_value()) << "decoded as " << protocol::format_client_message(*msg);
            return;
        }
        ASSERT_TRUE(msg.has_value()) << "refused";
        EXPECT_EQ(protocol::format_client_message(*msg), c.print);
        if (c.reencode) {
            EXPECT_EQ(to_vector(protocol::encode_client_message(*msg)), c.payload);
        }
    } else {
        auto msg = protocol::decode_server_message(c.payload);
        if (c.print == "invalid") {
            EXPECT_FALSE(msg.has_value()) << "decoded as " << protocol::format_server_message(*msg);
            return;
        }
        ASSERT_TRUE(msg.has_value()) << "refused";
        EXPECT_EQ(protocol::format_server_message(*msg), c.print);
        if (c.reencode) {
            EXPECT_EQ(protocol::encode_server_message(*msg), c.payload);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Vector, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<VectorCase>& info) { return info.param.name; });

}  // namespace
