// The shader registry and the global shader state: the one place rendering code gets shaders by
// name.
//
// The resource system fills the registry from the shader bundle (AddAll, through the slots of
// ShaderRegistryHooks that InstallRenderHooks fills) and empties it when it clears that bundle
// (Clear). On top of it: one shared material per shader name (owned by the registry), private
// materials (owned by the caller), global and per-material keywords, a shader's level-of-detail
// cap, the model-family tests, and the global state several parts share: the scene colour with
// its blend mode and thunder-light factor, the alpha-to-mask default and six global textures from
// the game-resources bundle.
//
// Static; main thread; no hotfix slots. `key` is the shader bundle's decryption key: scripts may
// read and replace it before the bundle's loader is made; it is never logged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/Shader.h"
#include "engine/Texture.h"

namespace QelGame {

class ShaderManager {
 public:
  // The build setting QEL_SHADER_BUNDLE_KEY (default "1987_11_23").
  static inline std::string key = QEL_SHADER_BUNDLE_KEY;

  // ---- registry
  // Registers every shader of the list under its own name (the first of a name wins), after
  // Init; then the registry is filled and the waiting callbacks run in order, once. A missing
  // list is an argument error naming "shaderList" (std::invalid_argument, nothing registered);
  // a missing or destroyed element is skipped (error logged). A callback's failure propagates:
  // the later callbacks do not run and the list is kept.
  static void AddAll(const std::vector<engine::Ref<engine::Shader>>* shaderList);
  static void AddAll(const std::vector<engine::Ref<engine::Shader>>& shaderList) { AddAll(&shaderList); }
  // Init, then adds the shader under its name: false when the name is taken (or no shader).
  // Neither fills the registry nor runs the callbacks.
  static bool AddOne(const engine::Ref<engine::Shader>& shader);
  // Called at once when the registry is filled, else queued.
  static void OnInited(std::function<void()> callback);
  static void ClearInitedCallbacks();
  static bool HasShader(std::string_view shaderName);
  // The registered shader. On a miss: the registry to the engine log (information: "现有shader列表："
  // and one "{0}: {1}" line per entry, "null" for a dead shader), then the error "Can not find
  // the shader ({0})", and the engine's lookup by name (maybe null), not stored.
  static engine::Ref<engine::Shader> Get(std::string_view shaderName);
  // CommandBufferEx.Clear, the registry emptied, the shared materials destroyed and dropped, the
  // callbacks dropped, hasInited false. Keeps the key, hasInitGlobal, the scene colour, blend
  // mode, thunder factor and the six texture slots.
  static void Clear();
  static bool hasInited() { return s_hasInited; }
  static bool hasInitGlobal() { return s_hasInitGlobal; }

  // ---- materials and shaders
  // A new material of the registered shader (the caller owns it); null without a live shader.
  static engine::Ref<engine::Material> CreateMaterial(std::string_view shaderName);
  // The registry's shared material of the shader name (made once; callers must not destroy it).
  static engine::Ref<engine::Material> GetMaterialInstance(std::string_view shaderName);
  static void SetLimitShaderLOD(std::string_view shaderName, int lod);
  static void SetKeywordEnabled(const std::string& keyword, bool enabled);
  // Nothing for a material that is not alive.
  static void SetKeywordEnabled(const std::string& keyword, bool enabled, const engine::Ref<engine::Material>& material);
  static bool IsModelShaderName(std::string_view shaderName);
  static bool IsModelShdaer(const engine::Ref<engine::Shader>& shader);
  static bool IsModelMaterial(const engine::Ref<engine::Material>& material);
  // "_Mode" present with an integer value above 1. The material must be given (std::invalid_argument).
  static bool IsTransparentModelMaterial(const engine::Ref<engine::Material>& material);
  // The device is OpenGL Core, OpenGL ES 2 or OpenGL ES 3.
  static bool IsGLDeviceType();

  // ---- global shader state
  // InitGlobalUniforms once per process.
  static void Init();
  // "_SceneColor" (1, 1, 1, 1), "_AlphaToMask" 0, "_QEL_APLHA_TO_MASK" off, then InitGlobalSamplers.
  static void InitGlobalUniforms();
  // Each of the six slots without a live texture is looked up in the game-resources bundle and,
  // when it finds a live texture, bound as its global texture.
  static void InitGlobalSamplers();
  // Blends `sceneColor` into the scene colour by the blend mode and publishes "_SceneColor" =
  // (r t, g t, b t, 1) with t the thunder factor.
  static void SetGlobalColor(engine::Color sceneColor);
  static engine::Color GetGlobalColor() { return s_sceneColor; }
  // The engine's current "_SceneColor".
  static engine::Color GetRealGlobalColor();
  static void SetGlobalColorBlend(std::int32_t mode) { s_sceneColorMixture = mode; }
  static std::int32_t GetGlobalColorBlend() { return s_sceneColorMixture; }
  static void SetThunderLightColor(float value);
  static float GetThunderLightColor() { return s_thunderLightColor; }

  // Back to the state at process start (tests).
  static void ResetForTests();

  // The six global textures: slot order, asset path, global property, looked up as 2D texture.
  struct GlobalSampler {
    const char* assetPath;
    const char* property;
    bool texture2D;
  };
  static const std::array<GlobalSampler, 6>& GlobalSamplers();

 private:
  static inline bool s_hasInited = false;
  static inline bool s_hasInitGlobal = false;
  static inline engine::Color s_sceneColor{1, 1, 1, 1};
  static inline std::int32_t s_sceneColorMixture = 1;
  static inline float s_thunderLightColor = 1;
};

}  // namespace QelGame
