// The bone-node shortcut of child lookup.
//
// A skinned model of the model layer that drives bones answers child lookups by name with its
// own bone nodes (made on demand). The foundation cannot see that layer, so the model layer
// installs a lookup here at start-up; until then every object counts as having no bone driver.
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/Object.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace QelGame {

enum class BoneNodeLookup {
  NoBoneDriver,  // the object drives no bones: search its children instead
  Found,         // node holds the bone node
  Missing,       // the object drives bones but has none of that name: no child search follows
};

struct BoneNodeResult {
  BoneNodeLookup status = BoneNodeLookup::NoBoneDriver;
  engine::Ref<engine::Transform> node;

  static BoneNodeResult NoDriver() { return {}; }
  static BoneNodeResult Missing() { return {BoneNodeLookup::Missing, nullptr}; }
  static BoneNodeResult Of(engine::Ref<engine::Transform> n) { return {BoneNodeLookup::Found, std::move(n)}; }
};

class BoneNodes {
 public:
  using Lookup = std::function<BoneNodeResult(const engine::Ref<engine::GameObject>& obj, const std::string& name)>;

  // Installed by the model layer; nullptr removes it.
  static void SetLookup(Lookup lookup) { s_lookup = std::move(lookup); }
  static bool HasLookup() { return static_cast<bool>(s_lookup); }

  static BoneNodeResult GetBoneNode(const engine::Ref<engine::GameObject>& obj, const std::string& name) {
    if (!s_lookup) return BoneNodeResult::NoDriver();
    return s_lookup(obj, name);
  }

 private:
  static inline Lookup s_lookup;
};

}  // namespace QelGame
