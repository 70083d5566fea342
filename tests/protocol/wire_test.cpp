// The stream kinds of the encoding, exact to the byte, for sequences of values as the encoding
// defines them (a frame carries a sequence of one).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/messages.hpp"

namespace {

using protocol::EnumIndex;
using protocol::codec::decode_sequence;
using protocol::codec::encode_sequence;
using Bytes = std::vector<std::uint8_t>;

// Reads lower-case digits and spaces only, without checks, as its input is written in this file.
// "2c 01" gives 44 and 1.
Bytes hex(std::string_view s) {
    Bytes out;
    int high = -1;
    for (char c : s) {
        if (c == ' ') continue;
        int v = c <= '9' ? c - '0' : c - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// Encodes the values, compares the bytes, and decodes the bytes back to the same values.
template <class T>
std::function<void()> sequence_case(std::vector<T> given, std::string expected) {
    // The closure owns its values and expected text, since it runs long after the arguments are
    // gone. Nothing is encoded until it is called.
    return [given = std::move(given), expected = std::move(expected)] {
        // std::vector<bool> is not contiguous; copy into plain storage for the span.
        std::unique_ptr<T[]> values(new T[given.size()]);
        std::copy(given.begin(), given.end(), values.get());
        protocol::wire::Buf out;
        encode_sequence<T>(std::span<const T>(values.get(), given.size()), out);
        EXPECT_EQ(Bytes(out.begin(), out.end()), hex(expected));
        // The bytes do not say how many values they hold, so the count is handed to the decoder.
        // Decoding starts from the expected text, not from `out`, so a wrong encoder cannot hide a
        // wrong decoder.
        auto back = decode_sequence<T>(hex(expected), given.size());
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == given);
    };
}

// The std::function hides the value type, so cases for texts, integers, bools and lists fit in one
// table.
struct WireCase {
    const char* name;
    std::function<void()> run;
};

std::string text_of(std::size_t n) { return std::string(n, 'x'); }

// 78 is the hex code of the 'x' that text_of repeats. An empty prefix leaves a leading space,
// which hex() skips.
std::string with_text_bytes(std::string prefix, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) prefix += " 78";
    return prefix;
}

TEST(Wire, every_stream_kind_writes_the_documented_bytes_and_reads_them_back) {
    // Multi-byte numbers are little-endian: 300 is 2c 01. Small values share a byte, the first one
    // lowest: six 3-variant indexes 2 0 1 1 2 0 give 2 + 0 * 3 + 1 * 9 + 1 * 27 + 2 * 81 = 200,
    // c8, and the sixth starts the next byte. A text length up to 254 takes one byte; a longer one
    // leaves ff in its place and follows separately, so lengths 1, 300, 1 give 01 ff 01 and later
    // 2c 01.
    const std::vector<WireCase> cases = {
        {"empty text", sequence_case<std::string>({""}, "00")},
        {"empty bytes", sequence_case<std::vector<std::uint8_t>>({{}}, "00")},
        {"empty list", sequence_case<std::vector<std::uint32_t>>({{}}, "00")},
        {"absent optional", sequence_case<std::optional<std::uint32_t>>({std::nullopt}, "00")},
        {"present optional", sequence_case<std::optional<std::uint32_t>>({5u}, "01 04 05")},
        {"text of 254", sequence_case<std::string>({text_of(254)}, with_text_bytes("fe", 254))},
        {"text of 255", sequence_case<std::string>({text_of(255)}, with_text_bytes("ff 06 ff", 255))},
        {"text of 256", sequence_case<std::string>({text_of(256)}, with_text_bytes("ff 04 00 01", 256))},
        {"text of 65536", sequence_case<std::string>({text_of(65536)}, with_text_bytes("ff 02 00 00 01 00", 65536))},
        {"one u16", sequence_case<std::uint16_t>({300}, "2c 01")},
        {"two u16 too few for an offset", sequence_case<std::uint16_t>({300, 301}, "00 2c 01 2d 01")},
        {"one u32", sequence_case<std::uint32_t>({5}, "04 05")},
        {"one u64", sequence_case<std::uint64_t>({5}, "06 05")},
        {"negative i32 is its bit pattern", sequence_case<std::int32_t>({-1}, "00 ff ff ff ff")},
        {"ten bools", sequence_case<bool>({1, 0, 1, 1, 0, 0, 0, 1, 1, 1}, "8d 03")},
        {"32 equal bytes", sequence_case<std::array<std::uint8_t, 32>>({[] {
                                                                           // All 32 bytes are 65, hex 41, so the expected bytes
                                                                           // name 41 once and hold nothing but zeros after it.
                                                                           std::array<std::uint8_t, 32> a;
                                                                           a.fill(65);
                                                                           return a;
                                                                       }()},
                                                                       "09 41 00 00 00 00")},
        {"seven bytes 200 to 206",
         sequence_case<std::uint8_t>({200, 201, 202, 203, 204, 205, 206}, "01 c8 10 32 54 06")},
        {"two bytes are raw", sequence_case<std::uint8_t>({200, 201}, "c8 c9")},
        {"five bytes too few for an offset",
         sequence_case<std::uint8_t>({200, 201, 202, 203, 204}, "00 c8 c9 ca cb cc")},
        {"12-variant indexes", sequence_case<EnumIndex<12>>({{3}, {11}, {7}}, "b3 07")},
        {"3-variant indexes", sequence_case<EnumIndex<3>>({{2}, {0}, {1}, {1}, {2}, {0}}, "c8 00")},
        {"4-variant indexes", sequence_case<EnumIndex<4>>({{1}, {2}, {3}, {0}, {3}}, "39 03")},
        {"6-variant indexes", sequence_case<EnumIndex<6>>({{5}, {4}, {3}, {2}}, "89 02")},
        {"17-variant indexes are raw", sequence_case<EnumIndex<17>>({{16}, {0}}, "10 00")},
        {"list of u32 with offset", sequence_case<std::vector<std::uint32_t>>({{1000, 1001, 1002, 1003, 1004, 1005}},
                                                                              "06 03 e8 03 00 00 04 4e cf")},
        {"u64 offset at 32 bits",
         sequence_case<std::uint64_t>(
             {0x100000000, 0x100000001, 0x100000002, 0x100000003, 0x100000004, 0x1ffffffff},
             "01 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 ff ff ff ff")},
        {"u64 offset at 16 bits",
         sequence_case<std::uint64_t>({0x100000000, 0x100000001, 0x100000002, 0x100000003, 0x100000004, 0x10000ffff},
                                      "03 00 00 00 00 01 00 00 00 00 00 01 00 02 00 03 00 04 00 ff ff")},
        {"u16 offset at 8 bits",
         sequence_case<std::uint16_t>({1000, 1001, 1002, 1003, 1004, 1020}, "01 e8 03 00 00 01 02 03 04 14")},
        {"lengths mixing short and long",
         sequence_case<std::string>({"a", text_of(300), "b"},
                                    "00 01 ff 01 04 2c 01 61" + with_text_bytes("", 300) + " 62")},
        // The long lengths narrow to bytes again under their offset, after the short ones did.
        {"long lengths narrowed under an offset",
         sequence_case<std::string>({text_of(300), text_of(301), text_of(302), text_of(303), text_of(304),
                                     text_of(305)},
                                    with_text_bytes("09 ff 00 05 2c 01 00 00 00 00 00 00 04 4e cf", 1815))},
    };
    // The trace names the failing row, since the checks inside `run` share the same source lines
    // for every row of a type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(Wire, the_offset_is_taken_only_when_it_packs_denser) {
    // Range 5 at six values is base 6 with the offset, 4 bits without: the offset wins.
    protocol::wire::Buf out;
    const std::vector<std::uint8_t> six{100, 101, 102, 103, 104, 105};
    protocol::wire::write_bytes(out, protocol::wire::Bytes(six));
    // 64 is the offset 100, which leaves 0 to 5. In base 6, three to a byte, these give 0 + 1 * 6
    // + 2 * 36 = 78, 4e, and 3 + 4 * 6 + 5 * 36 = 207, cf.
    EXPECT_EQ(Bytes(out.begin(), out.end()), hex("03 64 4e cf"));
    // Values 0..5 need no offset at all.
    out.clear();
    const std::vector<std::uint8_t> low{0, 1, 2, 3, 4, 5};
    protocol::wire::write_bytes(out, protocol::wire::Bytes(low));
    // The same two digit bytes as above, but no offset byte before them: three bytes in all
    // instead of four.
    EXPECT_EQ(Bytes(out.begin(), out.end()), hex("04 4e cf"));
}

// The buffer that narrows streams to bytes is the thread's own: encodings on several threads at
// once write the bytes that one thread alone writes.
TEST(Wire, encodings_on_several_threads_at_once_agree_with_one_thread) {
    std::vector<std::vector<std::uint32_t>> inputs;
    std::vector<Bytes> alone;
    for (std::uint32_t t = 0; t < 4; ++t) {
        // The lengths differ, 5000, 5997, 6994 and 7991, so bytes that leaked from one thread's
        // encoding into another's would show.
        std::vector<std::uint32_t> values(5000 + 997 * t);
        // The remainder keeps each value within 0 to 250, so these 32-bit integers all fit in a
        // byte and the narrowing is put to use.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>((i * 7 + t) % 251);
        protocol::wire::Buf out;
        protocol::wire::write_ints<std::uint32_t>(out, values);
        alone.emplace_back(out.begin(), out.end());
        inputs.push_back(std::move(values));
    }
    // Sized before the threads start: each thread writes only its own element, and the vector
    // never grows under them, so no lock is needed.
    std::vector<Bytes> together(inputs.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < inputs.size(); ++t) {
        // `t` is copied because the loop changes it while the threads run. The rest is held by
        // reference and has to outlive them.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                protocol::wire::Buf out;
                protocol::wire::write_ints<std::uint32_t>(out, inputs[t]);
                Bytes bytes(out.begin(), out.end());
                if (round == 0 || bytes != together[t]) together[t] = std::move(bytes);
            }
        });
    }
    // Joining comes before the comparison, so that all writes to `together` are finished and
    // visible. A thread still joinable when destroyed would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(together, alone);
}

