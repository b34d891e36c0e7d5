// Obstacles that fade while they stand between the scene camera and what it looks at. Each
// obstacle, the first time it is enabled, moves to the layer "LineOfSightObstacle" and makes for
// every active renderer (with a shared material) a translucent copy of its material and a
// depth-only material, worn with a sorting group of order 1000 only while faded. The one
// manager casts the line-of-sight ray every frameLimit + 1 frames from getBackDistance behind the
// camera and advances every registered obstacle's fade each frame. Main thread; no hotfix slots.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/Physics.h"
#include "engine/Renderer.h"
#include "engine/SortingGroup.h"
#include "render/RegisteredSet.h"

namespace QelGame {

class MapObstacleAutoHide : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapObstacleAutoHide, "QelGame.MapObstacleAutoHide", engine::MonoBehaviour)

  static inline const std::string LayerName = "LineOfSightObstacle";
  // Material arrays copied into the translucent copy (when their "_Num" is above 0).
  static inline const std::array<std::string, 8> ArrayProperties = {
      "_MainColorArray", "_EmissionColorAddArray", "_EmissionColorMulArray", "_AmplitudeParamArray",
      "_SpecularColorArray", "_AmbientArray", "_LambertAmbientArray", "_Light2ParamsArray"};

  // Seconds of a fade (values of 0 or less, or not a number, are refused with a warning).
  static float fadeDuration() { return s_fadeDuration; }
  static void set_fadeDuration(float seconds);
  static inline float minAlpha = 0.2f;

  struct Group {
    engine::Ref<engine::Renderer> renderer;
    engine::Ref<engine::Material> oldMaterial;
    std::vector<engine::Ref<engine::Material>> newMaterials;  // [0] depth-only, [1] translucent copy
    engine::Ref<engine::SortingGroup> sortingGroup;
  };

  MapObstacleAutoHide() = default;
  // A copy takes the flag, not the groups or the fade (it builds its own).
  MapObstacleAutoHide(const MapObstacleAutoHide& other) : engine::MonoBehaviour(other), customUI(other.customUI) {}

  std::vector<std::shared_ptr<Group>> groups;
  bool customUI = false;  // held; hidden from the scripts

  float hideProgress() const { return m_hideProgress; }
  bool isHide() const { return m_isHide; }
  // Whether the renderers wear the faded materials now.
  bool faded() const { return m_faded; }

  // One frame of the fade: towards minAlpha while hit, back to shown otherwise. An obstacle hit
  // while it is not wearing its faded materials starts from fully shown.
  void DoFadeInOut(bool hit);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void ResetForTests() {
    s_fadeDuration = 0.5f;
    minAlpha = 0.2f;
  }

 private:
  void BuildGroups();
  void Wear(bool faded);

  static inline float s_fadeDuration = 0.5f;
  float m_hideProgress = 1;
  bool m_isHide = false;
  bool m_built = false;
  bool m_faded = false;
};

class MapObstacleAutoHideManager : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapObstacleAutoHideManager, "QelGame.MapObstacleAutoHideManager", engine::MonoBehaviour)

  static constexpr int kMaxHits = 20;
  static engine::Ref<MapObstacleAutoHideManager> instance() { return s_instance; }
  static inline bool enableMapObstacle = true;  // for the scripts; not consulted here
  static inline int frameLimit = 8;
  static inline float rayMaxDistance = 18;
  static inline float getBackDistance = 14;

  // Register or unregister with the current manager (nothing without one).
  static void Add(const engine::Ref<MapObstacleAutoHide>& com);
  static void Remove(const engine::Ref<MapObstacleAutoHide>& com);

  int layerMask() const { return m_layerMask; }
  std::size_t registeredCount() const { return m_components.size(); }
  bool WasHit(const MapObstacleAutoHide* com) const;

  void Awake() override;
  void Update() override;

  static void ResetForTests() {
    s_instance = nullptr;
    enableMapObstacle = true;
    frameLimit = 8;
    rayMaxDistance = 18;
    getBackDistance = 14;
  }

 private:
  void CastLineOfSight();

  static inline engine::Ref<MapObstacleAutoHideManager> s_instance;
  std::array<engine::RaycastHit, kMaxHits> m_hitInfos;
  int m_layerMask = 0;
  int m_curFrame = 0;
  // The obstacles the last ray hit (at most kMaxHits; space reserved once).
  std::vector<engine::Ref<MapObstacleAutoHide>> m_hitObjects;
  RegisteredSet<MapObstacleAutoHide> m_components;
};

}  // namespace QelGame
