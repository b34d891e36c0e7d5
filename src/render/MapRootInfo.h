// A map's environment: the directions of the two ground lights and of the shadow light, the look
// of the real-time shadows, the grading of baked lightmaps, fog, depth bloom, rain and snow, and
// optionally the ambient mode, skybox and environment cube. Apply publishes them as global shader
// uniforms (ids from ShaderIDs), so every material reads the environment applied last. Main
// thread; no hotfix slots.
//
// The records are shared objects the scripts may change or set to nil: a missing record skips
// only the uniforms taken from it.
#pragma once

#include <memory>
#include <string>

#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/RenderSettings.h"
#include "engine/Texture.h"

namespace QelGame {

struct RealtimeShadowSetting {
  float blurRadius = 0.66f;
  float normalEdge = 25;
  float belowEdge = 10;
  float aboveEdge = 30;
  float aboveRate = 3;
  float entityShadowAlpha = 0.8f;
  bool entityShadowCombine = false;
};

// Levels in percent.
struct LightmapsColorGrading {
  bool enable = false;  // not consulted when the uniforms are published
  float inBlack = 0;
  float outBlack = 0;
  float inWhite = 100;
  float outWhite = 100;
  float gamma = 100;
  engine::Color colorScale{1, 1, 1, 1};
  engine::Color colorAdd{0.5f, 0.5f, 0.5f, 1};
};

// Densities in thousandths.
struct Fog {
  bool enable = false;
  float height = 10;
  float heightStart = 0;
  float heightDensity = 5;
  float distanceDensity = 1;
  float reduction = 0;
  engine::Color color{0.6f, 0.6f, 0.6f, 0.5f};
};

struct DepthBloom {
  float limit = 0.3f;
  float distanceChange = 1;  // hundredths
  float exposure = 1.2f;
};

// Held for the scripts; nothing is published from it.
struct Rain {
  engine::Ref<engine::Texture> bumpedMap;
  float rate = 0;
  engine::Vector2 waveSpeed1{13, 3};
  engine::Vector2 waveSpeed2{-10, 22};
  engine::Vector2 waveScale1{0.77f, 0.88f};
  engine::Vector2 waveScale2{0.83f, 0.73f};
  float waveBump = 2;
  float bright = 0.5f;
  float shininess = 55;
  engine::Color colorScale{1, 1, 1, 1};
  engine::Color colorAdd{0.5f, 0.5f, 0.5f, 1};
};

// Held for the scripts.
struct Snow {
  float rate = 0;
};

class MapRootInfo : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapRootInfo, "QelGame.MapRootInfo", engine::MonoBehaviour)

  MapRootInfo() = default;
  // A copy owns copies of the records (a missing one stays missing).
  MapRootInfo(const MapRootInfo& other);

  bool showRect = false;
  int length = 0, width = 0, offsetX = 0, offsetY = 0;
  engine::Color globalDiffuseAmbient{0.1f, 0.1f, 0.1f, 0.1f};
  engine::Color globalDiffuseLightColor{1.35f, 1.35f, 1.35f, 1};
  float worldLightDirection = 0;  // degrees
  float worldLightAngle = 90;
  float worldLightDirection2 = 0;
  float worldLightAngle2 = 90;
  engine::Color shadowColor{0.5f, 0.5f, 0.5f, 1};
  std::shared_ptr<RealtimeShadowSetting> realtimeShadowSetting = std::make_shared<RealtimeShadowSetting>();
  float shadowDirection = 0;
  float shadowAngle = 90;
  bool shadowEnable = true;
  std::shared_ptr<LightmapsColorGrading> lightmapsColorGrading = std::make_shared<LightmapsColorGrading>();
  std::shared_ptr<Fog> fog = std::make_shared<Fog>();
  std::shared_ptr<DepthBloom> depthBloom = std::make_shared<DepthBloom>();
  std::shared_ptr<Rain> rain = std::make_shared<Rain>();
  bool updateSkybox = false;
  engine::AmbientMode ambientMode = engine::AmbientMode::Skybox;
  engine::Ref<engine::Texture> envCubemap;
  engine::Ref<engine::Material> skyboxMaterial;
  int pbrLevel = 0;

  // What the scripts mark active; the framework never reads or clears them.
  static engine::Ref<MapRootInfo> activeMapRootInfo() { return s_active; }
  static void set_activeMapRootInfo(engine::Ref<MapRootInfo> info) { s_active = std::move(info); }
  static engine::Ref<MapRootInfo> activeMapRootInfoUI() { return s_activeUI; }
  static void set_activeMapRootInfoUI(engine::Ref<MapRootInfo> info) { s_activeUI = std::move(info); }

  // Light uniforms, lightmap grading, fog, then (with updateSkybox) ambient mode, skybox and
  // "_EnvCube".
  void Apply();
  void UpdateLightUniforms();
  void UpdateLightmapsColorGradingUniforms();
  void UpdateFogUniforms();

  // The back vector rotated about X by `angle`, then about Y by `direction` (degrees):
  // (-cos a sin d, sin a, -cos a cos d), normalised (zero for a length of 1e-5 or less).
  static engine::Vector3 CalculateDirection(float angle, float direction);

  static void ResetForTests() {
    s_active = nullptr;
    s_activeUI = nullptr;
  }

 private:
  static inline engine::Ref<MapRootInfo> s_active;
  static inline engine::Ref<MapRootInfo> s_activeUI;
};

// Names, for the scripts, the depth-texture mode a map wants. No behaviour.
class MapDepthTextureMode : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapDepthTextureMode, "QelGame.MapDepthTextureMode", engine::MonoBehaviour)
  std::string modeName;
};

// Names, for the scripts, the far-clip mode a map wants. No behaviour.
class MapFarClipMode : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapFarClipMode, "QelGame.MapFarClipMode", engine::MonoBehaviour)
  std::string modeName;
};

// Previews a map's environment: every frame while isEnabled, without a map yet it takes the first
// MapRootInfo among the active objects and copies its fog colour into `color`; with one it copies
// `color` into the map's fog colour and applies the map. Only mapRootInfo, color and isEnabled
// drive behaviour; the other fields are held for the scripts.
class MapRootKeyFrame : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapRootKeyFrame, "QelGame.MapRootKeyFrame", engine::MonoBehaviour)

  engine::Ref<MapRootInfo> mapRootInfo;
  float distanceStart = 0, distanceEnd = 0, distanceFogRate = 0;
  bool enableHeightFog = false;
  float heightStart = 0, heightEnd = 0, heightFogRate = 0;
  engine::Color color{1, 1, 1, 1};
  bool isEnabled = false;

  void Update() override;
};

}  // namespace QelGame
