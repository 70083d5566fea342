/*
 * Checks a type that holds either a value or an error, through reading, chaining, moving out and
 * its void form. The chaining cases lean on one small function that fails on odd input, so the
 * starting number decides at which step a chain breaks. The tests share no state and can run in
 * any order.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace base {
namespace {

enum class Fault { missing, broken };
using IntResult = Result<int, Fault>;

// Fails for odd n: 6 gives 3, and a second call on that 3 gives Fault::broken.
IntResult half(int n) {
    if (n % 2 != 0) return unexpected(Fault::broken);
    return n / 2;
}

TEST(Result, holds_either_a_value_or_an_error) {
    const IntResult good = 7;
    const IntResult bad = unexpected(Fault::missing);
    EXPECT_TRUE(good.has_value());
    EXPECT_TRUE(static_cast<bool>(good));
    EXPECT_EQ(*good, 7);
    EXPECT_EQ(good.value(), 7);
    EXPECT_FALSE(bad.has_value());
    EXPECT_FALSE(static_cast<bool>(bad));
    EXPECT_EQ(bad.error(), Fault::missing);
    EXPECT_THROW((void)bad.value(), BadResultAccess);
    EXPECT_EQ(good.value_or(0), 7);
    EXPECT_EQ(bad.value_or(0), 0);
    static_assert(!std::is_convertible_v<IntResult, bool>, "the bool conversion is explicit");
}

TEST(Result, chains_stop_at_the_first_error) {
    struct Case {
        int in;
        IntResult out;
    };
    const Case cases[] = {
        {8, 2},                          // 8 -> 4 -> 2
        {6, unexpected(Fault::broken)},  // 6 -> 3 fails
        {5, unexpected(Fault::broken)},  // fails at once
    };
    for (const auto& c : cases) {
        EXPECT_EQ(half(c.in).and_then(half), c.out) << c.in;
    }
    // transform wraps the plain return value of its function, so the value type changes here from
    // int to string.
    EXPECT_EQ(half(8).transform([](int n) { return std::to_string(n); }).value(), "4");
    EXPECT_EQ(half(3).transform([](int n) { return std::to_string(n); }).error(), Fault::broken);
    // or_else runs on an error alone: half(3) is replaced by -1, while half(4) passes its 2
    // through.
    EXPECT_EQ(half(3).or_else([](Fault) { return IntResult(-1); }), -1);
    EXPECT_EQ(half(4).or_else([](Fault) { return IntResult(-1); }), 2);
}

TEST(Result, moves_values_out_and_reaches_members) {
    Result<std::unique_ptr<std::string>, Fault> r = std::make_unique<std::string>("token");
    EXPECT_EQ(r->get()->size(), 5u);
    // A unique_ptr cannot be copied, so value() has to give up its content when called on an
    // rvalue.
    const std::unique_ptr<std::string> taken = std::move(r).value();
    EXPECT_EQ(*taken, "token");
    Result<std::string, std::string> text = unexpected(std::string("no file"));
    EXPECT_EQ(text.error(), "no file");
    // With equal value and error types a bare string becomes the value; an error needs unexpected
    // around it.
    Result<std::string, std::string> same_types = std::string("value");
    EXPECT_TRUE(same_types.has_value());
}

TEST(Result, void_results_carry_only_success_or_an_error) {
    const Result<void, Fault> ok;
    const Result<void, Fault> failed = unexpected(Fault::missing);
    EXPECT_TRUE(ok.has_value());
    EXPECT_NO_THROW(ok.value());
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), Fault::missing);
    EXPECT_THROW(failed.value(), BadResultAccess);
    EXPECT_EQ(ok.and_then([] { return IntResult(3); }), 3);
    EXPECT_EQ(failed.and_then([] { return IntResult(3); }).error(), Fault::missing);
    EXPECT_EQ(failed.transform([] { return 1; }).error(), Fault::missing);
    // The handler may change the error type, here from Fault to int.
    EXPECT_TRUE(failed.or_else([](Fault) { return Result<void, int>(); }).has_value());
    const Result<void, Fault> also_ok;
    EXPECT_TRUE(ok == also_ok);
    EXPECT_EQ(failed, unexpected(Fault::missing));
}

}  // namespace
}  // namespace base
