// The sign-in flow's checks and submits as plain functions: the e-mail rule, its tooltip and
// refusal box, the game-client guard, the code read from the boxes and the paste filter, the
// new-password rules, and what each submit sends, shows and leaves in the form.
#include "ui/login/flow_checks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/world.hpp"
#include "engine/log/log.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "tests/ui/login/submit_fixture.hpp"

namespace tovik::ui::login {
namespace {

using namespace testing;
using engine::Entity;
using engine::log::Level;
namespace request = networking::request;

// Absence can only be shown by waiting, so a passing test sits out this whole time wherever it
// expects no further box. Too short a wait would let a late box go unnoticed.
constexpr auto kNoMoreBoxes = std::chrono::milliseconds(200);

// Expected texts come from the same catalogues as the texts under test, so the checks pin which
// key was chosen and survive a change of wording.
std::string tr(std::string_view key) { return locale::translate(key); }

// The test framework builds a new fixture object for each test, so the recorded boxes and sent
// requests start empty. The checks that read shown()[0] and the exact request counts rely on that.
class FlowChecks : public ::testing::Test {
protected:
    // Runs before each test body, since both the code under test and the expected values from tr()
    // look up translations.
    void SetUp() override { install_catalogues(); }
    platform::fake::RecordingMessageBoxes boxes;
    SentRequests sent;
    const core::ServerConfig server{"login.test", 5100};
};

// The outcome shows the order of the steps: trim, refuse an empty rest, check the shape, then
// compare the domain. "player@ gmail.com" has one @ and a dot, so its shape passes, and it fails
// only because " gmail.com" with the blank is no accepted provider.
TEST_F(FlowChecks, validate_email_trims_unicode_space_lowers_the_domain_and_names_each_refusal) {
    struct Case {
        const char* email;
        // Empty means the address is accepted; otherwise this is the untranslated message key,
        // which show_form_error takes as its second argument.
        std::optional<std::string_view> refusal;
    };
    // The shape needs exactly one @, text on both sides of it and a dot in the domain. The domain
    // must then match a provider as a whole: "mail.gmail.com" ends in an accepted name and is
    // still refused, and "gmail.co" is not completed.
    const std::vector<Case> cases{
        {" \tPlayer.One@GMAIL.COM  ", std::nullopt},
        {"\u00A0player@gmail.com\u3000", std::nullopt},  // no-break and ideographic spaces
        {"a b.c@iCloud.com", std::nullopt},              // the local part may hold anything
        {"player@OUTLOO\u212A.COM", std::nullopt},       // the Kelvin sign lowers to "k"
        {"", "login-email-empty"},
        {" \u2003\u00A0\n", "login-email-empty"},
        {"playergmail.com", "login-email-invalid"},
        {"player@", "login-email-invalid"},
        {"@gmail.com", "login-email-invalid"},
        {"a@b@gmail.com", "login-email-invalid"},
        {"player@gmailcom", "login-email-invalid"},
        {"player@ gmail.com", "login-email-bad-domain"},  // a blank inside is no space around
        {"player@.com", "login-email-bad-domain"},
        {"player@mail.gmail.com", "login-email-bad-domain"},
        {"player@gmail.co", "login-email-bad-domain"},
        // Its full lower case is "i" and a combining dot: no provider's name.
        {"player@\u0130cloud.com", "login-email-bad-domain"},
    };
    // The quotes around the address make leading and trailing blanks visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(validate_email(c.email), c.refusal) << '"' << c.email << '"';
}

TEST_F(FlowChecks, a_refused_provider_gets_the_tooltip_and_a_box_listing_the_accepted_ones) {
    LoginFormData form;
    // Spaces and mixed case are here on purpose: the box must quote the trimmed, lower-cased
    // domain, "mail.gmail.com", and not the text as typed.
    form.email = "  Player@Mail.GMAIL.Com ";
    // Set beforehand so that the later check proves the call clears it. An e-mail error must not
    // stay attached to the password field.
    form.error_on_password = true;
    ASSERT_EQ(validate_email(form.email), "login-email-bad-domain");
    show_form_error(form, "login-email-bad-domain");

    EXPECT_EQ(form.validation_error, tr("login-email-bad-domain"));
    EXPECT_FALSE(form.error_on_password);
    ASSERT_TRUE(boxes.wait_for(1));
    const platform::fake::ShownBox box = boxes.shown()[0];
    EXPECT_EQ(box.title, tr("login-email-bad-domain-title"));
    EXPECT_EQ(box.style, platform::message_box_style(platform::MessageBoxKind::Warning));
    // One bullet per provider, in a fixed order and with no line break after the last one; a
    // provider added to the accepted list has to be added here too.
    const std::string lines =
        "\u2022 @gmail.com\n\u2022 @outlook.com\n\u2022 @live.com\n\u2022 @hotmail.com\n"
        "\u2022 @icloud.com\n\u2022 @yahoo.com\n\u2022 @fastmail.com";
    EXPECT_EQ(box.text,
              locale::translate("login-email-bad-domain-help",
                                locale::FluentArgs{{"domain", std::string("mail.gmail.com")}, {"domains", lines}}));
    // The comparison above builds its expectation through the same translation call, so it would
    // also hold if the domain were left out on both sides. This looks for the literal text.
    EXPECT_NE(box.text.find("\"@mail.gmail.com\""), std::string::npos) << box.text;
}

TEST_F(FlowChecks, other_refusals_only_set_the_tooltip) {
    for (std::string_view key : {"login-email-empty", "login-email-invalid"}) {
        LoginFormData form;
        // The same address serves both keys: the function goes by the key it is given and does not
        // check the address again, so "player@" gets the "empty" message as well.
        form.email = "player@";
        form.error_on_password = true;
        show_form_error(form, key);
        EXPECT_EQ(form.validation_error, tr(key));
        EXPECT_FALSE(form.error_on_password);
    }
    // One wait after the loop covers both keys, because the recorder is shared by the whole test.
    EXPECT_FALSE(boxes.wait_for(1, kNoMoreBoxes));
}

TEST_F(FlowChecks, the_guard_blocks_only_while_the_client_mutex_exists_and_says_why) {
    // Capturing starts before the first call, so the empty log after it proves that an unblocked
    // check is silent.
    engine::log::Capture log;
    EXPECT_FALSE(is_login_blocked_by_game_client());
    EXPECT_TRUE(log.lines().empty());
    {
        // The object's lifetime stands for the running client. Leaving the block ends it, and the
        // next call must see the difference, so the guard cannot keep an earlier answer.
        GameClientRunning client;
        EXPECT_TRUE(is_login_blocked_by_game_client());
    }
    EXPECT_FALSE(is_login_blocked_by_game_client());

    EXPECT_TRUE(log.contains(Level::info, "Login blocked: a game client is running on this computer"));
    ASSERT_TRUE(boxes.wait_for(1));
    // Three calls were made and only the blocked one may show a box.
    EXPECT_FALSE(boxes.wait_for(2, kNoMoreBoxes));
    const platform::fake::ShownBox box = boxes.shown()[0];
    EXPECT_EQ(box.title, tr("login-blocked-game-running-title"));
    EXPECT_EQ(box.text, tr("login-blocked-game-running"));
    EXPECT_EQ(box.style, platform::message_box_style(platform::MessageBoxKind::Information));
}

// Six boxes spawned out of reading order, each with the character of its position.
struct CodeBoxes {
    engine::World world;
    std::vector<Entity> by_position = std::vector<Entity>(6);

