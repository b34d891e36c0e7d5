/*
 * Substitutes text unit by unit through one of two tables built from keys. Name and String fetch
 * their table from TableOf, which builds it on first use, and Get applies it between two
 * UTF-8/UTF-16 conversions. Keys and tables sit in one shared state under one lock; SetKeys swaps
 * the keys and drops the tables, so the next call rebuilds.
 */
#include "foundation/XString.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "foundation/XStringTools.h"

namespace QelGame {
namespace {

// Placeholder keys of distinct ASCII units, used until the build supplies its own.
constexpr std::string_view kDefaultNameKey = "QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr std::string_view kDefaultStringKey = "mnbvcxzlkjhgfdsapoiuytrewq0987654321";

// Keys and lazily built tables. Built under the lock so that concurrent first calls build once;
// the tables are immutable afterwards and shared with the callers.
struct ScramblerState {
  std::mutex lock;
  std::string s_nameKey{kDefaultNameKey};
  std::string s_stringKey{kDefaultStringKey};
  std::shared_ptr<const XString::Remap> s_nameRemap;
  std::shared_ptr<const XString::Remap> s_stringRemap;
};

// A function-local static is created on first use, and the language makes that thread-safe.
ScramblerState& State() {
  static ScramblerState state;
  return state;
}

std::shared_ptr<const XString::Remap> TableOf(std::shared_ptr<const XString::Remap> ScramblerState::*table,
                                              std::string ScramblerState::*key) {
  ScramblerState& state = State();
  std::lock_guard guard(state.lock);
  auto& slot = state.*table;
  // If InitRemap throws on a bad key, the slot stays empty and the next call tries again.
  if (!slot) slot = std::make_shared<const XString::Remap>(XString::InitRemap(state.*key));
  return slot;
}

[[noreturn]] void ThrowOutside() { throw std::out_of_range("Index was outside the bounds of the array."); }

}  // namespace

std::string XString::Name(std::string_view str) {
  return Get(str, *TableOf(&ScramblerState::s_nameRemap, &ScramblerState::s_nameKey));
}

std::string XString::String(std::string_view str) {
  return Get(str, *TableOf(&ScramblerState::s_stringRemap, &ScramblerState::s_stringKey));
}

XString::Remap XString::InitRemap(std::string_view key) {
  Remap table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(i);
  const std::u16string units = Utf16::FromUtf8(key);
  const size_t n = units.size();
  // Key "abc" maps a to c, b to itself and c to a. For a repeated unit the last position wins.
  for (size_t j = 0; j < n; ++j) {
    if (units[j] >= table.size()) ThrowOutside();
    table[units[j]] = units[n - 1 - j];
  }
  return table;
}

std::string XString::Get(std::string_view str, const Remap& remap) {
  std::u16string units = Utf16::FromUtf8(str);
  for (char16_t& c : units) {
    if (c >= remap.size()) ThrowOutside();
    c = remap[c];
  }
  return Utf16::ToUtf8(units);
}

std::string XString::GenKey(std::string_view) { return ""; }

void XString::GenKey() {}

void XString::SetKeys(std::string_view nameKey, std::string_view stringKey) {
  ScramblerState& state = State();
  std::lock_guard guard(state.lock);
  state.s_nameKey = nameKey;
  state.s_stringKey = stringKey;
  // A call already running keeps its old table alive through its own shared_ptr.
  state.s_nameRemap.reset();
  state.s_stringRemap.reset();
}

void XString::UseDefaultKeys() { SetKeys(kDefaultNameKey, kDefaultStringKey); }

}  // namespace QelGame
