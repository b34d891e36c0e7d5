// Lua exports of the result dictionary (one userdata shared by every combined callback of a
// report: dict:Get("status"), dict:ContainsKey("saveFilePath"), dict.Count, dict:Keys()) and
// the conversions of NetConvert.lua.h. HttpCallback itself is a callback type, not a class.
#include <cmath>
#include <limits>

#include "net/NetConvert.lua.h"
#include "net/NetExports.h"

namespace luabind {

void Converter<QelGame::HttpResult::Value>::Push(lua_State* L, const QelGame::HttpResult::Value& v) {
  std::visit(
      [L](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>)
          lua_pushnil(L);
        else
          Converter<X>::Push(L, x);
      },
      v);
}

// The stored type follows the Lua value, not the key. If a script sets "size" to 5, an int32 is
// stored, and GetInt64("size") then gives nullopt.
bool Converter<QelGame::HttpResult::Value>::Get(lua_State* L, int idx, QelGame::HttpResult::Value& out) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: out = std::monostate{}; return true;
    case LUA_TNUMBER:
      // Lua keeps integers and floats apart, so 3 is stored as an integer and 3.0 as a float.
      // 2147483647 still fits int32, while 2147483648 becomes int64.
      if (lua_isinteger(L, idx)) {
        const lua_Integer i = lua_tointeger(L, idx);
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
          out = static_cast<std::int32_t>(i);
        else
          out = static_cast<std::int64_t>(i);
      } else {
        out = static_cast<float>(lua_tonumber(L, idx));
      }
      return true;
    case LUA_TSTRING: {
      std::size_t n = 0;
      // The length is taken along, so text with embedded zero bytes arrives whole.
      const char* s = lua_tolstring(L, idx, &n);
      out = std::string(s, n);
      return true;
    }
    default: {
      engine::ObjectPtr obj;
      // Any other Lua type has to convert to an engine object; if it does not, the result is false
      // and out keeps its former value.
      if (!Converter<engine::ObjectPtr>::Get(L, idx, obj)) return false;
      out = std::move(obj);
      return true;
    }
  }
}

void Converter<QelGame::HttpCallback>::Push(lua_State* L, const QelGame::HttpCallback& cb) {
  if (!cb) {
    lua_pushnil(L);
  } else if (cb.size() == 1) {
    // A single handler is pushed as itself. Several are wrapped in one new function that holds a
    // copy of the callback, so the list lives as long as Lua keeps the function.
    Converter<QelGame::HttpCallback::Handler>::Push(L, cb.handlers().front());
  } else {
    detail::PushCallable<void(QelGame::HttpResultPtr)>(
        L, [cb](QelGame::HttpResultPtr r) { cb.Invoke(r); }, nullptr);
  }
}

bool Converter<QelGame::HttpCallback>::Get(lua_State* L, int idx, QelGame::HttpCallback& out) {
  QelGame::HttpCallback::Handler h;
  // Whatever Lua passes becomes one handler, so a combined callback that went through Lua comes
  // back with size 1.
  if (!Converter<QelGame::HttpCallback::Handler>::Get(L, idx, h)) return false;
  out = QelGame::HttpCallback(std::move(h));
  return true;
}

}  // namespace luabind

namespace QelGame {

void RegisterHttpResultExports(luabind::Registry& r) {
  using D = HttpResult;
  r.Class<D>("QelGame.HttpResult")
      .Ctor<>()
      .Method("Get",
              [](const D& d, const std::string& key) -> HttpResult::Value {
                // A missing key and a stored null both read as nil in Lua; ContainsKey tells them
                // apart.
                const HttpResult::Value* v = d.Find(key);
                return v ? *v : HttpResult::Value{};
              })
      .Method("Set", [](D& d, const std::string& key, const HttpResult::Value& v) { d.Set(key, v); })
      .Method("ContainsKey", [](const D& d, const std::string& key) { return d.ContainsKey(key); })
      .Method("Remove", [](D& d, const std::string& key) { return d.Remove(key); })
      .Method("Keys", &D::Keys)
      .Property("Count", [](const D& d) { return static_cast<std::int64_t>(d.Count()); });
}

}  // namespace QelGame
