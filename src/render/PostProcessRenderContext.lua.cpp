// Lua exports of PostProcessRenderContext: every field, read and write (`command` is
// commandAfterEverything). A context lent to a script (its box has no owner: the chain passed it
// for one call) lends its command buffers and sheet cache the same way, so none of them can be
// kept past that call; a context a script made hands out owned ones.
#include "luabind/Registry.h"
#include "luabind/engine/RenderConvert.lua.h"
#include "render/PostProcessRenderContext.h"
#include "render/RenderExports.h"

namespace QelGame {
namespace {

using Ctx = PostProcessRenderContext;

// Reads a shared member: owned when the context's box owns the context, lent when it is lent.
template <class T>
struct LendingGetter final : luabind::detail::Overload {
  std::shared_ptr<T> Ctx::*member;
  explicit LendingGetter(std::shared_ptr<T> Ctx::*m) : member(m) {
    reads = 1;
    types = {luabind::detail::TypeName<std::shared_ptr<T>>(), luabind::detail::TypeName<Ctx>()};
  }
  int TryCall(lua_State* L, int base, int& failedArg) override {
    luabind::detail::Box* box = luabind::detail::ToBox(L, base);
    Ctx* ctx = box ? luabind::detail::CastBox<Ctx>(L, box) : nullptr;
    if (!ctx) {
      failedArg = 1;
      return -1;
    }
    const std::shared_ptr<T>& v = ctx->*member;
    if (!v)
      lua_pushnil(L);
    else if (box->owner)
      luabind::Converter<std::shared_ptr<T>>::Push(L, v);
    else
      luabind::detail::PushInstance(L, luabind::detail::ClassFor<T>(L), v.get(), nullptr);
    return 1;
  }
  std::vector<std::string> LuaParams(lua_State* L) const override {
    return {luabind::detail::LuaNameOf<Ctx*>(L)};
  }
};

template <class T>
void SharedField(luabind::Registry& r, luabind::ClassBuilder<Ctx>& cls, const std::string& name,
                 std::shared_ptr<T> Ctx::*member) {
  auto setter = luabind::detail::MakeOverloadOf<luabind::detail::SelfPolicy<luabind::NoPolicy>>(
      r.L(), [member](Ctx& c, const std::shared_ptr<T>& v) { c.*member = v; });
  r.AddAccessor(cls.info(), name, false, "field", std::make_unique<LendingGetter<T>>(member), std::move(setter));
}

}  // namespace

void RegisterPostProcessRenderContextExports(luabind::Registry& r) {
  auto cls = r.Class<Ctx>("QelGame.PostProcessRenderContext");
  cls.CtorWith([] { return std::make_shared<Ctx>(); })
      .Field("camera", &Ctx::camera)
      .Field("source", &Ctx::source)
      .Field("destination", &Ctx::destination)
      .Field("format", &Ctx::format)
      .Field("width", &Ctx::width)
      .Field("height", &Ctx::height)
      .Field("uberMaterial", &Ctx::uberMaterial)
      .Field("delayReleaseNameIDList", &Ctx::delayReleaseNameIDList);
  SharedField(r, cls, "commandAfterEverything", &Ctx::commandAfterEverything);
  SharedField(r, cls, "command", &Ctx::commandAfterEverything);
  SharedField(r, cls, "commandAfterForwardOpaque", &Ctx::commandAfterForwardOpaque);
  SharedField(r, cls, "propertySheets", &Ctx::propertySheets);
}

}  // namespace QelGame
