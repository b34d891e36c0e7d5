// Singletons: a component singleton found in or made for the scene, and a plain one.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/Threading.h"

namespace QelGame {

// Base of a component type T that exists once. GetInstance adopts the one component of T in the
// loaded scenes, or makes a "(singleton)<full type name>" object kept across scene loads. Once
// the singleton's component is destroyed (scene end, quit) every call answers null until a new
// component of T is created, so nothing is made again while the application shuts down.
//
// Any thread may call GetInstance; the per-type lock keeps the instance single. Engine objects
// are main-thread only, so off the main thread it answers the existing instance or null and
// never finds or creates one.
template <class T>
class XMonoSingleton : public engine::MonoBehaviour {
 public:
  QEL_TYPE(XMonoSingleton, "QelGame.XMonoSingleton", engine::MonoBehaviour)

  static engine::Ref<T> GetInstance() {
    std::lock_guard<std::recursive_mutex> lock(locker);
    if (bAppQuitting.load()) {
      instance = nullptr;
      return nullptr;
    }
    if (!instance) {
      if (!engine::IsMainThread()) return nullptr;
      FindOrCreate();
    }
    if (engine::IsMainThread()) instance->set_hideFlags(engine::HideFlags::None);
    return instance;
  }

  // Tests: forgets the instance and the quitting mark.
  static void ResetForTests() {
    std::lock_guard<std::recursive_mutex> lock(locker);
    instance = nullptr;
    bAppQuitting.store(false);
  }

 protected:
  // Subclasses that override these call the base first.
  void Awake() override { bAppQuitting.store(false); }
  void OnDestroy() override {
    // A duplicate removed while the registered singleton lives does not end the singleton.
    std::lock_guard<std::recursive_mutex> lock(locker);
    if (!instance || static_cast<XMonoSingleton*>(instance.get()) == this) bAppQuitting.store(true);
  }

 private:
  static void FindOrCreate() {
    auto found = engine::FindObjectsOfType<T>();
    if (found.size() == 1) {
      instance = found.front();
      instance->gameObject()->set_name(T::StaticType().name);
      return;
    }
    for (auto& c : found)
      if (c) engine::Destroy(c->gameObject());
    auto go = engine::GameObject::Create(std::string("(singleton)") + T::StaticType().fullName);
    instance = go->template AddComponent<T>();
    go->set_hideFlags(engine::HideFlags::None);
    engine::DontDestroyOnLoad(go);
  }

  static inline engine::Ref<T> instance;
  static inline std::recursive_mutex locker;  // recursive: T's Awake may ask for the instance
  static inline std::atomic<bool> bAppQuitting{false};
};

// A plain singleton made with T's default constructor at first use and kept for the rest of
// the process (never destroyed, so it outlives every static that may still use it).
template <class T>
class XSingleton {
 public:
  static T& Instance() {
    static T* const _instance = new T();
    return *_instance;
  }
};

}  // namespace QelGame
