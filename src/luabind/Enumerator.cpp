#include "luabind/Enumerator.h"

#include <vector>

#include "luabind/detail/Internal.h"

namespace luabind {

namespace {

using detail::HeldRef;

struct Step {
  enum Kind { Done, Frame, Seconds, EndOfFrame, Child } kind = Done;
  float seconds = 0;
  std::shared_ptr<HeldRef> child;
};

// One MoveNext plus the reading of Current, protected inside Lua by the helper.
Step Advance(const HeldRef& table) {
  const auto& hub = table.hub();
  detail::CallFrame frame(hub, hub->enumHelper);
  lua_State* L = frame.L();
  table.Push(L);
  const int r = frame.Call(1, 3);
  Step s;
  if (!lua_toboolean(L, r)) return s;
  const int cur = r + 1;
  s.kind = Step::Frame;
  if (lua_type(L, cur) == LUA_TNUMBER) {
    s.kind = Step::Seconds;
    s.seconds = static_cast<float>(lua_tonumber(L, cur));
  } else if (lua_toboolean(L, r + 2)) {
    s.kind = Step::Child;
    s.child = detail::HoldValue(L, cur, detail::HoldKind::Table, "enumerator");
  } else if (detail::Box* b = detail::ToBox(L, cur)) {
    if (auto* w = detail::CastBox<engine::WaitForSeconds>(L, b)) {
      s.kind = Step::Seconds;
      s.seconds = w->seconds();
    } else if (detail::CastBox<engine::WaitForEndOfFrame>(L, b)) {
      s.kind = Step::EndOfFrame;
    }
  }
  return s;
}

// One routine for the enumerator and every enumerator nested in it: a nested one is pushed on
// `open` and stepped at once, its parent stepped again as soon as it ends (as a child routine
// would be), so nesting costs heap, never native stack.
engine::Routine Run(std::shared_ptr<HeldRef> table) {
  std::vector<std::shared_ptr<HeldRef>> open{std::move(table)};
  while (!open.empty()) {
    Step s = Advance(*open.back());
    switch (s.kind) {
      case Step::Done:
        open.pop_back();
        break;
      case Step::Frame:
        co_await engine::NextFrame{};
        break;
      case Step::Seconds: {
        engine::WaitForSeconds w(s.seconds);
        co_await w;
        break;
      }
      case Step::EndOfFrame:
        co_await engine::WaitForEndOfFrame{};
        break;
      case Step::Child:
        open.push_back(std::move(s.child));
        break;
    }
  }
}

}  // namespace

engine::Routine RoutineFromLuaEnumerator(Env& env, int idx) {
  lua_State* L = env.L();
  if (!L || lua_type(L, idx) != LUA_TTABLE) throw LuaException("an enumerator must be a Lua table");
  return Run(detail::HoldValue(L, idx, detail::HoldKind::Table, "enumerator"));
}

void Converter<engine::Routine>::Push(lua_State* L, engine::Routine& routine) {
  auto owned = std::make_shared<engine::Routine>(std::move(routine));
  detail::PushInstance(L, detail::ClassFor<engine::Routine>(L), owned.get(), owned);
}

// `L` may be a coroutine of the environment: the table is on its stack.
bool Converter<engine::Routine>::Get(lua_State* L, int idx, engine::Routine& out) {
  if (!Env::From(L)) return false;
  if (lua_type(L, idx) == LUA_TTABLE) {
    out = Run(detail::HoldValue(L, idx, detail::HoldKind::Table, "enumerator"));
    return true;
  }
  detail::Box* b = detail::ToBox(L, idx);
  if (!b) return false;
  auto* held = detail::CastBox<engine::Routine>(L, b);
  if (!held) return false;
  if (!*held) throw LuaException("this routine was started already");
  out = std::move(*held);
  return true;
}

}  // namespace luabind
