/*
 * Turns a parsed Fluent pattern into text and keeps the tables in which its references are looked
 * up. format_pattern returns plain text directly and otherwise starts a Resolver, which walks the
 * pattern's elements and resolves each expression to a Value. References to messages, terms and
 * attributes, and the variants of a select, lead back into pattern_text, so nested patterns share
 * one placeable count, one set of open patterns and one fatal flag. Problems are appended to the
 * caller's error list while a braced fallback goes into the text.
 */
#include "core/locale/format.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <set>

namespace tovik::locale {
namespace {

// Billion-laughs guard: a message may expand at most this many placeables in one formatting.
constexpr int max_placeables = 100;

// The result of one expression, kept typed until it is written out so that select can tell the
// number 1 from the text "1".
struct Value {
    enum class Kind { text, number, none } kind = Kind::none;
    std::string text;  // text, or the fallback shown in braces for none
    double number = 0;
    int min_fraction = 0;

    static Value of_text(std::string s) { return {Kind::text, std::move(s), 0, 0}; }
    static Value of_number(double v, int fraction = 0) { return {Kind::number, {}, v, fraction}; }
    static Value none(std::string fallback = "???") { return {Kind::none, std::move(fallback), 0, 0}; }

    std::string to_string() const {
        switch (kind) {
            case Kind::text: return text;
            case Kind::number: return format_number(number, min_fraction);
            case Kind::none: return "{" + text + "}";
        }
        return {};
    }
};

// Holds the state of a single formatting. The bundle, the arguments and the error list are
// borrowed, so they must outlive it.
class Resolver {
public:
    Resolver(const Bundle& bundle, const FluentArgs* args, std::vector<FormatError>& errors)
        : bundle_(bundle), args_(args), errors_(errors) {}

    std::string format(const Pattern& pattern) {
        auto out = pattern_text(pattern);
        if (fatal_) return Value::none().to_string();
        return out;
    }

private:
    void report(std::string message) { errors_.push_back(FormatError{std::move(message)}); }

    std::string pattern_text(const Pattern& pattern) {
        if (active_.count(&pattern)) {
            report("Cyclic reference");
            return Value::none().to_string();
        }
        active_.insert(&pattern);
        std::string out;
        for (const auto& element : pattern) {
            if (element.is_text) {
                out += element.text;
                continue;
            }
            // The count runs on through nested patterns and is not reset, so the 101st placeable
            // of the whole formatting stops it.
            if (++placeables_ > max_placeables) {
                // The limit can be met again after the first hit, for example when a term's
                // argument reaches it and the term's own pattern is still run afterwards; the flag
                // keeps this to one error.
                if (!fatal_)
                    report(fmt::format("Too many placeables expanded: {}, max allowed is {}", placeables_,
                                       max_placeables));
                fatal_ = true;
                break;
            }
            out += resolve(element.expression).to_string();
            // A nested pattern may have set the flag. Leaving the loop, rather than returning,
            // still passes the erase below.
            if (fatal_) break;
        }
        // Closing the pattern lets the same message be used twice side by side; just nesting
        // counts as a cycle.
        active_.erase(&pattern);
        return out;
    }

    Value resolve(const Expression& e) {
        using K = Expression::Kind;
        switch (e.kind) {
            case K::string_literal: return Value::of_text(e.name);
            case K::number_literal: return Value::of_number(e.number, e.precision);
            case K::variable: return variable(e.name);
            case K::message: return message_reference(e);
            case K::term: return term_reference(e);
            case K::function:
                // The catalogues call no functions; none is provided.
                report(fmt::format("Unknown function: {}()", e.name));
                return Value::none(e.name + "()");
            case K::select: return select(e);
            // A placeable nested inside an expression is unwrapped without adding to the count,
            // which pattern_text keeps for its own elements.
            case K::placeable: return resolve(e.arguments.front());
        }
        return Value::none();
    }

    Value variable(const std::string& name) {
        // Inside a term its parameters replace the caller's arguments entirely, with no fallback
        // to args_. This also holds for messages referenced from within the term, as
        // message_reference leaves params_ alone.
        const FluentArgs* source = params_ ? params_ : args_;
        const FluentValue* found = nullptr;
        if (source) {
            auto it = source->find(name);
            if (it != source->end()) found = &it->second;
        }
        if (!found) {
            // Inside a term, missing parameters are expected and not an error.
            if (!params_) report(fmt::format("Unknown variable: ${}", name));
            return Value::none("$" + name);
        }
        if (const auto* text = std::get_if<std::string>(found)) return Value::of_text(*text);
        return Value::of_number(std::get<double>(*found));
    }

    Value message_reference(const Expression& e) {
        const Message* m = bundle_.message(e.name);
        if (!m) {
            report(fmt::format("Unknown message: {}", e.name));
            return Value::none(e.name);
        }
        if (e.attribute) return attribute(*m, *e.attribute, e.name);
        if (!m->value) {
            report(fmt::format("No value: {}", e.name));
            return Value::none(e.name);
        }
        // The expanded pattern is text even when it reads as a number, so as a selector it matches
        // no number key.
        return Value::of_text(pattern_text(*m->value));
    }

    // shown_id serves the fallback alone: a missing attribute "title" of message "menu" gives
    // "{menu.title}".
    Value attribute(const Message& m, const std::string& name, const std::string& shown_id) {
        for (const auto& a : m.attributes)
            if (a.id == name) return Value::of_text(pattern_text(a.value));
        report(fmt::format("Unknown attribute: {}", name));
        return Value::none(shown_id + "." + name);
    }

