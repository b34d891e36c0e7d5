// Lua exports of the shader registry: every public member, and the properties key, hasInited,
// hasInitGlobal and IsGLDeviceType.
#include "luabind/Registry.h"
#include "render/RenderExports.h"
#include "render/ShaderManager.h"

namespace QelGame {

// Binds the static class through plain function pointers where the signatures suit, and through
// lambdas elsewhere. The name lambdas take a std::string, so the string_view handed on points at
// text that lives through the call. For AddAll and SetKeywordEnabled, which are overloaded in C++,
// the lambdas also settle which overload is meant.
void RegisterShaderManagerExports(luabind::Registry& r) {
  using M = ShaderManager;
  using engine::Ref;
  using Shaders = std::vector<Ref<engine::Shader>>;
  // AddAll takes an optional list: with none given it passes a null pointer, which ends in
  // ShaderManager's own argument error. The key getter returns a copy, so a script changes the key
  // only by assigning the property. The other three properties have no setter. IsGLDeviceType is
  // read as a property, while the model tests are called as methods. OnInited receives its
  // callback by value, so a queued one outlives this call.
  r.Class<M>("QelGame.ShaderManager")
      .StaticProperty("key", [] { return M::key; }, [](const std::string& k) { M::key = k; })
      .StaticProperty("hasInited", &M::hasInited)
      .StaticProperty("hasInitGlobal", &M::hasInitGlobal)
      .StaticProperty("IsGLDeviceType", &M::IsGLDeviceType)
      .StaticMethod("AddAll", [](const std::optional<Shaders>& list) { M::AddAll(list ? &*list : nullptr); })
      .StaticMethod("AddOne", &M::AddOne)
      .StaticMethod("OnInited", [](const std::function<void()>& cb) { M::OnInited(cb); })
      .StaticMethod("ClearInitedCallbacks", &M::ClearInitedCallbacks)
      .StaticMethod("HasShader", [](const std::string& n) { return M::HasShader(n); })
      .StaticMethod("Get", [](const std::string& n) { return M::Get(n); })
      .StaticMethod("Clear", &M::Clear)
      .StaticMethod("CreateMaterial", [](const std::string& n) { return M::CreateMaterial(n); })
      .StaticMethod("GetMaterialInstance", [](const std::string& n) { return M::GetMaterialInstance(n); })
      .StaticMethod("SetLimitShaderLOD", [](const std::string& n, int lod) { M::SetLimitShaderLOD(n, lod); })
      .StaticMethod("SetKeywordEnabled", [](const std::string& k, bool on) { M::SetKeywordEnabled(k, on); })
      .StaticMethod("SetKeywordEnabled", [](const std::string& k, bool on, const Ref<engine::Material>& m) {
        // The third argument selects this form, which touches one material; the two-argument entry
        // above switches the keyword globally.
        M::SetKeywordEnabled(k, on, m);
      })
      .StaticMethod("IsModelShaderName", [](const std::string& n) { return M::IsModelShaderName(n); })
      .StaticMethod("IsModelShdaer", &M::IsModelShdaer)
      .StaticMethod("IsModelMaterial", &M::IsModelMaterial)
      .StaticMethod("IsTransparentModelMaterial", &M::IsTransparentModelMaterial)
      .StaticMethod("Init", &M::Init)
      .StaticMethod("InitGlobalUniforms", &M::InitGlobalUniforms)
      .StaticMethod("InitGlobalSamplers", &M::InitGlobalSamplers)
      .StaticMethod("SetGlobalColor", &M::SetGlobalColor)
      .StaticMethod("GetGlobalColor", &M::GetGlobalColor)
      .StaticMethod("GetRealGlobalColor", &M::GetRealGlobalColor)
      .StaticMethod("SetGlobalColorBlend", &M::SetGlobalColorBlend)
      .StaticMethod("GetGlobalColorBlend", &M::GetGlobalColorBlend)
      .StaticMethod("SetThunderLightColor", &M::SetThunderLightColor)
      .StaticMethod("GetThunderLightColor", &M::GetThunderLightColor);
}

}  // namespace QelGame
