// Random values of every server message variant of the account family survive encoding and decoding.
#include "protocol/message_families.hpp"
#include "tests/protocol/round_trip/round_trip.hpp"

namespace {

TEST(RoundTrip, every_server_account_variant_survives_encoding_and_decoding) {
    round_trip::server_variants_survive(protocol::families::server_account::server_messages{});
}

}  // namespace
