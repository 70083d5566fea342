/*
 * Holds either a success value or an error in one object, and lets callers chain further steps
 * onto it. An error is wrapped in Unexpected, so a Result can tell it from a value even when both
 * have the same type. and_then and transform run their callback only on success and otherwise
 * carry the error along, while or_else runs its callback only on an error. value() checks the
 * state and throws; operator*, operator-> and error() do not check, so callers must test the state
 * first.
 */
#pragma once
// The value of an operation that can fail: a T, or the module's own error E. Its interface is
// std::expected's, so it becomes `template <class T, class E> using Result = std::expected<T, E>;`
// once every toolchain we build with compiles <expected> (the fuzz build's clang cannot yet).
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace base {

template <class E>
class Unexpected {
public:
    constexpr explicit Unexpected(E e) : error_(std::move(e)) {}
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// Decays the argument, so a string literal is stored as a const char* rather than an array; the
// receiving Result then builds its own E from that pointer.
template <class E>
constexpr Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return Unexpected<std::decay_t<E>>(std::forward<E>(e));
}

// Thrown by value() on an error, as std::expected throws bad_expected_access.
class BadResultAccess : public std::exception {
public:
    const char* what() const noexcept override { return "bad result access"; }
};

// Declared ahead of its definition so that is_result can name it. The attribute on the type makes
// compilers warn when any function's returned Result is dropped.
template <class T, class E>
class [[nodiscard]] Result;

namespace detail {
// Tells a Result from other types; the chaining methods use it in their assertions and operator==
// uses it to choose an overload.
template <class R>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<Result<T, E>> : std::true_type {};
}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    constexpr Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    // Takes anything T can be built from. Result itself is excluded so that copies and moves reach
    // their own constructors, and std::in_place_t so that the tag constructor below gets it. The
    // default U = T lets a braced list initialise the value.
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>) constexpr Result(U&& value)
        : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    // The wrapped type may differ from E as long as E can be constructed from it.
    template <class G>
    constexpr Result(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
    template <class G>
    constexpr Result(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}
    template <class... Args>
    constexpr explicit Result(std::in_place_t, Args&&... args)
        : v_(std::in_place_index<0>, std::forward<Args>(args)...) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // The comma runs check() first, so a held error surfaces as BadResultAccess and not as
    // std::bad_variant_access.
    constexpr T& value() & { return check(), std::get<0>(v_); }
    constexpr const T& value() const& { return check(), std::get<0>(v_); }
    constexpr T&& value() && { return check(), std::get<0>(std::move(v_)); }

    // Precondition: an error is held. On a success get_if returns null, and dereferencing it is
    // undefined behaviour.
    constexpr E& error() & noexcept { return *std::get_if<1>(&v_); }
    constexpr const E& error() const& noexcept { return *std::get_if<1>(&v_); }
    constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&v_)); }

    constexpr T& operator*() & noexcept { return *std::get_if<0>(&v_); }
    constexpr const T& operator*() const& noexcept { return *std::get_if<0>(&v_); }
    constexpr T&& operator*() && noexcept { return std::move(*std::get_if<0>(&v_)); }
    // Returns null when an error is held, so r->member is valid only after a has_value() test.
    constexpr T* operator->() noexcept { return std::get_if<0>(&v_); }
    constexpr const T* operator->() const noexcept { return std::get_if<0>(&v_); }

    // The fallback is an ordinary argument, so the caller evaluates it even when a value is
    // present.
    template <class U>
    constexpr T value_or(U&& other) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(other));
    }
    template <class U>
    constexpr T value_or(U&& other) && {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(other));
    }

    // F(T) -> Result<U, E>
    template <class F>
    constexpr auto and_then(F&& f) const& {
        using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
        static_assert(detail::is_result<R>::value, "and_then needs a function returning a Result");
        if (has_value()) return std::invoke(std::forward<F>(f), **this);
        // The next step may use another error type, provided it can be constructed from E;
        // Unexpected makes R take it as an error and not as a value.
        return R(Unexpected<E>(error()));
    }
    template <class F>
    constexpr auto and_then(F&& f) && {
        using R = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
        static_assert(detail::is_result<R>::value, "and_then needs a function returning a Result");
        if (has_value()) return std::invoke(std::forward<F>(f), std::move(**this));
        // Moves the error out, so a chain on temporaries needs no copy of it and works with
        // move-only errors.
        return R(Unexpected<E>(std::move(error())));
    }

    // F(T) -> U, giving Result<U, E>
    template <class F>
    constexpr auto transform(F&& f) const& {
        using U = std::remove_cv_t<std::invoke_result_t<F, const T&>>;
        // A void result cannot be stored or passed as an argument, so the callback is run for its
        // effect and success is returned separately.
        if constexpr (std::is_void_v<U>) {
            if (!has_value()) return Result<void, E>(Unexpected<E>(error()));
            std::invoke(std::forward<F>(f), **this);
            return Result<void, E>();
        } else {
            if (!has_value()) return Result<U, E>(Unexpected<E>(error()));
            // in_place selects the value alternative whatever U is. U keeps any reference the
            // callback returns, and std::variant cannot hold references, so such a callback does
            // not compile.
            return Result<U, E>(std::in_place, std::invoke(std::forward<F>(f), **this));
        }
    }

    // F(E) -> Result<T, G>
    template <class F>
    constexpr auto or_else(F&& f) const& {
        using R = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
        static_assert(detail::is_result<R>::value, "or_else needs a function returning a Result");
        // The value is copied into R, so R's value type must be constructible from a const T&.
        if (has_value()) return R(std::in_place, **this);
        return std::invoke(std::forward<F>(f), error());
    }

    template <class U, class G>
    friend constexpr bool operator==(const Result& a, const Result<U, G>& b) {
        // The states must match before anything is dereferenced, since * and error() are each
        // valid in one state only.
        if (a.has_value() != b.has_value()) return false;
        return a.has_value() ? *a == *b : a.error() == b.error();
    }
    // The constraint leaves comparisons between two Results to the overload above.
    template <class U>
    requires(!detail::is_result<U>::value) friend constexpr bool operator==(const Result& a, const U& v) {
        return a.has_value() && *a == v;
    }
    template <class G>
    friend constexpr bool operator==(const Result& a, const Unexpected<G>& u) {
        return !a.has_value() && a.error() == u.error();
    }

