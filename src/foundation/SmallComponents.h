// Four tiny components and two small types used by the rendering, model and script layers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"

namespace QelGame {

// A callback taking one float (tween setters from scripts).
using ActionFloat = std::function<void(float)>;

// Destroys a set of engine objects together with its own object.
class AutoClean : public engine::MonoBehaviour {
 public:
  QEL_TYPE(AutoClean, "QelGame.AutoClean", engine::MonoBehaviour)

  AutoClean() = default;
  // The set is not stored with the object: a copy starts empty and never destroys the
  // original's objects.
  AutoClean(const AutoClean& other) : engine::MonoBehaviour(other) {}

  // Adds obj to the set of gameObject's AutoClean, adding the component when there is none.
  static void Add(const engine::Ref<engine::GameObject>& gameObject, const engine::Ref<engine::Object>& obj);
  static void Add(const engine::Ref<engine::GameObject>& gameObject,
                  const std::vector<engine::Ref<engine::Object>>& objs);

  std::size_t count() const { return m_objs.size(); }

  void OnDestroy() override;

 private:
  static engine::Ref<AutoClean> GetOrAdd(const engine::Ref<engine::GameObject>& gameObject);

  // By identity: engine-null objects must not compare equal here.
  std::unordered_set<std::shared_ptr<engine::Object>> m_objs;
};

// Calls its callback once a frame after all normal updates (the late phase).
class LateUpdateHelper : public engine::MonoBehaviour {
 public:
  QEL_TYPE(LateUpdateHelper, "QelGame.LateUpdateHelper", engine::MonoBehaviour)

  LateUpdateHelper() = default;
  // The callback is not stored with the object: a copy starts without one.
  LateUpdateHelper(const LateUpdateHelper& other) : engine::MonoBehaviour(other) {}

  // nullptr clears it.
  void SetLateUpdateFunc(std::function<void()> action);

  void LateUpdate() override;

 private:
  // Shared so the callback may replace itself while it runs.
  std::shared_ptr<const std::function<void()>> m_func;
};

// Marks objects that must not be copied: a copy of an object whose component already started
// logs an error when it starts.
class NonInstantiatable : public engine::MonoBehaviour {
 public:
  QEL_TYPE(NonInstantiatable, "QelGame.NonInstantiatable", engine::MonoBehaviour)

  void Start() override;

  bool m_inited = false;  // stored with the object, so copies carry it
};

// Values set in the authoring tools and read by scripts. No behaviour.
class AnyData : public engine::MonoBehaviour {
 public:
  QEL_TYPE(AnyData, "QelGame.AnyData", engine::MonoBehaviour)

  std::int32_t intData = 0;
  bool boolData = false;
  float floatData = 0;
  std::string stringData;
  std::vector<std::int32_t> intDatas;
  std::vector<bool> boolDatas;
  std::vector<float> floatDatas;
  std::vector<std::string> stringDatas;
};

// Empty; nothing refers to it at run time.
class XConsoleHelper {};

}  // namespace QelGame
