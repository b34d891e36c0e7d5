/*
 * Runs one step after a camera has rendered: the stored callback if there is one, otherwise a
 * discard of the target's contents.
 */
#include "render/CameraTargetStoreAction.h"

namespace QelGame {

engine::Ref<CameraTargetStoreAction> CameraTargetStoreAction::GetOrCreate(
    const engine::Ref<engine::GameObject>& gameObject) {
  if (!gameObject) return nullptr;
  if (auto found = gameObject->GetComponent<CameraTargetStoreAction>()) return found;
  return gameObject->AddComponent<CameraTargetStoreAction>();
}

const std::function<void()>& CameraTargetStoreAction::custom() const {
  // The getter returns a reference, so the unset case needs an object that outlives the call.
  static const std::function<void()> kNone;
  return m_custom ? *m_custom : kNone;
}

void CameraTargetStoreAction::set_custom(std::function<void()> f) {
  // An empty function is stored as null, so a non-null m_custom can be called without another
  // test.
  m_custom = f ? std::make_shared<const std::function<void()>>(std::move(f)) : nullptr;
}

void CameraTargetStoreAction::OnPostRender() {
  if (m_custom) {
    const auto custom = m_custom;  // held: the callback may replace itself
    (*custom)();
    return;
  }
  if (!m_targetTexture) return;
  engine::RenderTexture::set_active(m_targetTexture);
  m_targetTexture->DiscardContents(discardColor, discardDepth);
  engine::RenderTexture::set_active(nullptr);
}

}  // namespace QelGame
