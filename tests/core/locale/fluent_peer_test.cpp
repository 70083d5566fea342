// Our parser, bundles and translate against the reference JavaScript implementation, run by
// Node.js (tools/node/fluent-peer.mjs; its packages come from scripts/install-deps).
#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace tovik::locale;
using nlohmann::json;
namespace fs = std::filesystem;

// The paths to the Node script and its packages are built from this build-time macro, so the test
// does not depend on the working directory it is started in.
const fs::path source_dir{TOVIK_SOURCE_DIR};

// Inside single quotes the shell takes each character literally, so the one character needing care
// is the quote itself: it closes the string, adds an escaped quote and opens the string again. For
// example it's becomes 'it'\''s'. Without this a space or quote in a path would split or break the
// command in run_peer.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the reference peer on one request; fails the test when Node or its packages are missing.
json run_peer(const json& request) {
    if (!fs::exists(source_dir / "tools/node/node_modules/@fluent/bundle") ||
        !fs::exists(source_dir / "tools/node/node_modules/@fluent/syntax")) {
        ADD_FAILURE() << "tools/node/node_modules is missing: run scripts/install-deps";
        // ADD_FAILURE records the failure but does not leave the function, and FAIL cannot be used
        // where a value is returned. The null json returned here makes contains() false in the
        // callers, whose ASSERT_TRUE then ends the test before anything is indexed.
        return {};
    }
    std::string dir_template = (fs::temp_directory_path() / "fluent-peer-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
    // writable buffer, and `dir` may be built from the string only after this call.
    if (!mkdtemp(dir_template.data())) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return {};
    }
    fs::path dir{dir_template};
    { std::ofstream(dir / "request.json", std::ios::binary) << request.dump(); }
    // The braces around the stream above have already closed it, so the whole request is on disk
    // before Node opens the file. The answer comes back through redirected standard output, which
    // keeps Node's error output visible on the test's own.
    std::string command = "node " + shell_quote((source_dir / "tools/node/fluent-peer.mjs").string()) + " " +
                          shell_quote((dir / "request.json").string()) + " > " +
                          shell_quote((dir / "answer.json").string());
    int rc = std::system(command.c_str());
    std::ifstream in(dir / "answer.json", std::ios::binary);
    std::stringstream answer;
    answer << in.rdbuf();
    // The answer is in memory by now. Removing the folder before looking at `rc` means a failed
    // run cleans up as well.
    fs::remove_all(dir);
    if (rc != 0) {
        ADD_FAILURE() << "the reference peer failed (" << rc << "): " << command;
        return {};
    }
    // Output that is not JSON makes parse throw, which GoogleTest reports as a failure of the
    // calling test.
    return json::parse(answer.str());
}

// Our parse in the peer's shape: messages, terms and junk (comments are left out, since where a
// comment attaches is not something the two trees agree to represent alike).
json our_entries(std::string_view source) {
    // Starts as an array and not as null, so that a source with no entries gives [] when dumped,
    // as the comparison by text needs.
    json entries = json::array();
    for (const auto& entry : parse_resource(source).entries) {
        if (const auto* m = std::get_if<Message>(&entry)) {
            entries.push_back({{"type", m->is_term ? "Term" : "Message"}, {"id", m->id}});
        } else if (const auto* j = std::get_if<Junk>(&entry)) {
            // Offsets are compared as plain numbers, so `start`, `end` and `position` must count
            // in the same unit as the peer's answer. Some inputs place multi-byte letters before
            // the error to make a difference in units show.
            entries.push_back({{"type", "Junk"},
                               {"start", j->start},
                               {"end", j->end},
                               {"code", j->error.code},
                               {"message", j->error.message},
                               {"position", j->error.position}});
        }
    }
    return entries;
}

// An empty set of arguments becomes {} and stays distinct from null, which the requests use for a
// call without arguments. A value that is neither text nor double would make std::get throw, so a
// new kind of argument needs its own branch here.
json to_json(const FluentArgs& args) {
    json out = json::object();
    for (const auto& [name, value] : args) {
        if (const auto* text = std::get_if<std::string>(&value))
            out[name] = *text;
        else
            out[name] = std::get<double>(value);
    }
    return out;
}

