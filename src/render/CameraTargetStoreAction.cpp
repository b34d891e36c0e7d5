#include "render/CameraTargetStoreAction.h"

namespace QelGame {

engine::Ref<CameraTargetStoreAction> CameraTargetStoreAction::GetOrCreate(
    const engine::Ref<engine::GameObject>& gameObject) {
  if (!gameObject) return nullptr;
  if (auto found = gameObject->GetComponent<CameraTargetStoreAction>()) return found;
  return gameObject->AddComponent<CameraTargetStoreAction>();
}

void CameraTargetStoreAction::OnPostRender() {
  if (m_custom) {
    const auto custom = m_custom;  // the callback may replace itself
    custom();
    return;
  }
  if (!m_targetTexture) return;
  engine::RenderTexture::set_active(m_targetTexture);
  m_targetTexture->DiscardContents(discardColor, discardDepth);
  engine::RenderTexture::set_active(nullptr);
}

}  // namespace QelGame
