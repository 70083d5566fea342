// Random values of every server message variant of the social family survive encoding and decoding.
#include "protocol/message_families.hpp"
#include "tests/protocol/round_trip/round_trip.hpp"

namespace {

TEST(RoundTrip, every_server_social_variant_survives_encoding_and_decoding) {
    round_trip::server_variants_survive(protocol::families::server_social::server_messages{});
}

}  // namespace
