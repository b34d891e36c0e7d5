/*
 * Compares and prints untyped map values and raises the collections' failures as standard
 * exceptions; the throw helpers never return, so the templates use them as guards without an else.
 */
#include "luabind/collections/Collections.h"

#include <cmath>
#include <stdexcept>

namespace Collections {

bool operator==(const AnyValue& a, const AnyValue& b) {
  // Kinds must match first, so integer 1 and double 1.0 differ; this also guarantees that std::get
  // below finds an object in b.
  if (a.value_.index() != b.value_.index()) return false;
  if (const auto* pa = std::get_if<engine::ObjectPtr>(&a.value_))
    return engine::ObjectEquals(pa->get(), std::get<engine::ObjectPtr>(b.value_).get());
  return a.value_ == b.value_;
}

std::string AnyValue::ToString() const {
  struct Text {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      char buf[32];
      // 17 significant digits let any finite double be read back exactly, so 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", v);
      return buf;
    }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const engine::ObjectPtr& v) const { return v ? v->ToString() : ""; }
  };
  return std::visit(Text{}, value_);
}

void ThrowKeyNotFound(const std::string& key) {
  throw std::out_of_range("the given key '" + key + "' was not present in the dictionary");
}
void ThrowDuplicateKey(const std::string& key) {
  throw std::invalid_argument("an item with the same key has already been added; key: " + key);
}
void ThrowOutOfRange(const char* parameter, const char* why) {
  throw std::out_of_range(std::string("argument out of range (") + parameter + "): " + why);
}
void ThrowArgument(const char* why) { throw std::invalid_argument(why); }
// out_of_range and invalid_argument derive from logic_error, so a handler for this type catches
// the other failures too.
void ThrowEnumeration(const char* why) { throw std::logic_error(std::string("invalid operation: ") + why); }

}  // namespace Collections