TEST(Wire, digits_beyond_the_last_value_are_ignored) {
    // Three one-bit values in a byte whose upper bits are set.
    auto v = decode_sequence<bool>(hex("fd"), 3);
    // fd is 1111 1101 in binary. Read from the lowest bit, the first three give 1, 0, 1; the five
    // set bits above them belong to no value and must not cause a refusal.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (std::vector<bool>{true, false, true}));
}

TEST(Wire, text_check_rejects_a_boundary_inside_a_character_but_not_at_its_start) {
    const Bytes e_acute_twice = hex("c3 a9 c3 a9");
    // These are the byte lengths of the texts, laid end to end. Lengths 2 and 2 cut between the
    // two characters; 1 and 3 cut between c3 and its continuation byte a9, though the four bytes
    // as a whole are valid UTF-8.
    const std::vector<std::uint64_t> at_start{2, 2}, inside{1, 3};
    EXPECT_TRUE(protocol::wire::valid_text(e_acute_twice, at_start));
    EXPECT_FALSE(protocol::wire::valid_text(e_acute_twice, inside));
    EXPECT_TRUE(protocol::wire::valid_text(hex("f0 9f 98 80"), std::vector<std::uint64_t>{4}));
    // These four bytes have the right shape but would stand for U+110000, one past the last code
    // point, U+10FFFF.
    EXPECT_FALSE(protocol::wire::valid_text(hex("f4 90 80 80"), std::vector<std::uint64_t>{4}));
}

}  // namespace
