// The terms overlay's legal texts fetched from a loopback nginx over HTTPS: the request path, the
// cache, the error text and the answers for a language the player no longer reads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "tests/networking/https_server.hpp"
#include "tests/ui/login/overlay_fixture.hpp"
#include "ui/login/legal_texts.hpp"
#include "ui/login/terms_modal.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using locale::Language;
using testing::OverlayWindow;

const char* kTermsEn =
    R"({"version": 1, "title": "Terms of Use", "sections": [{"heading": "Acceptance", "paragraphs": ["You agree.", "Read it."]}, {"heading": "Accounts", "paragraphs": ["One each."]}, {"heading": "Conduct", "paragraphs": []}]})";
const char* kPrivacyEn =
    R"({"version": 1, "title": "Privacy Policy", "sections": [{"heading": "Data", "paragraphs": ["E-mail only."]}]})";
const char* kTermsPt =
    R"({"version": 1, "title": "Termos de Uso", "sections": [{"heading": "Aceite", "paragraphs": ["Você concorda."]}]})";
const char* kPrivacyPt =
    R"({"version": 1, "title": "Política de Privacidade", "sections": [{"heading": "Dados", "paragraphs": ["Só o e-mail."]}]})";
const char* kTermsFr =
    R"({"version": 1, "title": "Conditions", "sections": [{"heading": "Accord", "paragraphs": ["Vous acceptez."]}]})";
const char* kPrivacyFr =
    R"({"version": 1, "title": "Confidentialité", "sections": [{"heading": "Données", "paragraphs": ["Courriel."]}]})";

class LegalTexts : public ::testing::Test {
protected:
    void SetUp() override {
        server.legal("terms", "en", kTermsEn);
        server.legal("privacy", "en", kPrivacyEn);
        server.legal("terms", "pt-br", kTermsPt);
        server.legal("privacy", "pt-br", kPrivacyPt);
        server.legal("terms", "fr", kTermsFr);
        server.legal("privacy", "fr", kPrivacyFr);
        w.emplace([&](engine::App& app) {
            core::LauncherConfig config;
            config.api_base_url = server.base() + "///";
            app.insert_resource(std::move(config));
            TermsLoader loader;
            loader.ca_file = server.ca();
            app.insert_resource(std::move(loader));
            // Polling first: a download started in a frame is looked at from the next frame on, so
            // a test can change the language before any answer can be seen.
            app.add_systems(engine::Update, engine::system(show_legal_texts).when_inputs_change());
            app.add_systems(engine::Update,
                            engine::system(start_terms_fetch).after(show_legal_texts).when_inputs_change());
        });
    }

