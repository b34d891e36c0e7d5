/*
 * Carries format arguments and stack frames between the Lua stack and C++. Format arguments accept
 * whatever Lua passes, with text as the last resort, while a frame must be a table whose fields
 * convert. CallerFrame and RestArgs serve C functions that read the stack themselves: one
 * describes the calling Lua code, the other gathers trailing arguments through the same converter.
 */
#include "foundation/FoundationConvert.lua.h"

#include <type_traits>
#include <variant>

namespace luabind {
namespace {

std::string LuaText(lua_State* L, int idx) { return detail::ProtectedToString(L, idx); }

void SetField(lua_State* L, const char* key, std::string_view value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

}  // namespace

void Converter<QelGame::FormatArg>::Push(lua_State* L, const QelGame::FormatArg& a) {
  std::visit(
      [L](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>)
          lua_pushnil(L);
        else
          Converter<V>::Push(L, v);
      },
      a.value());
}

bool Converter<QelGame::FormatArg>::Get(lua_State* L, int idx, QelGame::FormatArg& out) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      out = QelGame::FormatArg();
      return true;
    case LUA_TBOOLEAN:
      out = QelGame::FormatArg(lua_toboolean(L, idx) != 0);
      return true;
    case LUA_TNUMBER:
      // The Lua subtype decides: 3 stays a 64-bit integer, while 3.0 becomes a double.
      if (lua_isinteger(L, idx))
        out = QelGame::FormatArg(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      else
        out = QelGame::FormatArg(static_cast<double>(lua_tonumber(L, idx)));
      return true;
    case LUA_TSTRING: {
      std::string s;
      Converter<std::string>::Get(L, idx, s);
      out = QelGame::FormatArg(std::move(s));
      return true;
    }
    default:
      break;
  }
  if (detail::Box* b = detail::ToBox(L, idx)) {
    if (engine::ObjectBase* ob = detail::AsObjectBase(b)) {
      // An object without a live shared owner cannot be held here, so it falls through to its text
      // form.
      if (auto sp = ob->weak_from_this().lock()) {
        out = QelGame::FormatArg(std::move(sp));
        return true;
      }
    }
  }
  out = QelGame::FormatArg(LuaText(L, idx));
  return true;
}

void Converter<QelGame::StackFrame>::Push(lua_State* L, const QelGame::StackFrame& f) {
  lua_createtable(L, 0, 3);
  SetField(L, "file", f.file);
  lua_pushinteger(L, f.line);
  lua_setfield(L, -2, "line");
  SetField(L, "method", f.method);
}

bool Converter<QelGame::StackFrame>::Get(lua_State* L, int idx, QelGame::StackFrame& out) {
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  // Fixed before the pushes below, after which a relative index such as -1 would name a pushed
  // field instead of the table.
  idx = lua_absindex(L, idx);
  QelGame::StackFrame f;
  detail::RawGetField(L, idx, "file");
  bool ok = detail::IsNil(L, -1) || Converter<std::string>::Get(L, -1, f.file);
  detail::RawGetField(L, idx, "line");
  // A failure skips the later conversions but not the pushes, so lua_pop finds three values either
  // way; out changes only on success.
  ok = ok && (detail::IsNil(L, -1) || Converter<int>::Get(L, -1, f.line));
  detail::RawGetField(L, idx, "method");
  ok = ok && (detail::IsNil(L, -1) || Converter<std::string>::Get(L, -1, f.method));
  lua_pop(L, 3);
  if (ok) out = std::move(f);
  return ok;
}

void Converter<engine::SourceLocation>::Push(lua_State* L, const engine::SourceLocation& w) {
  Converter<QelGame::StackFrame>::Push(L, QelGame::StackFrame::From(w));
}

}  // namespace luabind

namespace QelGame::luaexport {

StackFrame CallerFrame(lua_State* L) {
  lua_Debug ar{};
  StackFrame f;
  // Level 0 is the running C function; level 1 is the Lua code that called it.
  if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Sln", &ar)) return f;
  if (ar.currentline < 0) return f;  // a C caller has no file or line
  // Lua marks file names with '@' and custom names with '=', so "@a.lua" gives "a.lua"; other
  // sources hold the chunk's own text.
  if (ar.source && (ar.source[0] == '@' || ar.source[0] == '='))
    f.file = ar.source + 1;
  else
    f.file = ar.short_src;
  f.line = ar.currentline;
  if (ar.name)
    f.method = ar.name;
  else if (ar.what && std::string_view(ar.what) == "main")
    f.method = "main chunk";
  else
    f.method = "function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
  return f;
}

// With first 2 and top 4 this gives three arguments; first above top gives none. A nil keeps its
// place as an empty argument.
FormatArgs RestArgs(lua_State* L, int first) {
  FormatArgs args;
  const int top = lua_gettop(L);
  for (int i = first; i <= top; ++i) {
    FormatArg a;
    luabind::Converter<FormatArg>::Get(L, i, a);
    args.push_back(std::move(a));
  }
  return args;
}

}  // namespace QelGame::luaexport
