// A short payload that announces a huge count must be refused before anything is reserved for
// it: every element takes at least one bit, so the input bounds what a decoder may allocate.
// This program replaces the global allocation functions to record the largest single request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "protocol/messages.hpp"
#include "protocol/wire.hpp"

namespace {
std::atomic<std::size_t> largest_request{0};
std::atomic<std::size_t> requests{0};
}

void* operator new(std::size_t n) {
    ++requests;
    std::size_t seen = largest_request.load();
    while (n > seen && !largest_request.compare_exchange_weak(seen, n)) {}
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::vector<std::uint8_t> hex(std::string_view s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    return out;
}

TEST(Allocation, announced_counts_are_checked_against_the_input_before_reserving) {
    const char* payloads[] = {
        "1a ff 00 fe ff ff ff ff ff 07 00",                                // 2^51 - 2 penalties
        "3b ff 00 00 00 00 00 00 00 01 00",                                // a text of 2^48 bytes
        "41 ff 00 00 00 00 00 00 00 01 00 00",                             // 2^48 u32 values
        "41 ff 00 00 00 00 00 00 00 01 00 06 01",                          // 2^48 u32 values, narrowed to packed bytes
        "3a ff 00 00 00 00 00 00 00 01 00 02 0a 00",                       // 2^48 u16 values, one bit each
        "08 0a 00 00 00 00 04 00 04 00 ff 00 00 00 00 00 00 00 01 00 0a",  // a chunk of 2^48 bytes
        "1a ff 00 00 00 00 00 00 10 00 00 0a ff",  // 2^44 penalties whose categories pack to one bit
    };
    for (const char* text : payloads) {
        SCOPED_TRACE(text);
        const auto payload = hex(text);
        largest_request = 0;
        EXPECT_FALSE(protocol::decode_server_message(payload).has_value());
        EXPECT_LT(largest_request.load(), std::size_t{64 * 1024});
    }
}

// Narrowing a stream to bytes before packing takes the thread's scratch buffer: once a thread has
// written such a stream, writing another as large into room already reserved allocates nothing.
TEST(Allocation, a_narrowed_stream_reuses_the_threads_scratch_buffer) {
    using protocol::wire::Buf;
    std::vector<std::uint16_t> u16(3000);
    std::vector<std::uint32_t> u32(3000);
    std::vector<std::uint64_t> u64(3000), lengths(3000);
    for (std::size_t i = 0; i < 3000; ++i) {
        u16[i] = static_cast<std::uint16_t>(i % 200);
        u32[i] = static_cast<std::uint32_t>(i % 200);
        u64[i] = i % 200 + 1000;  // narrowed under an offset
        lengths[i] = i % 254;
    }
    struct Case {
        const char* name;
        std::function<void(Buf&)> write;
    };
    const Case cases[] = {
        {"u16 values below 256", [&](Buf& out) { protocol::wire::write_ints<std::uint16_t>(out, u16); }},
        {"u32 values below 256", [&](Buf& out) { protocol::wire::write_ints<std::uint32_t>(out, u32); }},
        {"u64 values within 256 of each other", [&](Buf& out) { protocol::wire::write_ints<std::uint64_t>(out, u64); }},
        {"short lengths", [&](Buf& out) { protocol::wire::write_lengths(out, lengths); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buf out;
        out.reserve(64 * 1024);
        c.write(out);
        const std::size_t first = out.size();
        out.clear();
        const std::size_t before = requests.load();
        c.write(out);
        EXPECT_EQ(requests.load() - before, 0u);
        EXPECT_EQ(out.size(), first);
    }
}

}  // namespace