    TermsLoader& loader() { return *w->world().resource_mut<TermsLoader>(); }
    // A look that marks nothing changed: while a download runs only its answer may wake the poll.
    const TermsLoader& seen() { return *w->world().resource<TermsLoader>(); }
    void language(Language l) {
        w->world().resource_mut<locale::CurrentLanguage>()->language = l;
        w->frame();  // the process-wide language follows in pre-update
    }
    void open() {
        w->spawn([](engine::Commands& c, const UiTheme& t) { spawn_terms_modal(c, t); });
    }
    void close() {
        for (Entity e : engine::Query<Entity, engine::With<TermsModal>>(w->world())) w->world().despawn(e);
    }
    // Frames until no download is in flight (bounded for a loaded machine), and one more.
    void until_answered() {
        for (int i = 0; i < 1000 && seen().receiver; ++i) {
            w->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(seen().receiver) << "no answer in time";
        w->frame();
    }
    bool filled() { return w->count<TermsBodyFilled>() == 1; }
    std::vector<std::string> body_texts() { return w->texts(w->single<TermsBody>()); }

    tovik::testing::HttpsServer server;
    std::optional<OverlayWindow> w;
};

TEST_F(LegalTexts, brazilian_portuguese_asks_for_pt_br_after_one_slash_and_fills_the_body_and_the_slot) {
    language(Language::PtBr);
    open();
    w->frame();
    EXPECT_EQ(loader().pending_language, Language::PtBr);
    until_answered();
    EXPECT_EQ(server.requests(2),
              (std::vector<std::string>{"/v1/legal/ulmora/terms?lang=pt-br", "/v1/legal/ulmora/privacy?lang=pt-br"}));
    ASSERT_TRUE(filled());
    EXPECT_EQ(loader().cached_language, Language::PtBr);
    EXPECT_FALSE(loader().pending_language);
    w->frame();  // the keyed texts are filled by the translation refresh
    EXPECT_EQ(body_texts(),
              (std::vector<std::string>{"Termos de Uso", "1. Aceite", "Você concorda.", "Política de Privacidade",
                                        "1. Dados", "Só o e-mail.", locale::translate("terms-consent")}));
    const Entity checkbox = w->single<TermsAcceptCheckbox>();
    ASSERT_FALSE(checkbox.is_null());
    EXPECT_EQ(w->world().parent_of(checkbox), w->single<TermsAcceptSlot>());
    EXPECT_FALSE(w->world().get<CheckboxState>(checkbox)->checked);
    EXPECT_EQ(w->texts(checkbox), (std::vector<std::string>{"", locale::translate("terms-accept")}));
}

TEST_F(LegalTexts, sections_are_numbered_each_after_a_4px_spacer_and_a_second_overlay_comes_from_the_cache) {
    open();
    w->frame();
    until_answered();
    ASSERT_TRUE(filled());
    const auto body = w->children(w->single<TermsBody>());
    // Title; three sections of spacer, heading, paragraphs; the 16 px spacer; the privacy policy.
    ASSERT_GE(body.size(), 10u);
    for (std::size_t i : {1u, 5u, 8u})
        EXPECT_EQ(w->world().get<engine::ui::Node>(body[i])->style.height, engine::ui::px(4));
    EXPECT_EQ(w->texts(body[2]), std::vector<std::string>{"1. Acceptance"});
    EXPECT_EQ(w->texts(body[6]), std::vector<std::string>{"2. Accounts"});
    EXPECT_EQ(w->texts(body[9]), std::vector<std::string>{"3. Conduct"}) << "a section without paragraphs";
    EXPECT_EQ(w->world().get<engine::ui::Node>(body[10])->style.height, engine::ui::px(16));

    close();
    w->frame();
    open();
    w->frame();
    EXPECT_TRUE(filled()) << "filled in the overlay's first frame";
    EXPECT_FALSE(loader().receiver);
    EXPECT_EQ(server.requests(2).size(), 2u) << "no second download";
}

TEST_F(LegalTexts, a_failed_download_shows_the_error_text_and_no_checkbox) {
    w->world().resource_mut<core::LauncherConfig>()->api_base_url = "http://127.0.0.1:1/";
    engine::log::Capture capture;
    open();
    w->frame();
    until_answered();
    ASSERT_TRUE(filled());
    w->frame();
    EXPECT_EQ(body_texts(), std::vector<std::string>{locale::translate("terms-error")});
    EXPECT_EQ(w->count<TermsAcceptCheckbox>(), 0u);
    EXPECT_TRUE(capture.contains(
        engine::log::Level::warning,
        "Failed to load legal texts: " +
            locale::translate("install-error-insecure-url", {{"url", std::string("http://127.0.0.1:1")}})));
    EXPECT_FALSE(loader().cached);

    // A thread that ends without a word, with a body waiting.
    close();
    w->frame();
    auto [sender, receiver] = engine::channel<networking::LegalTextsResult>();
    loader().receiver = std::move(receiver);
    loader().pending_language = Language::En;
    { auto dropped = std::move(sender); }
    const Entity body = w->world().spawn(engine::ui::Node{}, TermsBody{});
    w->frame();
    EXPECT_TRUE(capture.contains(engine::log::Level::warning, "Failed to load legal texts: download thread ended"));
    EXPECT_FALSE(loader().receiver);
    EXPECT_FALSE(loader().pending_language);
    w->frame();
    EXPECT_EQ(w->texts(body), std::vector<std::string>{locale::translate("terms-error")});
}

TEST_F(LegalTexts, an_answer_for_a_language_no_longer_read_is_cached_but_not_shown) {
    language(Language::Fr);
    open();
    w->frame();
    ASSERT_EQ(loader().pending_language, Language::Fr);
    language(Language::En);  // while the French download runs
    until_answered();
    EXPECT_EQ(loader().cached_language, Language::Fr) << "the language of the request";
    EXPECT_FALSE(filled()) << "French texts are not shown to an English reader";
    EXPECT_EQ(body_texts(), std::vector<std::string>{locale::translate("terms-loading")});

    // Reopened in English: a new download, shown.
    close();
    w->frame();
    open();
    w->frame();
    until_answered();
    ASSERT_TRUE(filled());
    EXPECT_EQ(body_texts().front(), "Terms of Use");
    EXPECT_EQ(server.requests(4).size(), 4u);

    // Back to French: the cache now holds English, so French is downloaded again.
    close();
    language(Language::Fr);
    open();
    w->frame();
    EXPECT_EQ(loader().pending_language, Language::Fr);
    until_answered();
    EXPECT_EQ(body_texts().front(), "Conditions");
}

// The body left waiting by an answer in another language is filled as soon as the player reads that
// language again, with no download and nothing else moving but the language.
TEST_F(LegalTexts, a_waiting_body_is_filled_once_the_player_reads_the_cached_language_again) {
    language(Language::Fr);
    open();
    w->frame();
    language(Language::En);  // while the French download runs
    until_answered();
    ASSERT_EQ(seen().cached_language, Language::Fr);
    ASSERT_FALSE(filled());
    for (int i = 0; i < 3; ++i) w->frame();

    language(Language::Fr);
    EXPECT_TRUE(filled()) << "filled in the frame the language became active";
    w->frame();
    EXPECT_EQ(body_texts().front(), "Conditions");
    EXPECT_EQ(server.requests(2).size(), 2u) << "no second download";
}

TEST_F(LegalTexts, the_cache_in_the_current_language_fills_the_body_while_another_language_downloads) {
    open();
    w->frame();
    until_answered();
    close();
    w->frame();
    ASSERT_EQ(loader().cached_language, Language::En);

    // A Spanish download still in flight (its worker has not answered yet).
    auto [sender, receiver] = engine::channel<networking::LegalTextsResult>();
    loader().receiver = std::move(receiver);
    loader().pending_language = Language::Es;
    open();
    w->frame();
    EXPECT_TRUE(filled()) << "the English cache serves the English reader";
    EXPECT_EQ(body_texts().front(), "Terms of Use");
    EXPECT_TRUE(loader().receiver) << "the Spanish download goes on";

    // Its answer is kept for Spanish and does not touch the body shown.
    networking::LegalDocument es{1, "Términos", {{"Acuerdo", {"Acepta."}}}};
    sender.send(networking::LegalTextsResult(std::make_pair(es, es)));
    w->frame();
    EXPECT_EQ(loader().cached_language, Language::Es);
    EXPECT_EQ(body_texts().front(), "Terms of Use");
    EXPECT_EQ(server.requests(2).size(), 2u);
}

TEST(LegalTextCodes, every_language_is_asked_for_in_ascii_lower_case) {
    const std::vector<std::pair<Language, std::string>> cases{{Language::En, "en"}, {Language::PtBr, "pt-br"},
                                                              {Language::Es, "es"}, {Language::Fr, "fr"},
                                                              {Language::Nl, "nl"}, {Language::Ja, "ja"}};
    for (const auto& [language, code] : cases) EXPECT_EQ(legal_language_code(language), code);
}

}  // namespace
}  // namespace tovik::ui::login