// Sample arguments for every variable the message uses: texts (with non-ASCII letters), or the
// same number for all (whole and below 1000: the reference groups digits and writes
// locale-specific decimal marks, which our texts deliberately do not).
FluentArgs text_args(const std::vector<std::string>& names) {
    FluentArgs args;
    // Each text contains the variable's own name, so two variables swapped in a message give a
    // visibly different result. For a variable `n` the value is «n é日».
    for (const auto& n : names) args[n] = "\u00ab" + n + " \u00e9\u65e5\u00bb";
    return args;
}
FluentArgs number_args(const std::vector<std::string>& names) {
    FluentArgs args;
    for (const auto& n : names) args[n] = 42.0;
    return args;
}

// The calls are collected for all languages first and sent in one request, so Node starts once.
// The answer is then walked in the same order while our side formats each message through
// translate, which also lets the test compare what is logged.
TEST(FluentPeer, every_catalogue_message_formats_like_the_reference) {
    const auto& catalogues = compiled_catalogues();
    ASSERT_TRUE(install_bundles(build_bundle_table(catalogues)));

    // Per language: for each message, a call with text arguments, one with numbers, one without.
    struct Call {
        std::string id;
        // Empty means the call passes no arguments: it is sent as null and picks the one-parameter
        // translate below.
        std::optional<FluentArgs> args;
    };
    // The outer index is index_of(language) and the inner one is the position in that language's
    // "calls". Both lists are filled in the same loop turn, which is what lets results[k] be
    // matched with mine[k].
    std::vector<std::vector<Call>> calls(language_count);
    json request = {{"format", json::array()}};
    for (auto language : all_languages) {
        auto resource = parse_resource(catalogues[index_of(language)]);
        json lang_calls = json::array();
        for (const auto& id : resource.message_ids()) {
            const Message* m = resource.message(id);
            // A message with attributes only has no value to search for variables. It is still
            // sent, so that call numbers stay aligned, and its results are skipped later as
            // "missing".
            auto names = m->value ? variable_names(*m->value) : std::vector<std::string>{};
            // Three calls are made even for a message without variables. The first two then pass
            // an empty set and the third passes none, which checks that the two translate
            // overloads agree with the reference.
            for (auto args :
                 {std::optional(text_args(names)), std::optional(number_args(names)), std::optional<FluentArgs>()}) {
                lang_calls.push_back({{"id", id}, {"args", args ? to_json(*args) : json(nullptr)}});
                calls[index_of(language)].push_back({id, args});
            }
        }
        // Requests are appended in all_languages order but answers are read by index_of(language),
        // so the two orders must be the same.
        request["format"].push_back({{"locale", std::string(language_code(language))},
                                     {"source", std::string(catalogues[index_of(language)])},
                                     {"calls", lang_calls}});
    }
    json answer = run_peer(request);
    ASSERT_TRUE(answer.contains("format"));

    std::size_t compared = 0;
    for (auto language : all_languages) {
        const auto code = std::string(language_code(language));
        const json& theirs = answer["format"][index_of(language)];
        auto resource = parse_resource(catalogues[index_of(language)]);
        // The ids have to be compared before the resource is moved into the bundle below.
        EXPECT_EQ(json(resource.message_ids()), theirs["ids"]) << code;
        // This bundle serves only to compare the messages about overridden keys. The formatting
        // below goes through translate and the bundles installed at the start.
        Bundle bundle(code);
        EXPECT_EQ(json(bundle.add_resource(std::move(resource))), theirs["overriding"]) << code;

        // translate takes no language, so the active one decides which catalogue the calls below
        // are checked against.
        set_active_language(language);
        const auto& mine = calls[index_of(language)];
        for (std::size_t k = 0; k < mine.size(); ++k) {
            const json& result = theirs["results"][k];
            if (result.contains("missing")) continue;  // no value: ours falls back to English
            // A new capture for each call, made before translate runs, so that the lines counted
            // below belong to this message alone.
            engine::log::Capture capture;
            std::string text = mine[k].args ? translate(mine[k].id, *mine[k].args) : translate(mine[k].id);
            EXPECT_EQ(text, result["value"].get<std::string>()) << code << " " << mine[k].id;

            // The expected log line is built from the reference's error texts but put together
            // with our describe(). However many errors a call has, they make one line, and a call
            // without errors must log nothing.
            std::vector<FormatError> errors;
            for (const auto& e : result["errors"]) errors.push_back({e.get<std::string>()});
            std::vector<engine::log::CapturedLine> expected_log;
            if (!errors.empty())
                expected_log.push_back({engine::log::Level::warning, "Translation errors in " + mine[k].id + " (" +
                                                                         code + "): " + describe(errors)});
            EXPECT_EQ(capture.lines().size(), expected_log.size()) << code << " " << mine[k].id;
            // The EXPECT above does not stop the test, so the size is checked again before the
            // first line is read.
            if (!expected_log.empty() && capture.lines().size() == 1) {
                EXPECT_EQ(capture.lines()[0].text, expected_log[0].text);
            }
            ++compared;
        }
    }
    // The active language is shared by the whole process, and other tests expect to find English.
    set_active_language(Language::En);
    // Without this the test would pass unnoticed if every result were "missing" and the comparison
    // never ran.
    EXPECT_GT(compared, 0u);
}