    // Takes six characters, one per position, with '_' for a box left empty. A shorter string
    // would be read past its end.
    explicit CodeBoxes(std::string_view values) {
        // With "AB3C45", a reader that trusted the spawn order within each group would return
        // "A3B45C", so only sorting by position gives the right code.
        for (std::size_t position : {4u, 0u, 5u, 2u, 1u, 3u}) {
            TextInput input;
            if (values[position] != '_') input.set_text(values.substr(position, 1));
            // Each group numbers its boxes from 0, so position 4 becomes index 1 of the second
            // group.
            by_position[position] = position < 3 ? world.spawn(std::move(input), CodeInputFirst{position})
                                                 : world.spawn(std::move(input), CodeInputSecond{position - 3});
        }
    }
    std::string code() {
        return std::string(collect_code(engine::Query<const TextInput, const CodeInputFirst>(world),
                                        engine::Query<const TextInput, const CodeInputSecond>(world))
                               .view());
    }
};

// Empty boxes leave no gap or placeholder: "AB_C45" comes out as five characters. The reset submit
// can therefore spot a missing character by the length alone.
TEST_F(FlowChecks, the_code_reads_first_group_then_second_by_position_and_skips_empty_boxes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"AB3C45", "AB3C45"}, {"AB_C45", "ABC45"}, {"______", ""}, {"_____9", "9"}};
    for (const auto& [values, code] : cases) EXPECT_EQ(CodeBoxes(values).code(), code) << values;
}

