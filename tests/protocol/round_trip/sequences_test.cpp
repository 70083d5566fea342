// Sequences of many messages, in both directions, survive the generic codec, whose streams then
// exercise every packing mode.
#include <gtest/gtest.h>

#include "protocol/codec.hpp"
#include "protocol/messages.hpp"
#include "tests/protocol/round_trip/round_trip.hpp"

namespace {

using namespace protocol;
using round_trip::Random;
using round_trip::random_variant;

template <class Message, std::size_t... I>
std::vector<Message> random_messages(Random& r, std::size_t n, std::index_sequence<I...>) {
    using Make = Message (*)(Random&);
    static constexpr Make makers[] = {&random_variant<Message, I>...};
    std::vector<Message> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(makers[r.below(sizeof...(I))](r));
    return out;
}

// Many messages in one sequence put many values into each stream, so the packings, offsets and
// histogram of variant counts are all exercised by the generic codec.
TEST(RoundTrip, sequences_of_many_messages_survive_the_generic_codec) {
    Random r(7);
    for (int rep = 0; rep < 20; ++rep) {
        auto server = random_messages<ServerMessage>(r, 40, std::make_index_sequence<server_message_count>{});
        wire::Buf out;
        codec::encode_sequence<ServerMessage>(server, out);
        auto back = codec::decode_sequence<ServerMessage>(wire::Bytes(out.data(), out.size()), server.size());
        ASSERT_TRUE(back.has_value());
        ASSERT_TRUE(*back == server);
        ASSERT_FALSE(codec::decode_sequence<ServerMessage>(wire::Bytes(out.data(), out.size() - 1), server.size()));

        auto client = random_messages<ClientMessage>(r, 40, std::make_index_sequence<client_message_count>{});
        wire::Buf cout_;
        codec::encode_sequence<ClientMessage>(client, cout_);
        auto cback = codec::decode_sequence<ClientMessage>(wire::Bytes(cout_.data(), cout_.size()), client.size());
        ASSERT_TRUE(cback.has_value());
        ASSERT_TRUE(*cback == client);
    }
}

}  // namespace