// Unlike the catalogue test this one formats through a Bundle directly, so the error list can be
// compared without going through the log.
TEST(FluentPeer, tricky_valid_values_format_like_the_reference) {
    const std::string sources[] = {
        "key = Hello   \n",
        "key = one\n    two\n      three\n",
        "key =\n      deep\n    shallow\n",
        "key =\n    one\n\n\n    two\n\n\n",
        "key = one\n        \n    two\n",
        "key =\r\n    one\r\n\r\n    two\r\n",
        "key = { $v }\n    trailing { $v }   \n",
        "key = one\n{ $v }\n",
        "key = one\n  { $v }\n    two\n",
        "key =\n  { $v } sits\n    deeper\n",
        "key = a{{ \"b\" }}c { 1.50 } { -3 } { 007 }\n",
        "key = { \"a\\\"b\\\\c\\u00e9\\U01F600\" }\n",
        "other = X\nkey = <{ other }> { missing } { other.attr }\n",
        "-t = T{ $p }\nkey = { -t(p: \"1\") } { -t } { -nope }\n",
        "key = { $v ->\n    [a] Alpha\n   *[other] Other { $v }\n}\n",
        "key = { 3 ->\n    [3] Three\n   *[other] Other\n}\n",
        "key = { $missing ->\n    [a] A\n   *[b] B\n} end\n",
        "a = x{ b }\nb = y{ a }\nkey = { a }\n",
        "key = caf\u00e9 { $v } \u65e5\u672c\u8a9e\n",
        "key = first\nkey = second\n",
        "key = x\r",
    };
    json request = {{"format", json::array()}};
    // The only argument is `v`. Names such as $missing and $p inside { -t } are left unresolved on
    // purpose, to compare the fallback text and the errors as well.
    FluentArgs args{{"v", std::string("a")}};
    for (const auto& s : sources)
        request["format"].push_back(
            {{"locale", "en"}, {"source", s}, {"calls", json::array({{{"id", "key"}, {"args", to_json(args)}}})}});
    json answer = run_peer(request);
    ASSERT_TRUE(answer.contains("format"));

    for (std::size_t i = 0; i < std::size(sources); ++i) {
        const json& theirs = answer["format"][i];
        Bundle bundle("en");
        auto resource = parse_resource(sources[i]);
        // Printing the source as json shows its line ends and control characters as escapes, so
        // inputs that differ only in CR or blank lines can be told apart.
        EXPECT_EQ(json(resource.message_ids()), theirs["ids"]) << json(sources[i]);
        EXPECT_EQ(json(bundle.add_resource(std::move(resource))), theirs["overriding"]) << json(sources[i]);
        const json& result = theirs["results"][0];
        const Message* m = bundle.message("key");
        // Both sides must agree on whether "key" has a value. This is an ASSERT because the lines
        // below read the value.
        ASSERT_EQ(m != nullptr && m->value.has_value(), !result.contains("missing")) << json(sources[i]);
        if (!m) continue;
        std::vector<FormatError> errors;
        EXPECT_EQ(bundle.format_pattern(*m->value, &args, errors), result["value"].get<std::string>())
            << json(sources[i]);
        // An explicit array, so that a result without errors compares equal to the reference's
        // empty list and not to null.
        json our_errors = json::array();
        for (const auto& e : errors) our_errors.push_back(e.message);
        EXPECT_EQ(our_errors, result["errors"]) << json(sources[i]);
    }
}

