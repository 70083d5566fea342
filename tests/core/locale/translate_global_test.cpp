// The process-wide bundle table and active language. Each case starts from a fresh process under
// ctest; run together, only the first sees the table unset, so that case checks it first.
#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace tovik::locale;

BundleTable table_with(std::string_view english, std::string_view japanese) {
    return build_bundle_table({english, "", "", "", "", japanese});
}

TEST(TranslateGlobal, key_is_returned_silently_until_the_table_is_set_and_the_first_table_stays) {
    if (!bundles_installed()) {
        engine::log::Capture capture;
        EXPECT_EQ(translate("common-ok"), "common-ok");
        EXPECT_EQ(translate("code-resend-wait", FluentArgs{{"seconds", 60.0}}), "code-resend-wait");
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_TRUE(
            install_bundles(table_with("greeting = Hello\r\n", "greeting = \u3053\u3093\u306b\u3061\u306f\r\n")));
    }
    EXPECT_FALSE(install_bundles(table_with("greeting = Replaced\r\n", "")));
    set_active_language(Language::En);
    EXPECT_EQ(translate("greeting"), "Hello");
    set_active_language(Language::Ja);
    EXPECT_EQ(translate("greeting"), "\u3053\u3093\u306b\u3061\u306f");
    set_active_language(Language::Nl);
    EXPECT_EQ(translate("greeting"), "Hello");
    set_active_language(Language::En);
}

TEST(TranslateGlobal, threads_translate_while_the_language_changes) {
    // The table of the test before may already be in place; both hold the same greeting.
    (void)install_bundles(table_with("greeting = Hello\r\n", "greeting = \u3053\u3093\u306b\u3061\u306f\r\n"));
    std::vector<std::thread> readers;
    std::atomic<bool> wrong{false};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int k = 0; k < 2000; ++k) {
                auto text = translate("greeting", FluentArgs{{"unused", 1.0}});
                if (text != "Hello" && text != "\u3053\u3093\u306b\u3061\u306f") wrong = true;
            }
        });
    for (int k = 0; k < 2000; ++k) set_active_language(k % 2 ? Language::Ja : Language::En);
    for (auto& r : readers) r.join();
    set_active_language(Language::En);
    EXPECT_FALSE(wrong.load());
}

}  // namespace
