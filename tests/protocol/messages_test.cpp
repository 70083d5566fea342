// The message sets as a whole: their sizes, the enums' counts, the launcher's constants and the
// masking of credentials in both printed forms.
#include <gtest/gtest.h>

#include <string>

#include "protocol/messages.hpp"

namespace {

using namespace protocol;

// The sizes are plain numbers, so adding or removing a message, a DeviceInfo field or an
// enumerator fails here until the number is changed as well. RejectReason and AuthError are
// wrappers, so the variant in their value member is what gets counted.
TEST(Messages, sets_and_records_have_the_documented_sizes) {
    EXPECT_EQ(std::variant_size_v<ServerMessage>, 103u);
    EXPECT_EQ(std::variant_size_v<ClientMessage>, 99u);
    EXPECT_EQ(Schema<DeviceInfo>::field_names.size(), 23u);
    EXPECT_EQ(std::variant_size_v<decltype(RejectReason::value)>, 3u);
    EXPECT_EQ(std::variant_size_v<decltype(AuthError::value)>, 18u);
    EXPECT_EQ(Schema<KickReason>::count, 11u);
    EXPECT_EQ(Schema<PlayerStatus>::count, 6u);
    EXPECT_EQ(Schema<BanKind>::count, 5u);
    EXPECT_EQ(Schema<PenaltyCategory>::count, 12u);
}

// The size is asserted before any byte is read, which keeps both reads inside the buffer. Byte 0
// is the variant index, so Hello has to stay the first client message.
TEST(Messages, launcher_constants_encode_to_the_documented_hello) {
    const auto bytes = encode_client_message(client::Hello{PROTOCOL_VERSION, client_id()});
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.data()[0], 0);
    EXPECT_EQ(bytes.data()[1], 4);
}

TEST(Messages, credentials_never_reach_the_printed_form) {
    const std::string secret = "s3cr3t-value";
    const std::vector<std::string> server = {
        format_server_message(
            server::AuthOk{1, "nick", PlayerStatus::Vip, SecretString(secret), SecretString(secret), 60}),
        format_server_message(server::RegistrationCodeVerified{SecretString(secret), 60}),
    };
    const std::vector<std::string> client = {
        format_client_message(client::LoginWithEmail{"a@b.c", SecretString(secret)}),
        format_client_message(client::VerifyLoginCode{"a@b.c", SecretString(secret), true}),
        format_client_message(client::VerifyRegistrationCode{"a@b.c", SecretString(secret)}),
        format_client_message(client::ResumeSession{SecretString(secret)}),
        format_client_message(client::CompleteRegistration{SecretString(secret), SecretString(secret), false}),
        format_client_message(client::ResetPassword{"a@b.c", SecretString(secret), SecretString(secret)}),
    };
    std::vector<std::string> lines = server;
    lines.insert(lines.end(), client.begin(), client.end());
    for (const auto& line : lines) {
        // Both checks are needed: this one fails if the value leaks, the next if the field is
        // missing from the text altogether.
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_NE(line.find("<redacted>"), std::string::npos) << line;
    }
    // One whole line is compared to show that masking leaves the other fields readable.
    EXPECT_EQ(server[0],
              "AuthOk { id_public: 1, nickname: \"nick\", status: Vip, access_token: <redacted>, "
              "refresh_token: <redacted>, access_expires_in: 60 }");
}

TEST(Messages, a_decoded_secret_is_held_in_a_secret_string) {
    // 0x5b is 91, the variant index; 0x03 is the length of the three letters after it.
    const std::vector<std::uint8_t> payload{0x5b, 0x03, 't', 'k', 't', 0x04, 0x3c};
    auto msg = decode_server_message(payload);
    ASSERT_TRUE(msg.has_value());
    // The pointer leads into msg, which must outlive it, and is null when another variant was
    // decoded.
    const auto* verified = std::get_if<server::RegistrationCodeVerified>(&*msg);
    ASSERT_NE(verified, nullptr);
    static_assert(std::is_same_v<decltype(verified->ticket), SecretString>);
    EXPECT_EQ(verified->ticket.view(), "tkt");
}

}  // namespace