TEST_F(FlowChecks, code_input_texts_follow_the_list_with_empty_texts_for_other_entities) {
    // Hides the fixture's message box recorder of the same name for the length of this test.
    CodeBoxes boxes("AB3C45");
    const Entity other = boxes.world.spawn(TextInput{});
    // This entity has text but no code box component. Its slot must still come back empty, not be
    // dropped, so that each text keeps the index of its entity in the list.
    boxes.world.get_mut<TextInput>(other)->set_text("x");
    const std::vector<Entity> list{boxes.by_position[5], other, boxes.by_position[0], boxes.by_position[3]};
    std::vector<std::string> texts;
    for (const base::SecretString& t : collect_code_input_texts(CodeBoxQuery(boxes.world), list))
        texts.emplace_back(t.view());
    EXPECT_EQ(texts, (std::vector<std::string>{"5", "", "A", "C"}));
}

// When nothing usable remains the result is nullopt, not an empty string, so a caller can tell
// that there is nothing to paste.
TEST_F(FlowChecks, pasted_text_keeps_ascii_digits_and_letters_upper_cased) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"12 ab-3C", "12AB3C"}, {" 7x9-y\t", "7X9Y"},         {"-- .!", std::nullopt},
        {"", std::nullopt},     {"\u00E9\u0663\uFF14z", "Z"},  // a letter, an Arabic and a full-width digit are not ASCII
    };
    for (const auto& [text, kept] : cases) EXPECT_EQ(keep_code_characters(text), kept) << text;
}

TEST_F(FlowChecks, a_new_password_passes_the_rules_before_its_confirmation_is_compared) {
    struct Case {
        const char* password;
        const char* confirm;
        std::optional<std::string_view> key;
    };
    // Where the two fields are equal, only a rule can cause the refusal. Seven characters are too
    // few, while the eight of "password" and "12345678" are reported for other rules.
    const std::vector<Case> cases{
        {"Gr4v1ty-Wells", "Gr4v1ty-Wells", std::nullopt},
        {"Gr4v1ty-Wells", "Gr4v1ty-Well", "password-mismatch"},
        {"Gr4v1ty-Wells ", "Gr4v1ty-Wells", "password-mismatch"},  // neither field is trimmed
        {"Abc9xyz", "Abc9xyz", "password-too-short"},
        {"Abc9xyz", "other", "password-too-short"},  // the rules first
        {"password", "password", "password-common"},
        {"aaaaaaaaaa", "aaaaaaaaaa", "password-repeated"},
        {"12345678", "12345678", "password-sequence"},
        {"xxmarvin-Q7", "xxmarvin-Q7", "password-contains-email"},  // the trimmed e-mail's local part
    };
    for (const Case& c : cases) {
        LoginFormData form;
        form.email = " marvin@gmail.com ";
        form.password = base::SecretString(c.password);
        form.password_confirm = base::SecretString(c.confirm);
        // Unlike validate_email, this returns the translated message and not its key, so the
        // expected key goes through tr() below.
        const auto got = check_new_password(form);
        EXPECT_EQ(got, c.key ? std::optional<std::string>(tr(*c.key)) : std::nullopt) << c.password;
    }
}

// A form that passes the submits' field checks, so each test spoils just the one thing it is
// about. The blank after the e-mail shows whether a request carries the text as typed. The
// registration ticket is left unset.
LoginFormData filled_form() {
    LoginFormData form;
    form.email = "player@gmail.com ";
    form.password = base::SecretString("Gr4v1ty-Wells");
    form.password_confirm = base::SecretString("Gr4v1ty-Wells");
    form.keep_login = true;
    return form;
}

