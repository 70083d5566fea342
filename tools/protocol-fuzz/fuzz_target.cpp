// libFuzzer target: any input either is refused or decodes to a message that prints and
// re-encodes to bytes that decode to the same message. Allocation beyond the fuzzer's limit
// (an announced count trusted before the input was checked) ends the run as a failure.
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (auto msg = protocol::decode_server_message(input)) {
        (void)protocol::format_server_message(*msg);
        const auto again = protocol::encode_server_message(*msg);
        auto back = protocol::decode_server_message(again);
        if (!back || !(*back == *msg)) __builtin_trap();
    }
    if (auto msg = protocol::decode_client_message(input)) {
        (void)protocol::format_client_message(*msg);
        const auto again = protocol::encode_client_message(*msg);
        auto back = protocol::decode_client_message(std::span<const std::uint8_t>(again.data(), again.size()));
        if (!back || !(*back == *msg)) __builtin_trap();
    }
    return 0;
}
