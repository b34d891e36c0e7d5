// Composite format strings: "{0}", "{1,-8}", "{3:00}", "{2:F2}", "{{" and "}}".
//
// The one formatting routine of the framework. Format texts may come from Lua, so they are
// parsed here and never handed to a printf-family function or used as an fmt format string.
// A malformed text or an index without an argument raises FormatException.
//
// Text forms of arguments: nil -> "", bool -> "True"/"False", integers in decimal, floating
// values as the shortest text that reads back the same value ("NaN", "Infinity"), objects
// through ToString().
//
// Numeric specifiers: D[n] (integers), X[n]/x[n] (integers, two's complement), F[n], N[n]
// (group separators), E[n], G[n], P[n], and custom patterns of '0', '#', '.', ',' and literal
// characters ("00", "0.00", "#,##0"). Midpoints round away from zero. Non-numeric arguments
// ignore the specifier.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/Object.h"

namespace QelGame {

class FormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument of a composite format: nil, bool, integer, floating value, text or object.
class FormatArg {
 public:
  using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, float, double,
                             std::string, engine::ObjectPtr>;

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool v) : value_(v) {}
  FormatArg(char c) : value_(std::string(1, c)) {}
  template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  FormatArg(T v) : value_(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  FormatArg(T v) : value_(static_cast<std::uint64_t>(v)) {}
  FormatArg(float v) : value_(v) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(const char* s) : value_(s ? Value(std::string(s)) : Value()) {}
  FormatArg(std::string_view s) : value_(std::string(s)) {}
  FormatArg(const std::string& s) : value_(s) {}
  FormatArg(std::string&& s) : value_(std::move(s)) {}
  template <class T>
    requires std::derived_from<T, engine::ObjectBase>
  FormatArg(std::shared_ptr<T> p) : value_(engine::ObjectPtr(std::move(p))) {}
  template <class T>
  FormatArg(const engine::Ref<T>& r) : value_(engine::ObjectPtr(r.shared())) {}

  const Value& value() const { return value_; }
  bool is_nil() const { return std::holds_alternative<std::monostate>(value_); }

  // The text form without a specifier ({0}).
  std::string ToString() const;

 private:
  Value value_;
};

using FormatArgs = std::vector<FormatArg>;

// True for the list forms, which the variadic overloads must leave to the list overloads.
template <class T>
concept FormatArgList = std::same_as<std::remove_cvref_t<T>, FormatArgs> ||
                        std::same_as<std::remove_cvref_t<T>, std::span<const FormatArg>>;

// Arguments that each make one FormatArg (a list or a source location does not).
template <class... Ts>
concept FormatArgPack = (std::constructible_from<FormatArg, Ts> && ...);

// Formats `format` with `args`; raises FormatException for a malformed text or a bad index.
std::string Format(std::string_view format, std::span<const FormatArg> args);

// Convenience form for C++ callers: Format("{0}:{1}", a, b).
template <class... Ts>
  requires FormatArgPack<Ts...>
std::string Format(std::string_view format, Ts&&... args) {
  const FormatArg list[] = {FormatArg(std::forward<Ts>(args))..., FormatArg()};
  return Format(format, std::span<const FormatArg>(list, sizeof...(Ts)));
}

inline std::string Format(std::string_view format, const FormatArgs& args) {
  return Format(format, std::span<const FormatArg>(args));
}

}  // namespace QelGame