TEST_F(FlowChecks, the_reset_submit_refuses_an_incomplete_code_with_a_box_and_a_weak_password_with_a_tooltip) {
    LoginFormData form = filled_form();
    form.validation_error = "earlier";
    // One too few, one too many and none: the length must be exactly six. The passwords are valid
    // here, so the code alone causes the refusal.
    for (const char* code : {"12345", "1234567", ""})
        submit_reset_password(form, sent.sender, base::SecretString(code));
    EXPECT_EQ(form.validation_error, "earlier") << "the form is left as it was";
    EXPECT_FALSE(form.loading);
    ASSERT_TRUE(boxes.wait_for(3));
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.title, tr("dialog-error"));
        EXPECT_EQ(box.text, tr("code-incomplete"));
        EXPECT_EQ(box.style, platform::message_box_style(platform::MessageBoxKind::Error));
    }

    form.password_confirm = base::SecretString("Gr4v1ty-Wellz");
    submit_reset_password(form, sent.sender, base::SecretString("ABC123"));
    EXPECT_EQ(form.validation_error, tr("password-mismatch"));
    EXPECT_TRUE(form.error_on_password);
    EXPECT_FALSE(form.loading);
    // Covers all four submits above, the three with a bad code and the one with the mismatch.
    EXPECT_TRUE(sent.take().empty());
}

TEST_F(FlowChecks, the_reset_submit_sends_the_untrimmed_email_the_code_and_the_password_even_while_a_client_runs) {
    GameClientRunning client;
    LoginFormData form = filled_form();
    form.validation_error = "earlier";
    submit_reset_password(form, sent.sender, base::SecretString("ABC123"));
    EXPECT_EQ(form.validation_error, std::nullopt);
    EXPECT_TRUE(form.loading);
    const auto requests = sent.take();
    ASSERT_EQ(requests.size(), 1u);
    // std::get throws if the request is of another kind, which fails the test.
    const auto& reset = std::get<request::ResetPassword>(requests[0]);
    EXPECT_EQ(reset.email, "player@gmail.com ");
    EXPECT_EQ(reset.code.view(), "ABC123");
    EXPECT_EQ(reset.new_password.view(), "Gr4v1ty-Wells");
    EXPECT_FALSE(boxes.wait_for(1, kNoMoreBoxes)) << "the guard is not asked";
}

TEST_F(FlowChecks, the_create_password_submit_needs_a_ticket_and_no_running_client) {
    LoginFormData form = filled_form();
    // Without a ticket the submit returns quietly: no tooltip, no loading state and, as the first
    // box recorded further down is the guard's, no box either.
    submit_create_password(form, sent.sender);
    EXPECT_EQ(form.validation_error, std::nullopt);
    EXPECT_FALSE(form.loading);

    form.registration_ticket = base::SecretString("ticket-7");
    form.validation_error = "earlier";
    {
        GameClientRunning client;
        submit_create_password(form, sent.sender);
    }
    EXPECT_EQ(form.validation_error, "earlier") << "the guard's box says it; the tooltip stays";
    EXPECT_FALSE(form.loading);
    ASSERT_TRUE(boxes.wait_for(1));
    EXPECT_EQ(boxes.shown()[0].title, tr("login-blocked-game-running-title"));
    EXPECT_TRUE(sent.take().empty());

    // The same form goes through once the client is gone, so the blocked attempt left nothing
    // behind that stops a retry. The old tooltip is cleared only now.
    submit_create_password(form, sent.sender);
    EXPECT_EQ(form.validation_error, std::nullopt);
    EXPECT_TRUE(form.loading);
    const auto requests = sent.take();
    ASSERT_EQ(requests.size(), 1u);
    const auto& complete = std::get<request::CompleteRegistration>(requests[0]);
    EXPECT_EQ(complete.ticket.view(), "ticket-7");
    EXPECT_EQ(complete.password.view(), "Gr4v1ty-Wells");
    EXPECT_TRUE(complete.keep_login);
}

TEST_F(FlowChecks, the_create_password_submit_puts_a_refused_password_under_the_password_field) {
    LoginFormData form = filled_form();
    form.registration_ticket = base::SecretString("ticket-7");
    // Both fields get the same text, so the refusal comes from the length and not from a mismatch.
    form.password = form.password_confirm = base::SecretString("short");
    submit_create_password(form, sent.sender);
    EXPECT_EQ(form.validation_error, tr("password-too-short"));
    EXPECT_TRUE(form.error_on_password);
    EXPECT_FALSE(form.loading);
    EXPECT_TRUE(sent.take().empty());
}

// Runs the e-mail form's submit with the commands applied, as the calling system would.
struct EmailSubmit {
    // Kept between calls, so an overlay opened by one submit is there for the next one to find.
    engine::World world;
    void operator()(LoginFormData& form, const networking::RequestSender& requests, const core::ServerConfig& server) {
        engine::CommandQueue queue;
        engine::Commands commands(&world, &queue);
        // Read before the submit, whose own changes sit in the queue until apply. An overlay it
        // opens is therefore first seen by the following call.
        const bool open = !engine::Query<Entity, engine::With<TermsModal>>(world).is_empty();
        submit_login_form(commands, UiTheme{}, form, requests, server, open);
        queue.apply(world);
    }
    std::size_t overlays() { return engine::Query<Entity, engine::With<TermsModal>>(world).count(); }
};

