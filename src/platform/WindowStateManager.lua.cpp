// Lua exports of WindowStateManager: the constructor and the instance, with every hotfix
// slot. A display description reaches a slot's Lua function as the table {handle, width,
// height, refreshRate = {numerator, denominator}, workArea = {x, y, width, height}, name}.
#include <lua.hpp>

#include "luabind/Registry.h"
#include "platform/PlatformExports.h"
#include "platform/WindowStateManager.h"

namespace luabind {

// Carries display descriptions between C++ and Lua for the two lookup slots. Get accepts missing
// fields but refuses numbers of the wrong kind. The specialisation must stay above the
// registration below, which uses the slots that name DisplayInfo: it has to be declared before its
// first use.
template <>
struct Converter<engine::DisplayInfo> {
  static constexpr bool kValue = true;
  static constexpr bool kWalks = true;  // a table of several fields
  static constexpr const char* kLuaName = "table";

  static void Push(lua_State* L, const engine::DisplayInfo& d) {
    // Room for six named fields: handle, width, height, refreshRate, workArea and name. A field
    // added to the table should raise this count.
    lua_createtable(L, 0, 6);
    // The unsigned handle goes through Lua's signed integer. With 64-bit Lua integers, a handle
    // with its top bit set shows as negative in Lua, and Get's cast back restores the same bits.
    SetInt(L, "handle", static_cast<lua_Integer>(d.handle));
    SetInt(L, "width", d.width);
    SetInt(L, "height", d.height);
    // The nested table is now on top of the stack, so SetInt writes into it until lua_setfield
    // pops it into the outer table.
    lua_createtable(L, 0, 2);
    SetInt(L, "numerator", d.refreshRate.numerator);
    SetInt(L, "denominator", d.refreshRate.denominator);
    lua_setfield(L, -2, "refreshRate");
    lua_createtable(L, 0, 4);
    SetInt(L, "x", d.workArea.x);
    SetInt(L, "y", d.workArea.y);
    SetInt(L, "width", d.workArea.width);
    SetInt(L, "height", d.workArea.height);
    lua_setfield(L, -2, "workArea");
    // Passing the length keeps names with embedded zero bytes whole.
    lua_pushlstring(L, d.name.data(), d.name.size());
    lua_setfield(L, -2, "name");
  }

  static bool Get(lua_State* L, int idx, engine::DisplayInfo& out) {
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    // Reading a field pushes a value, after which a relative index such as -1 would no longer mean
    // the table.
    idx = lua_absindex(L, idx);
    // Fields are gathered in a local, so a failed conversion leaves `out` untouched.
    engine::DisplayInfo d;
    lua_Integer handle = 0;
    bool ok = ReadInt(L, idx, "handle", handle) && ReadInt(L, idx, "width", d.width) &&
              ReadInt(L, idx, "height", d.height);
    d.handle = static_cast<std::uint64_t>(handle);
    // A refreshRate that is not a table is skipped and the defaults stay; a bad number inside one
    // fails the conversion. workArea follows the same rule.
    if (ok && detail::RawGetField(L, idx, "refreshRate") == LUA_TTABLE) {
      const int t = lua_absindex(L, -1);
      ok = ReadInt(L, t, "numerator", d.refreshRate.numerator) && ReadInt(L, t, "denominator", d.refreshRate.denominator);
    }
    lua_pop(L, 1);
    if (ok && detail::RawGetField(L, idx, "workArea") == LUA_TTABLE) {
      const int t = lua_absindex(L, -1);
      ok = ReadInt(L, t, "x", d.workArea.x) && ReadInt(L, t, "y", d.workArea.y) &&
           ReadInt(L, t, "width", d.workArea.width) && ReadInt(L, t, "height", d.workArea.height);
    }
    lua_pop(L, 1);
    if (ok && detail::RawGetField(L, idx, "name") == LUA_TSTRING) {
      std::size_t n = 0;
      // The pointer belongs to the Lua string, so the bytes are copied while the string is still
      // on the stack.
      const char* s = lua_tolstring(L, -1, &n);
      d.name.assign(s, n);
    }
    lua_pop(L, 1);
    if (ok) out = std::move(d);
    return ok;
  }

 private:
  static void SetInt(lua_State* L, const char* key, lua_Integer v) {
    lua_pushinteger(L, v);
    // The value just pushed is at -1, which puts the receiving table at -2; the call pops the
    // value again.
    lua_setfield(L, -2, key);
  }
  // A missing field reads as 0; a field of another kind, or out of range, fails.
  template <class I>
  static bool ReadInt(lua_State* L, int table, const char* key, I& out) {
    const int type = detail::RawGetField(L, table, key);
    bool ok = true;
    if (type == LUA_TNIL) {
      out = 0;
    } else {
      ok = Converter<I>::Get(L, -1, out);
    }
    // Both branches leave the field's value on the stack, so one pop serves them.
    lua_pop(L, 1);
    return ok;
  }
};

}  // namespace luabind

namespace QelGame {

// Scripts get the constructor, the instance and the slots. The lookups and life-cycle calls are
// exported as slots only, not as callable methods.
void RegisterWindowStateManagerLua(luabind::Registry& r) {
  using W = WindowStateManager;
  // The slot names are what scripts refer to: the constructor's begins with one underscore, the
  // others with two. Renaming one breaks the scripts that use it.
  r.Class<W>("QelGame.WindowStateManager")
      .Ctor<>()
      .StaticProperty("instance", &W::instance)
      .Hotfix("_c__Hotfix0_ctor", &W::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &W::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Initialize", &W::Hotfix0_Initialize)
      .Hotfix("__Hotfix0_Tick", &W::Hotfix0_Tick)
      .Hotfix("__Hotfix0_Clear", &W::Hotfix0_Clear)
      .Hotfix("__Hotfix0_Destroy", &W::Hotfix0_Destroy)
      .Hotfix("__Hotfix0_GetIndexByDisplayInfo", &W::Hotfix0_GetIndexByDisplayInfo)
      .Hotfix("__Hotfix0_GetDisplayInfoByIndex", &W::Hotfix0_GetDisplayInfoByIndex);
}

}  // namespace QelGame
