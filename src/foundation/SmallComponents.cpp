/*
 * Gives three independent components their behaviour: cleanup of collected objects, a replaceable
 * late-phase callback, and a check for copies at start.
 */
#include "foundation/SmallComponents.h"

#include "engine/Debug.h"
#include "foundation/Memory.h"

namespace QelGame {

// ---- AutoClean

engine::Ref<AutoClean> AutoClean::GetOrAdd(const engine::Ref<engine::GameObject>& gameObject) {
  if (!gameObject) return nullptr;
  if (auto existing = gameObject->GetComponent<AutoClean>()) return existing;
  return gameObject->AddComponent<AutoClean>();
}

void AutoClean::Add(const engine::Ref<engine::GameObject>& gameObject, const engine::Ref<engine::Object>& obj) {
  auto clean = GetOrAdd(gameObject);
  if (clean && obj.shared()) clean->m_objs.insert(obj.shared());
}

void AutoClean::Add(const engine::Ref<engine::GameObject>& gameObject,
                    const std::vector<engine::Ref<engine::Object>>& objs) {
  auto clean = GetOrAdd(gameObject);
  if (!clean) return;
  for (const auto& obj : objs)
    if (obj.shared()) clean->m_objs.insert(obj.shared());
}

void AutoClean::OnDestroy() {
  // Moved to a local set first, so the loop is unaffected if m_objs changes while objects are
  // destroyed.
  auto objs = std::move(m_objs);
  m_objs.clear();
  for (const auto& obj : objs) Memory::Destroy(engine::Ref<engine::Object>(obj));
}

// ---- LateUpdateHelper

void LateUpdateHelper::SetLateUpdateFunc(std::function<void()> action) {
  // An empty function becomes a null pointer, because calling an empty std::function would throw
  // in LateUpdate.
  m_func = action ? std::make_shared<const std::function<void()>>(std::move(action)) : nullptr;
}

void LateUpdateHelper::LateUpdate() {
  // The local pointer keeps the running function alive even if it sets or clears m_func.
  if (auto func = m_func) (*func)();
}

// ---- NonInstantiatable

void NonInstantiatable::Start() {
  // A copy made before the original started carries false and logs nothing.
  if (m_inited) engine::Debug::LogError("这个对象不可实例化");
  m_inited = true;
}

}  // namespace QelGame