TEST_F(FlowChecks, sign_in_sends_the_fields_as_typed_and_logs_the_email_but_never_the_password) {
    EmailSubmit submit;
    engine::log::Capture log;
    // Three blanks count as a password: sign-in refuses only an empty one and does not trim, as
    // old passwords need not meet the rules for new ones.
    for (const char* password : {"   ", "Gr4v1ty-Wells"}) {
        LoginFormData form = filled_form();
        form.password = base::SecretString(password);
        submit(form, sent.sender, server);
        EXPECT_TRUE(form.loading);
        const auto requests = sent.take();
        ASSERT_EQ(requests.size(), 1u);
        const auto& login = std::get<request::Login>(requests[0]);
        EXPECT_EQ(login.email, "player@gmail.com ");
        EXPECT_EQ(login.password.view(), password);
        EXPECT_EQ(login.host, "login.test");
        EXPECT_EQ(login.port, 5100);
    }
    EXPECT_EQ(submit.overlays(), 0u);
    EXPECT_TRUE(log.contains(Level::info, "Login submitted to ulmora with email: player@gmail.com "));
    // Searching for the start of the password also catches a log line that holds a shortened form
    // of it.
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("Gr4v1ty"), std::string::npos) << line.text;
}

TEST_F(FlowChecks, sign_in_without_a_password_or_with_a_running_client_sends_nothing) {
    EmailSubmit submit;
    LoginFormData form = filled_form();
    form.password = base::SecretString();
    submit(form, sent.sender, server);
    EXPECT_EQ(form.validation_error, tr("login-password-empty"));
    EXPECT_TRUE(form.error_on_password);
    EXPECT_FALSE(form.loading);

    // A fresh form drops the error left by the first half, so the empty tooltip below shows that
    // the guard reports through its box alone.
    form = filled_form();
    {
        GameClientRunning client;
        submit(form, sent.sender, server);
    }
    EXPECT_EQ(form.validation_error, std::nullopt);
    EXPECT_FALSE(form.loading);
    EXPECT_TRUE(sent.take().empty());
    ASSERT_TRUE(boxes.wait_for(1));
    EXPECT_EQ(boxes.shown()[0].text, tr("login-blocked-game-running"));
}

TEST_F(FlowChecks, sign_up_opens_one_terms_overlay_and_sends_nothing) {
    EmailSubmit submit;
    LoginFormData form = filled_form();
    form.register_mode = true;
    {
        GameClientRunning client;
        submit(form, sent.sender, server);
        EXPECT_EQ(submit.overlays(), 0u) << "a running client keeps it closed";
    }
    ASSERT_TRUE(boxes.wait_for(1));

    submit(form, sent.sender, server);
    EXPECT_EQ(submit.overlays(), 1u);
    // The form is not loading after a sign-up submit, so it is the open flag that keeps this call
    // from spawning a second overlay.
    submit(form, sent.sender, server);
    EXPECT_EQ(submit.overlays(), 1u) << "a second submit opens no second overlay";
    {
        // The guard's box comes even with the overlay open.
        GameClientRunning client;
        // The guard is thus asked before the open overlay is considered; in the other order this
        // call would end without a box.
        submit(form, sent.sender, server);
    }
    ASSERT_TRUE(boxes.wait_for(2));
    EXPECT_FALSE(form.loading);
    EXPECT_EQ(form.validation_error, std::nullopt);
    EXPECT_TRUE(sent.take().empty());

    // The overlay as the sign-up opens it: the thumb at the top, 30 % tall; register dimmed.
    const auto thumb = engine::Query<const engine::ui::Node, engine::With<TermsScrollbarThumb>>(submit.world).single();
    // Only the queued commands have run in this world, no layout or scroll system, so the values
    // read here are those the overlay was spawned with.
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->style.height, engine::ui::percent(30));
    EXPECT_EQ(thumb->style.top, engine::ui::px(0));
    const auto reg =
        engine::Query<const engine::ui::BackgroundColor, engine::With<TermsRegisterButton>>(submit.world).single();
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->color, hex_color(0x7A6430));
}

}  // namespace
}  // namespace tovik::ui::login
