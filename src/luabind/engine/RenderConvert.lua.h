// Lua values of render work: render-target identifiers.
//
// A RenderTargetIdentifier is a value (a userdata holding a copy, class
// Engine.RenderTargetIdentifier). Where one is asked for, Lua may also pass a texture (a render
// texture, a 2D texture) or an integer property id, as the engine's implicit conversions allow;
// nothing else converts (not nil, not a name), so overloads stay distinct. Include this header
// wherever such parameters are registered.
#pragma once

#include "engine/RenderTarget.h"
#include "engine/Texture.h"
#include "luabind/Convert.h"

namespace luabind {

template <>
struct Converter<engine::RenderTargetIdentifier> {
  using RTI = engine::RenderTargetIdentifier;
  static constexpr bool kValue = true;
  static constexpr const char* kLuaName = "RenderTargetIdentifier/texture/property id";
  static void Push(lua_State* L, const RTI& v) {
    auto copy = std::make_shared<RTI>(v);
    detail::PushInstance(L, detail::ClassFor<RTI>(L), copy.get(), copy);
  }
  static bool Get(lua_State* L, int idx, RTI& out) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
      int id = 0;
      if (!Converter<int>::Get(L, idx, id)) return false;
      out = RTI(id);
      return true;
    }
    detail::Box* b = detail::ToBox(L, idx);
    if (!b) return false;
    if (auto* p = static_cast<RTI*>(detail::CastTo(b, detail::ClassFor<RTI>(L)))) {
      out = *p;
      return true;
    }
    engine::Ref<engine::Texture> t;
    if (!detail::CastBox<engine::Texture>(L, b) || !Converter<engine::Ref<engine::Texture>>::Get(L, idx, t)) return false;
    out = RTI(t);
    return true;
  }
};

}  // namespace luabind
