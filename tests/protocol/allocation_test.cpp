// A short payload that announces a huge count must be refused before anything is reserved for
// it: every element takes at least one bit, so the input bounds what a decoder may allocate.
// This program replaces the global allocation functions to record the largest single request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "protocol/messages.hpp"

namespace {
std::atomic<std::size_t> largest_request{0};
}

void* operator new(std::size_t n) {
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

}  // namespace
