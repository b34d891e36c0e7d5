// Conversions the UI exports share: an event's data as the Lua value it holds, and the answer
// of a package's resource callback written in Lua.
#pragma once

#include "luabind/Convert.h"
#include "ui/EventDispatcher.h"
#include "ui/UIPackage.h"

namespace luabind {
namespace detail {

// An event's data: nil, a boolean, a number, a text or an object.
struct UIEventData {
  ui::EventData value;
};

// What a Lua resource callback answers: nil, raw bytes (a Lua string) or an object.
struct UIResourceAnswer {
  engine::ObjectPtr object;
};

}  // namespace detail

template <>
struct Converter<detail::UIEventData> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "value";
  static void Push(lua_State* L, const detail::UIEventData& d) {
    std::visit(
        [L](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>)
            lua_pushnil(L);
          else
            Converter<V>::Push(L, v);
        },
        d.value);
  }
  static bool Get(lua_State* L, int idx, detail::UIEventData& out) {
    switch (lua_type(L, idx)) {
      case LUA_TNONE:
      case LUA_TNIL:
        out.value = std::monostate{};
        return true;
      case LUA_TBOOLEAN:
        out.value = lua_toboolean(L, idx) != 0;
        return true;
      case LUA_TNUMBER:
        out.value = static_cast<double>(lua_tonumber(L, idx));
        return true;
      case LUA_TSTRING: {
        std::string s;
        Converter<std::string>::Get(L, idx, s);
        out.value = std::move(s);
        return true;
      }
      default: {
        engine::ObjectPtr o;
        if (!Converter<engine::ObjectPtr>::Get(L, idx, o)) return false;
        out.value = std::move(o);
        return true;
      }
    }
  }
};

template <>
struct Converter<detail::UIResourceAnswer> {
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "object or nil";
  static void Push(lua_State* L, const detail::UIResourceAnswer& a) { Converter<engine::ObjectPtr>::Push(L, a.object); }
  static bool Get(lua_State* L, int idx, detail::UIResourceAnswer& out) {
    if (detail::IsNil(L, idx)) {
      out.object = nullptr;
      return true;
    }
    if (lua_type(L, idx) == LUA_TSTRING) {
      std::vector<std::uint8_t> bytes;
      Converter<std::vector<std::uint8_t>>::Get(L, idx, bytes);
      out.object = std::make_shared<ui::RawBytes>(std::move(bytes));
      return true;
    }
    return Converter<engine::ObjectPtr>::Get(L, idx, out.object);
  }
};

}  // namespace luabind
