// Instanced grass. A GrassDrawer records one instanced draw of its patch (one world matrix and
// one colour per instance) into its own command buffer, which hangs on the scene camera after the
// forward opaque pass only while the patch is near and inside the view; the one GrassSystem makes
// that decision for every registered drawer in the late phase. A drawer without group, mesh or
// material records nothing and is never drawn; its instance count is the shorter of its two
// arrays. Main thread; no hotfix slots.
#pragma once

#include <memory>
#include <vector>

#include "engine/CommandBuffer.h"
#include "engine/CullingGroup.h"
#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/Mesh.h"
#include "engine/MonoBehaviour.h"
#include "render/RegisteredSet.h"

namespace QelGame {

// One patch's instances: colours and world matrices in the same order.
struct GrassGroup {
  std::vector<engine::Vector4> colors;
  std::vector<engine::Matrix4x4> worldMatrices;
  // The instances both arrays describe.
  int instanceCount() const { return static_cast<int>(std::min(colors.size(), worldMatrices.size())); }
};

class GrassDrawer : public engine::MonoBehaviour {
 public:
  QEL_TYPE(GrassDrawer, "QelGame.GrassDrawer", engine::MonoBehaviour)

  GrassDrawer() = default;
  // A copy takes the settings, not the state (its own buffer and visibility group at its start).
  GrassDrawer(const GrassDrawer& other)
      : engine::MonoBehaviour(other),
        mesh(other.mesh),
        material(other.material),
        position(other.position),
        radius(other.radius),
        group(other.group) {}

  engine::Ref<engine::Mesh> mesh;
  engine::Ref<engine::Material> material;
  engine::Vector3 position;
  float radius = 0;
  std::shared_ptr<GrassGroup> group;

  // Attaches (true) or detaches the buffer at the scene camera's AfterForwardOpaque event through
  // the camera rig; asking for the current state does nothing.
  void SetDrawState(bool draw);

  bool isVisible() const { return m_isVisible; }
  bool commnadAdded() const { return m_commnadAdded; }
  const std::shared_ptr<engine::CullingGroup>& cullingGroup() const { return m_cullingGroup; }
  const std::shared_ptr<engine::CommandBuffer>& commandBuffer() const { return m_commandBuffer; }

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<engine::CullingGroup> m_cullingGroup;
  bool m_isVisible = false;
  std::shared_ptr<engine::MaterialPropertyBlock> m_bolck;
  std::shared_ptr<engine::CommandBuffer> m_commandBuffer;
  bool m_commnadAdded = false;
};

class GrassSystem : public engine::MonoBehaviour {
 public:
  QEL_TYPE(GrassSystem, "QelGame.GrassSystem", engine::MonoBehaviour)

  static inline float MaxCullingDistance = 60;
  static inline float MaxDisplayDistance = 60;  // held for the scripts
  static inline bool DistanceBaseToMover = true;
  static engine::Ref<GrassSystem> instance() { return s_instance; }

  // Register or unregister with the current system (nothing without one).
  static void Add(const engine::Ref<GrassDrawer>& com);
  static void Remove(const engine::Ref<GrassDrawer>& com);

  std::size_t registeredCount() const { return m_components.size(); }

  void Awake() override;
  // From the mover's local position (or the scene camera's position): a drawer whose sphere's
  // near edge is within MaxCullingDistance has its visibility tests on, and draws while visible.
  void LateUpdate() override;

  static void ResetForTests() {
    s_instance = nullptr;
    MaxCullingDistance = 60;
    MaxDisplayDistance = 60;
    DistanceBaseToMover = true;
  }

 private:
  static inline engine::Ref<GrassSystem> s_instance;
  RegisteredSet<GrassDrawer> m_components;
};

}  // namespace QelGame