private:
    constexpr void check() const {
        if (!has_value()) throw BadResultAccess();
    }
    // Index 0 is the value and index 1 the error. Access goes by index, not by type, so
    // Result<int, int> works.
    std::variant<T, E> v_;
};

// A variant cannot hold void, so success is stored here as the mere absence of an error. Default
// construction therefore means success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    constexpr Result() noexcept = default;
    template <class G>
    constexpr Result(const Unexpected<G>& u) : error_(std::in_place, u.error()), failed_(true) {}
    template <class G>
    constexpr Result(Unexpected<G>&& u) : error_(std::in_place, std::move(u).error()), failed_(true) {}

    constexpr bool has_value() const noexcept { return !failed_; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Does nothing, but lets generic code dereference a Result without a special case for void.
    constexpr void operator*() const noexcept {}
    constexpr void value() const {
        if (failed_) throw BadResultAccess();
    }

    constexpr E& error() & noexcept { return *error_; }
    constexpr const E& error() const& noexcept { return *error_; }
    constexpr E&& error() && noexcept { return std::move(*error_); }

    // F() -> Result<U, E>
    template <class F>
    constexpr auto and_then(F&& f) const {
        using R = std::remove_cvref_t<std::invoke_result_t<F>>;
        static_assert(detail::is_result<R>::value, "and_then needs a function returning a Result");
        if (has_value()) return std::invoke(std::forward<F>(f));
        return R(Unexpected<E>(error()));
    }

    // F() -> U, giving Result<U, E>
    template <class F>
    constexpr auto transform(F&& f) const {
        using U = std::remove_cv_t<std::invoke_result_t<F>>;
        if constexpr (std::is_void_v<U>) {
            if (!has_value()) return Result<void, E>(Unexpected<E>(error()));
            std::invoke(std::forward<F>(f));
            return Result<void, E>();
        } else {
            if (!has_value()) return Result<U, E>(Unexpected<E>(error()));
            return Result<U, E>(std::in_place, std::invoke(std::forward<F>(f)));
        }
    }

    // F(E) -> Result<void, G>
    template <class F>
    constexpr auto or_else(F&& f) const {
        using R = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
        static_assert(detail::is_result<R>::value, "or_else needs a function returning a Result");
        // Success carries no value, so a default-constructed R stands for it.
        if (has_value()) return R();
        return std::invoke(std::forward<F>(f), error());
    }

    template <class G>
    friend constexpr bool operator==(const Result& a, const Result<void, G>& b) {
        if (a.has_value() != b.has_value()) return false;
        // The states are equal here: two successes have nothing more to compare, two failures
        // compare their errors.
        return a.has_value() || a.error() == b.error();
    }
    template <class G>
    friend constexpr bool operator==(const Result& a, const Unexpected<G>& u) {
        return !a.has_value() && a.error() == u.error();
    }

private:
    // Engaged exactly when failed_ is true: the error constructors set both, and a moved-from
    // optional stays engaged.
    std::optional<E> error_;
    bool failed_ = false;
};

}  // namespace base
