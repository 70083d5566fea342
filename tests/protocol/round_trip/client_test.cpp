// Random values of every client message variant survive encoding and decoding.
#include "protocol/message_families.hpp"
#include "tests/protocol/round_trip/round_trip.hpp"

namespace {

TEST(RoundTrip, every_client_variant_survives_encoding_and_decoding) {
    round_trip::client_variants_survive(protocol::families::client::client_messages{});
}

}  // namespace