TEST(FluentPeer, parser_reports_errors_where_the_reference_does) {
    // A vector and not a plain array, because the catalogues are appended below. Each string is
    // parsed on its own, and its index is also the index of its answer.
    std::vector<std::string> sources = {
        // unterminated placeables
        "key = { $name\nnext = ok\n",
        "key = { $name",
        "key = {{ $x }\nnext = ok\n",
        // missing value, missing "=", bad keys
        "key =\nnext = ok\n",
        "key\nnext = ok\n",
        "1key = x\nnext = ok\n",
        "ke?y = x\n",
        "\u00e9 = x\nkey = y\n",
        "key = \u00fcn\u00efcode { $x\nnext = y\n",
        // tab indentation is not indentation
        "key =\n\tvalue\nnext = ok\n",
        "key = a\n\tb\nnext = ok\n",
        // stray closing braces, special line starts
        "key = a } b\nnext = ok\n",
        "key = a\n}\nnext = ok\n",
        "key = { $x }}\n",
        "key = a\n   *[x] b\nnext = ok\n",
        "key = x\n.attr = y\n",
        "key =\n    .attr =\nnext = ok\n",
        // CR LF variants
        "key = { $x\r\nnext = ok\r\n",
        "key =\r\nnext = ok\r\n",
        "a = 1\r\n\r\n  \r\nb\r\nc = 3\r\n",
        "# c\r\n#\r\n# d\r\nkey = v\r\n",
        "key = x\r",
        "key = a\r\n\tb\r\nnext = ok\r\n",
        // a key defined twice parses as two messages
        "a = 1\na = 2\n",
        // terms, attributes, selectors and calls (unused by the catalogues)
        "-term =\nnext = ok\n",
        "key = { -term.attr }\n",
        "key = { $x ->\n [a] A\n}\n",
        "key = { $x ->\n}\n",
        "key = { msg ->\n *[a] A\n}\n",
        "key = { msg.attr ->\n *[a] A\n}\n",
        "key = { -term ->\n *[a] A\n}\n",
        "key = { { $x } ->\n *[a] A\n}\n",
        "key = { $x ->\n *[a] A\n *[b] B\n}\n",
        "key = { $x ->\n *[] A\n}\n",
        "key = { $x -> *[a] A }\n",
        "key = { lower() }\n",
        "key = { F(a: 1, a: 2) }\n",
        "key = { F(a: 1, 2) }\n",
        "key = { F(a.b: 1) }\n",
        "key = { F(a: b) }\n",
        // literals
        "key = { \"unterminated }\nnext = ok\n",
        "key = { \"\\q\" }\n",
        "key = { \"\\u12\" }\n",
        "key = { \"\\u12",
        "key = { 1.x }\n",
        "key = { - }\n",
        "key = { }\n",
        // comments
        "#bad comment\nkey = x\n",
        "##\n## group\n###resource\nkey = x\n",
        // nothing at all
        "",
        "\n\n   \n",
        "# only a comment",
        "junk line\n\n\nkey = x\n  continued\n",
    };
    // The shipped catalogues take part too: both sides must find no junk and the same messages.
    for (auto text : compiled_catalogues()) sources.emplace_back(text);

    json request = {{"parse", sources}};
    json answer = run_peer(request);
    ASSERT_TRUE(answer.contains("parse"));
    // The objects keep their keys sorted, so equal entries give equal text whatever order the
    // fields were added in. EXPECT lets the loop go on, and one run lists all the inputs that
    // differ.
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(our_entries(sources[i]).dump(), answer["parse"][i].dump())
            << "input " << i << ": " << json(sources[i].substr(0, 200)).dump();
}

}  // namespace