    Value term_reference(const Expression& e) {
        // The bundle keys terms without the leading hyphen; it is put back for errors and
        // fallbacks.
        std::string id = "-" + e.name;
        const Message* t = bundle_.term(e.name);
        if (!t) {
            report(fmt::format("Unknown term: {}", id));
            return Value::none(id);
        }
        // Every term reference sees only its own named arguments.
        FluentArgs params;
        // Values are resolved while params_ still points to the surrounding scope, so a variable
        // passed to the term is looked up there. An unresolved value is passed on as its braced
        // text, such as "{$name}".
        for (const auto& n : e.named) {
            Value v = resolve(n.value);
            if (v.kind == Value::Kind::number)
                params[n.name] = v.number;
            else
                params[n.name] = v.to_string();
        }
        for (const auto& a : e.arguments) resolve(a);  // positional ones are evaluated and dropped
        // Terms can nest, so the surrounding scope is put back before returning. params is a
        // local, and a pointer left to it would dangle.
        const FluentArgs* saved = params_;
        params_ = &params;
        Value out;
        if (e.attribute) {
            bool found = false;
            for (const auto& a : t->attributes)
                if (a.id == *e.attribute) {
                    out = Value::of_text(pattern_text(a.value));
                    found = true;
                    break;
                }
            if (!found) {
                report(fmt::format("Unknown attribute: {}", *e.attribute));
                out = Value::none(id + "." + *e.attribute);
            }
        } else {
            out = Value::of_text(pattern_text(*t->value));
        }
        params_ = saved;
        return out;
    }

    // Keys match a text selector by equal text and a number selector by equal value; plural
    // categories are not used by the catalogues, so a number never matches a word key.
    Value select(const Expression& e) {
        // A selector that did not resolve skips the keys and falls to the default variant. Inside
        // a term this happens silently for a parameter that was not passed.
        Value selector = resolve(e.arguments.front());
        if (selector.kind != Value::Kind::none) {
            for (const auto& v : e.variants) {
                bool match = v.key.is_number ? selector.kind == Value::Kind::number && selector.number == v.key.number
                                             : selector.kind == Value::Kind::text && selector.text == v.key.name;
                if (match) return Value::of_text(pattern_text(v.value));
            }
        }
        for (const auto& v : e.variants)
            if (v.is_default) return Value::of_text(pattern_text(v.value));
        report("No default");
        return Value::none();
    }

    const Bundle& bundle_;
    const FluentArgs* args_;
    // Null outside terms, which is how variable decides whether a missing name is an error.
    const FluentArgs* params_ = nullptr;
    std::vector<FormatError>& errors_;
    std::set<const Pattern*> active_;
    int placeables_ = 0;
    bool fatal_ = false;
};

}  // namespace

std::string format_number(double value, int min_fraction_digits) {
    // NaN and the infinities return early, so the zero padding below does not touch them.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-\u221E" : "\u221E";
    // Fixed notation can take over 300 characters, as for 1e308 or 1e-308, and the buffer leaves
    // room for that. Without a precision, to_chars writes the shortest digits that read back as
    // the same value.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, ec == std::errc() ? end : buf);
    // Pads but does not cut: 1.5 with 2 has one fraction digit and gets one zero, 2 with 1 becomes
    // "2.0", and 1.234 with 2 stays as it is.
    if (min_fraction_digits > 0) {
        auto dot = out.find('.');
        int have = dot == std::string::npos ? 0 : static_cast<int>(out.size() - dot - 1);
        if (dot == std::string::npos) out += '.';
        out.append(static_cast<std::size_t>(std::max(0, min_fraction_digits - have)), '0');
    }
    return out;
}

std::string describe(const std::vector<FormatError>& errors) {
    std::string out = "[";
    for (std::size_t k = 0; k < errors.size(); ++k) {
        if (k) out += ", ";
        out += errors[k].message;
    }
    return out + "]";
}

Bundle::Bundle(std::string locale) : locale_(std::move(locale)) {}

std::vector<std::string> Bundle::add_resource(Resource resource) {
    // The tables keep raw pointers into the resource, so it is moved to the heap before they are
    // taken. Moving the owner into resources_ later leaves its address unchanged.
    auto owned = std::make_unique<const Resource>(std::move(resource));
    std::vector<std::string> errors;
    for (const auto& entry : owned->entries) {
        const auto* m = std::get_if<Message>(&entry);
        if (!m) continue;
        auto& table = m->is_term ? terms_ : messages_;
        // emplace leaves an existing entry alone and tells so through second. Messages and terms
        // have separate tables, so one id used in both is no repeat.
        if (!table.emplace(m->id, m).second)
            errors.push_back(m->is_term ? fmt::format("Attempt to override an existing term: \"-{}\"", m->id)
                                        : fmt::format("Attempt to override an existing message: \"{}\"", m->id));
    }
    resources_.push_back(std::move(owned));
    return errors;
}

// The returned pointer refers to a resource owned by the bundle and must not outlive it.
const Message* Bundle::message(std::string_view id) const {
    auto it = messages_.find(id);
    return it == messages_.end() ? nullptr : it->second;
}

const Message* Bundle::term(std::string_view id) const {
    auto it = terms_.find(id);
    return it == terms_.end() ? nullptr : it->second;
}

std::string Bundle::format_pattern(const Pattern& pattern, const FluentArgs* args,
                                   std::vector<FormatError>& errors) const {
    if (is_plain_text(pattern)) return pattern.front().text;
    // Each call gets its own Resolver, so the count and the open patterns are not shared between
    // threads.
    return Resolver(*this, args, errors).format(pattern);
}

}  // namespace tovik::locale
