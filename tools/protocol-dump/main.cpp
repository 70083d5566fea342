// protocol-dump: reads one hex payload per line on standard input and prints, per line, the
// printed form of the decoded server message (with --client, of the client message) or
// "invalid"; with --reencode the hex of the re-encoded message follows on the next line.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/messages.hpp"

namespace {

// Turns each input line into bytes, hands them to the decoder that the options select, and prints
// the outcome. parse_hex feeds the decoders, and to_hex writes re-encoded bytes in a form that
// parse_hex accepts again. Lines share no state, so a malformed one costs only its own answer and
// the loop goes on.
std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view line) {
    std::vector<std::uint8_t> out;
    // First digit of an unfinished pair, or -1 between pairs. Blanks leave it alone, so "4 f"
    // gives the same byte as "4f".
    int high = -1;
    for (char c : line) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == ' ' || c == '\t' || c == '\r')
            continue;
        else
            return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            // For "4f", high is 4 and v is 15, giving 4 * 16 + 15 = 79.
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte, which refuses the whole line.
    if (high >= 0) return std::nullopt;
    return out;
}

// Elements must be unsigned bytes: a negative value shifted right would index before digits.
template <class Bytes>
std::string to_hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes.data()[i] >> 4];
        out += digits[bytes.data()[i] & 0xf];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool client = false, reencode = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--client") {
            client = true;
        } else if (arg == "--reencode") {
            reencode = true;
        } else {
            std::cerr << "usage: protocol-dump [--client] [--reencode] < hex-lines\n";
            return 2;
        }
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        auto bytes = parse_hex(line);
        // A blank line parses to an empty vector, not to nullopt, so it still reaches the decoder.
        if (!bytes) {
            // A refused line yields this one line even with --reencode, so output lines cannot be
            // paired with input by position alone.
            std::cout << "invalid\n";
            continue;
        }
        if (client) {
            auto msg = protocol::decode_client_message(*bytes);
            if (!msg) {
                std::cout << "invalid\n";
                continue;
            }
            std::cout << protocol::format_client_message(*msg) << '\n';
            if (reencode) std::cout << to_hex(protocol::encode_client_message(*msg)) << '\n';
        } else {
            auto msg = protocol::decode_server_message(*bytes);
            if (!msg) {
                std::cout << "invalid\n";
                continue;
            }
            std::cout << protocol::format_server_message(*msg) << '\n';
            if (reencode) std::cout << to_hex(protocol::encode_server_message(*msg)) << '\n';
        }
    }
    // Refused lines do not change the exit status.
    return 0;
}
