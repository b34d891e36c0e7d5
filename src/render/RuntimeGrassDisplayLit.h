// Grass drawn immediately: every frame while enabled and within MaxDisplayDistance of the scene
// camera, one instanced draw per group that has colours (its instance count the shorter of its two
// arrays), sharing one property block. With `culling`, a visibility group enables the component
// while its sphere (radius x 0.75) is visible and disables it otherwise. Main thread; no hotfix
// slots.
#pragma once

#include <memory>
#include <vector>

#include "engine/CullingGroup.h"
#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/Mesh.h"
#include "engine/MonoBehaviour.h"
#include "render/GrassSystem.h"

namespace QelGame {

class RuntimeGrassDisplayLit : public engine::MonoBehaviour {
 public:
  QEL_TYPE(RuntimeGrassDisplayLit, "QelGame.RuntimeGrassDisplayLit", engine::MonoBehaviour)

  static inline float MaxDisplayDistance = 75;

  RuntimeGrassDisplayLit() = default;
  // A copy takes the settings, not the state.
  RuntimeGrassDisplayLit(const RuntimeGrassDisplayLit& other)
      : engine::MonoBehaviour(other),
        mesh(other.mesh),
        material(other.material),
        culling(other.culling),
        position(other.position),
        radius(other.radius),
        groups(other.groups) {}

  engine::Ref<engine::Mesh> mesh;
  engine::Ref<engine::Material> material;
  bool culling = false;
  engine::Vector3 position;
  float radius = 0;
  std::vector<std::shared_ptr<GrassGroup>> groups;

  const std::shared_ptr<engine::CullingGroup>& cullingGroup() const { return m_cullingGroup; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static void ResetForTests() { MaxDisplayDistance = 75; }

 private:
  std::shared_ptr<engine::CullingGroup> m_cullingGroup;
  std::shared_ptr<engine::MaterialPropertyBlock> m_bolck;
};

}  // namespace QelGame
