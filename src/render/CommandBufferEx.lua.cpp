// Lua exports of CommandBufferEx: the shared objects, the target changes, the seven
// BlitFullscreenTriangle forms (told apart by count, then strictly by type: a sheet form takes a
// boolean `clear` or a load action), the engine's blits and the copy.
#include "luabind/Registry.h"
#include "luabind/engine/RenderConvert.lua.h"
#include "render/CommandBufferEx.h"
#include "render/RenderExports.h"

namespace QelGame {

// Overloads share one Lua name, so each is wrapped in a lambda whose parameter types pick the C++
// overload; a bare member pointer would be ambiguous. Every lambda forwards its arguments
// unchanged, and the order of parameters is therefore the Lua call signature.
void RegisterCommandBufferExExports(luabind::Registry& r) {
  using X = CommandBufferEx;
  using CB = engine::CommandBuffer;
  using RTI = engine::RenderTargetIdentifier;
  using Load = engine::RenderBufferLoadAction;
  using Store = engine::RenderBufferStoreAction;
  using Mat = engine::Ref<engine::Material>;
  using S = PropertySheet;
  // The three properties and Clear have a single signature, so they bind by plain function
  // pointer. The properties hand over the getter itself, so the shared object is made when Lua
  // first reads it, not at registration.
  r.Class<X>("QelGame.CommandBufferEx")
      .StaticProperty("fullscreenTriangle", &X::fullscreenTriangle)
      .StaticProperty("copyMaterial", &X::copyMaterial)
      .StaticProperty("copySheet", &X::copySheet)
      .StaticMethod("Clear", &X::Clear)
      .StaticMethod("SetRenderTargetWithLoadStoreAction",
                    [](CB& c, const RTI& rt, Load l, Store s) { X::SetRenderTargetWithLoadStoreAction(c, rt, l, s); })
      .StaticMethod("SetRenderTargetWithLoadStoreAction",
                    [](CB& c, const RTI& color, Load cl, Store cs, const RTI& depth, Load dl, Store ds) {
                      // Seven arguments after the class against four above: the count alone
                      // separates the two target changes.
                      X::SetRenderTargetWithLoadStoreAction(c, color, cl, cs, depth, dl, ds);
                    })
      .StaticMethod("BlitFullscreenTriangle", [](CB& c, const RTI& s, const RTI& d, bool clear) {
        // Four arguments, as in the next form; here the first is a command buffer and the last a
        // boolean.
        X::BlitFullscreenTriangle(c, s, d, clear);
      })
      .StaticMethod("BlitFullscreenTriangle", [](const engine::Ref<engine::Texture>& s,
                                                 const engine::Ref<engine::RenderTexture>& d, const Mat& m, int pass) {
        // The only form without a command buffer: it draws at once, and its last argument is a
        // pass number.
        X::BlitFullscreenTriangle(s, d, m, pass);
      })
      .StaticMethod("BlitFullscreenTriangle", [](CB& c, const RTI& s, const RTI& d, const Mat& m, bool clear) {
        // The only form with five arguments, so the count settles it.
        X::BlitFullscreenTriangle(c, s, d, m, clear);
      })
      .StaticMethod("BlitFullscreenTriangle", [](CB& c, const RTI& s, const RTI& d, S& sheet, int pass, bool clear) {
        // Shares its first five parameters with the next form; only the boolean at the end tells
        // them apart.
        X::BlitFullscreenTriangle(c, s, d, sheet, pass, clear);
      })
      .StaticMethod("BlitFullscreenTriangle", [](CB& c, const RTI& s, const RTI& d, S& sheet, int pass, Load load) {
        // Here the sixth argument is a load action, so a script can keep the destination's
        // content, which the boolean form does not offer.
        X::BlitFullscreenTriangle(c, s, d, sheet, pass, load);
      })
      .StaticMethod("BlitFullscreenTriangle",
                    [](CB& c, const RTI& s, const RTI& d, const RTI& depth, S& sheet, int pass, bool clear) {
                      // Seven arguments, like the form below; the third decides, a single target
                      // here and a list of targets there.
                      X::BlitFullscreenTriangle(c, s, d, depth, sheet, pass, clear);
                    })
      .StaticMethod("BlitFullscreenTriangle",
                    [](CB& c, const RTI& s, const std::vector<RTI>& ds, const RTI& depth, S& sheet, int pass,
                       bool clear) { X::BlitFullscreenTriangle(c, s, ds, depth, sheet, pass, clear); })
      .StaticMethod("BuiltinBlit", [](CB& c, const RTI& s, const RTI& d) { X::BuiltinBlit(c, s, d); })
      .StaticMethod("BuiltinBlit",
                    [](CB& c, const RTI& s, const RTI& d, const Mat& m, int pass) { X::BuiltinBlit(c, s, d, m, pass); })
      .StaticMethod("CopyTexture", [](CB& c, const RTI& s, const RTI& d) { X::CopyTexture(c, s, d); });
}

}  // namespace QelGame
