// Lua conversions of foundation types that the export files share (format arguments, stack
// frames, byte views, maps answered by hotfix slots) and the callback types that refuse Lua
// functions.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include "engine/SourceLocation.h"
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "luabind/Convert.h"
#include "luabind/Registry.h"

namespace luabind {

// Log receivers are C++ side only: a Lua function never becomes one.
template <>
struct RefuseLuaFunctions<QelGame::Logger::LogCallback> : std::true_type {};

// Any Lua value as one format argument: nil, boolean, integer, number, string, or an object of
// the binding; other values (tables, functions) by their Lua text form.
template <>
struct Converter<QelGame::FormatArg> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "value";
  static void Push(lua_State* L, const QelGame::FormatArg& a);
  static bool Get(lua_State* L, int idx, QelGame::FormatArg& out);
};

// A frame as the table {file =, line =, method =}.
template <>
struct Converter<QelGame::StackFrame> {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = true;  // a table of several fields
  static constexpr const char* kLuaName = "table";
  static void Push(lua_State* L, const QelGame::StackFrame& f);
  static bool Get(lua_State* L, int idx, QelGame::StackFrame& out);
};

// Hotfix arguments only: a C++ call site reaches Lua as {file =, line =, method =}.
template <>
struct Converter<engine::SourceLocation> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "table";
  static void Push(lua_State* L, const engine::SourceLocation& w);
  static bool Get(lua_State*, int, engine::SourceLocation&) { return false; }
};

// Hotfix arguments only: an exception reaches Lua as its message.
template <>
struct Converter<std::exception> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "string";
  static void Push(lua_State* L, const std::exception& e) { lua_pushstring(L, e.what()); }
  static bool Get(lua_State*, int, std::exception&) { return false; }
};

// The optional argument list of the logger's common path: nil or an array.
template <>
struct Converter<const QelGame::FormatArgs*> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "table or nil";
  static void Push(lua_State* L, const QelGame::FormatArgs* args) {
    if (args)
      PushCopy(L, *args);
    else
      lua_pushnil(L);
  }
  static bool Get(lua_State*, int, const QelGame::FormatArgs*&) { return false; }
};

// Byte views: a Lua string; a read view points into the Lua string (valid for the call).
template <>
struct Converter<std::span<const std::uint8_t>> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "string";
  static void Push(lua_State* L, std::span<const std::uint8_t> b) {
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
  }
  static bool Get(lua_State* L, int idx, std::span<const std::uint8_t>& out) {
    if (lua_type(L, idx) != LUA_TSTRING) return false;
    size_t n = 0;
    const char* p = lua_tolstring(L, idx, &n);
    out = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p), n);
    return true;
  }
};

// Hotfix arguments only: an optional buffer as a Lua string or nil.
template <>
struct Converter<const std::vector<std::uint8_t>*> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "string or nil";
  static void Push(lua_State* L, const std::vector<std::uint8_t>* b) {
    if (b)
      Converter<std::vector<std::uint8_t>>::Push(L, *b);
    else
      lua_pushnil(L);
  }
  static bool Get(lua_State*, int, const std::vector<std::uint8_t>*&) { return false; }
};

namespace detail {

// A text-keyed map of CustomGeneric (TextKeyRules or PooledTextKeyRules keys) as a hotfix
// slot's answer: a table of text keys to values of the map's kind, read raw as a std::map is. A
// Lua table has no order, so the entries are entered in the ordinal order of their keys. A
// specialisation derives from this and names the table in kLuaName, for the error a wrong answer
// raises.
template <class Dict>
struct TextDictionaryAnswer {
  static constexpr bool kValue = true;
  using V = typename Dict::V;
  static bool Get(lua_State* L, int idx, Dict& out) {
    std::map<std::string, V> entries;
    if (!Converter<std::map<std::string, V>>::Get(L, idx, entries)) return false;
    Dict d(static_cast<std::int32_t>(entries.size()));
    for (auto& [key, value] : entries) d.Add(key, std::move(value));
    out = std::move(d);
    return true;
  }
};

}  // namespace detail

}  // namespace luabind

namespace QelGame::luaexport {

// The Lua code that called the running C function: its chunk name, current line and function
// name, in the form the logger prints. An empty file when Lua has no such frame.
StackFrame CallerFrame(lua_State* L);

// The call's arguments from `first` to the top as format arguments.
FormatArgs RestArgs(lua_State* L, int first);

// A static function that reads the Lua stack itself: a fixed part of `reads` arguments, then
// any number more (the composite-format calls), or the calling Lua frame (LogError). It
// returns its result count, or -1 with failedArg set (1-based) when an argument does not
// convert.
using RawFunction = int (*)(lua_State* L, int base, int& failedArg);

class RawOverload final : public luabind::detail::Overload {
 public:
  RawOverload(RawFunction fn, int fixedReads, std::vector<std::string> typeNames, bool takesMore) : fn_(fn) {
    reads = fixedReads;
    variadic = takesMore;
    types = std::move(typeNames);
  }
  int TryCall(lua_State* L, int base, int& failedArg) override { return fn_(L, base, failedArg); }

 private:
  RawFunction fn_;
};

template <class T>
void AddRawStatic(luabind::ClassBuilder<T>& cls, luabind::Registry& r, const std::string& name, RawFunction fn,
                  int fixedReads, std::vector<std::string> typeNames, bool takesMore = true) {
  r.AddStatic(cls.info(), name, std::make_unique<RawOverload>(fn, fixedReads, std::move(typeNames), takesMore),
              "static");
}

// Reads argument `idx` as T; false (with failedArg) when it does not convert.
template <class T>
bool ReadArg(lua_State* L, int idx, int argNumber, T& out, int& failedArg) {
  if (luabind::Converter<T>::Get(L, idx, out)) return true;
  failedArg = argNumber;
  return false;
}

}  // namespace QelGame::luaexport
