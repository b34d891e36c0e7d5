/*
 * Writes a shadow factor into a renderer's property block once at start, and moves an effect along
 * with the scene camera each late update.
 */
#include "render/MapFlower.h"

#include "engine/GameObject.h"
#include "engine/Renderer.h"
#include "render/CameraManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

const std::shared_ptr<engine::MaterialPropertyBlock>& MapFlower::s_block() {
  // Held through a pointer that is never deleted, so no destructor runs for it at program exit.
  static const auto* block =
      new std::shared_ptr<engine::MaterialPropertyBlock>(std::make_shared<engine::MaterialPropertyBlock>());
  return *block;
}

void MapFlower::Start() {
  const auto go = gameObject();
  const auto renderer = go ? go->GetComponent<engine::Renderer>() : nullptr;
  if (!renderer) return;
  auto& block = *s_block();
  // Reading first replaces what the previous flower left in the shared block and keeps this
  // renderer's other properties.
  renderer->GetPropertyBlock(block);
  block.SetFloat(ShaderIDs::Get().Shadow, shadow);
  renderer->SetPropertyBlock(&block);
}

void MapFollowCameraEffect::OnEnable() {
  const auto rig = CameraManager::instance();
  if (!rig) return;
  const auto camera = rig->sceneCamera();
  cameraTransform = camera ? camera->transform() : nullptr;
}

void MapFollowCameraEffect::OnDisable() { cameraTransform = nullptr; }

void MapFollowCameraEffect::LateUpdate() {
  if (!cameraTransform) return;
  transform()->set_localPosition(cameraTransform->position() + cameraTransform->forward() * distance);
}

}  // namespace QelGame
