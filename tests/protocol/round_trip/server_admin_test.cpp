// Random values of every server message variant of the admin family survive encoding and decoding.
#include "protocol/message_families.hpp"
#include "tests/protocol/round_trip/round_trip.hpp"

namespace {

TEST(RoundTrip, every_server_admin_variant_survives_encoding_and_decoding) {
    round_trip::server_variants_survive(protocol::families::server_admin::server_messages{});
}

}  // namespace
