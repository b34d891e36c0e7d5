/*
 * Draws instanced grass through command buffers that are attached to the main camera only while
 * the grass is near and visible. Each drawer records its draw once in Start and joins the system's
 * list while enabled. Every LateUpdate the system measures the distance to each listed drawer,
 * switches its culling group and attaches or detaches its buffer.
 */
#include "render/GrassSystem.h"

#include "engine/Camera.h"
#include "render/CameraManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

void GrassDrawer::SetDrawState(bool draw) {
  // The flag keeps a buffer from being attached twice.
  if (draw == m_commnadAdded) return;
  const auto rig = CameraManager::instance();
  if (draw) {
    // Returns with the flag still false, so a later LateUpdate can try again.
    if (!rig || !m_commandBuffer) return;
    rig->AddCommandBufferOnMain(engine::CameraEvent::AfterForwardOpaque, m_commandBuffer);
  } else if (rig && m_commandBuffer) {
    rig->RemoveCommandBufferOnMain(engine::CameraEvent::AfterForwardOpaque, m_commandBuffer);
  }
  m_commnadAdded = draw;
}

void GrassDrawer::Start() {
  const auto rig = CameraManager::instance();
  if (rig && rig->sceneCamera()) {
    m_cullingGroup = std::make_shared<engine::CullingGroup>();
    m_cullingGroup->set_targetCamera(rig->sceneCamera());
    m_cullingGroup->SetBoundingSpheres({{position, radius}});
    m_cullingGroup->set_onStateChanged([self = engine::RefOf(this)](const engine::CullingGroupEvent& e) {
      if (self) self->m_isVisible = e.isVisible;
    });
    // Off until LateUpdate finds the drawer in range.
    m_cullingGroup->set_enabled(false);
  }
  m_isVisible = false;
  if (!group || !mesh || !material) return;  // nothing to draw: no buffer, never attached
  m_bolck = std::make_shared<engine::MaterialPropertyBlock>();
  m_bolck->SetVectorArray(ShaderIDs::Get().GrassColor, group->colors);
  m_commandBuffer = std::make_shared<engine::CommandBuffer>("GrassDrawer");
  m_commandBuffer->DrawMeshInstanced(mesh, 0, material, 0, group->worldMatrices, group->instanceCount(),
                                     m_bolck.get());
}

void GrassDrawer::OnEnable() { GrassSystem::Add(engine::RefOf(this)); }

void GrassDrawer::OnDisable() {
  GrassSystem::Remove(engine::RefOf(this));
  // Once off the list, LateUpdate no longer reaches this drawer, so the buffer is detached here.
  SetDrawState(false);
}

void GrassDrawer::OnDestroy() {
  GrassSystem::Remove(engine::RefOf(this));
  if (auto g = std::exchange(m_cullingGroup, nullptr)) g->Dispose();
  if (auto b = std::exchange(m_bolck, nullptr)) b->Clear();
  // Detaches while the buffer still exists; after the exchange below SetDrawState would have
  // nothing to remove.
  SetDrawState(false);
  if (auto cb = std::exchange(m_commandBuffer, nullptr)) {
    cb->Clear();
    cb->Release();
  }
}

void GrassSystem::Add(const engine::Ref<GrassDrawer>& com) {
  if (s_instance && com) s_instance->m_components.Add(com);
}

void GrassSystem::Remove(const engine::Ref<GrassDrawer>& com) {
  if (s_instance && com.get()) s_instance->m_components.Remove(com.get());
}

void GrassSystem::Awake() { s_instance = engine::RefOf(this); }

void GrassSystem::LateUpdate() {
  const auto rig = CameraManager::instance();
  if (!rig) return;
  engine::Vector3 p;
  if (DistanceBaseToMover) {
    const auto mover = rig->sceneCameraMover();
    if (!mover) return;
    p = mover->localPosition();
  } else {
    const auto camera = rig->sceneCamera();
    if (!camera) return;
    p = camera->transform()->position();
  }
  m_components.WalkAlive([&p](GrassDrawer& drawer) {
    const auto& group = drawer.cullingGroup();
    // Without a scene camera at Start there is no group, and the drawer is never attached.
    if (!group) return;
    // Distance to the sphere's surface: a centre 50 away with radius 10 gives 40, and a point
    // inside gives a negative value, which counts as near.
    const float d = engine::Vector3::Distance(drawer.position, p) - drawer.radius;
    const bool near = d < MaxCullingDistance;
    group->set_enabled(near);
    drawer.SetDrawState(near && drawer.isVisible());
  });
}

}  // namespace QelGame
