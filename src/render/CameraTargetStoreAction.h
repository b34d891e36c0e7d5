// Discards a camera target's contents after the camera on the same object renders, or calls a
// callback instead. Main thread; no hotfix slots.
#pragma once

#include <functional>
#include <memory>

#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/RenderTexture.h"

namespace QelGame {

class CameraTargetStoreAction : public engine::MonoBehaviour {
 public:
  QEL_TYPE(CameraTargetStoreAction, "QelGame.CameraTargetStoreAction", engine::MonoBehaviour)

  bool discardColor = false;
  bool discardDepth = false;

  const engine::Ref<engine::RenderTexture>& targetTexture() const { return m_targetTexture; }
  void set_targetTexture(engine::Ref<engine::RenderTexture> t) { m_targetTexture = std::move(t); }
  const std::function<void()>& custom() const;
  void set_custom(std::function<void()> f);

  // The object's store action, added when it has none (null for a missing object).
  static engine::Ref<CameraTargetStoreAction> GetOrCreate(const engine::Ref<engine::GameObject>& gameObject);

  // `custom` when set, and nothing else; otherwise, with a target, the target made active, its
  // colour and/or depth discarded, then the screen made active.
  void OnPostRender() override;

 private:
  engine::Ref<engine::RenderTexture> m_targetTexture;
  // Shared, so a render holds the callback it runs without copying it (a copy of a function
  // object with captures allocates); null when none is set.
  std::shared_ptr<const std::function<void()>> m_custom;
};

}  // namespace QelGame
