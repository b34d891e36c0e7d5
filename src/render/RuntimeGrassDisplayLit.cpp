/*
 * Draws grass groups by instancing while a visibility group switches the component on and off.
 * Start makes the property block and, if culling is set and a scene camera exists, the visibility
 * group. Update draws nothing without that block, and OnDestroy disposes of the group.
 */
#include "render/RuntimeGrassDisplayLit.h"

#include "engine/Graphics.h"
#include "render/CameraManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

void RuntimeGrassDisplayLit::Start() {
  m_bolck = std::make_shared<engine::MaterialPropertyBlock>();
  const auto rig = CameraManager::instance();
  // Returning here leaves the component enabled, so it draws by distance alone.
  if (!culling || !rig || !rig->sceneCamera()) return;
  m_cullingGroup = std::make_shared<engine::CullingGroup>();
  m_cullingGroup->set_targetCamera(rig->sceneCamera());
  m_cullingGroup->SetBoundingSpheres({{position, radius * 0.75f}});
  // Captures an engine reference instead of a bare this, so that an event arriving after the
  // component's destruction is dropped by the test below.
  m_cullingGroup->set_onStateChanged([self = engine::RefOf(this)](const engine::CullingGroupEvent& e) {
    if (!self) return;
    if (e.hasBecomeVisible())
      self->set_enabled(true);
    else if (e.hasBecomeInvisible())
      self->set_enabled(false);
  });
  set_enabled(false);  // until the first visibility report
}

void RuntimeGrassDisplayLit::Update() {
  const auto rig = CameraManager::instance();
  const auto camera = rig ? rig->sceneCamera() : nullptr;
  if (!camera || !m_bolck) return;
  if (engine::Vector3::Distance(position, camera->transform()->position()) > MaxDisplayDistance) return;
  if (groups.empty() || !mesh || !material) return;
  const int colorId = ShaderIDs::Get().GrassColor;
  for (const auto& group : groups) {
    if (!group || group->colors.empty()) continue;
    m_bolck->SetVectorArray(colorId, group->colors);
    engine::Graphics::DrawMeshInstanced(mesh, 0, material, group->worldMatrices, group->instanceCount(),
                                        m_bolck.get());
  }
}

void RuntimeGrassDisplayLit::OnDestroy() {
  // The member is emptied before Dispose, so a repeated call finds nothing to dispose of.
  if (auto g = std::exchange(m_cullingGroup, nullptr)) g->Dispose();
}

}  // namespace QelGame
