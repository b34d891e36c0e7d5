// The description an effect template carries on its root: which of its nodes belong on which
// bone of a model, from which quality level on (ModelEffectInfo with its ModelEffectMetadata
// records), and which of its nodes show at which level (EffectLevelController).
//
// Both are authored with the template (bundle records "QelGame.ModelEffectInfo" and
// "QelGame.EffectLevelController", docs/formats.md) and copied with it: a copy made by
// Instantiate holds its own records, pointing at its own nodes. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"

namespace QelGame {

// One node of a template and the bone it hangs on.
class ModelEffectMetadata : public engine::ObjectBase {
 public:
  static const engine::TypeInfo& StaticType() {
    static const engine::TypeInfo info{"ModelEffectMetadata", "QelGame.ModelEffectMetadata",
                                       &engine::ObjectBase::StaticType()};
    return info;
  }
  const engine::TypeInfo& GetType() const override { return StaticType(); }

  engine::Ref<engine::GameObject> effectGO;  // the node inside the template
  std::string bonePath;                      // below the model root, names separated by "/"
  std::int32_t level = 0;                    // lowest quality level at which the node shows
};

using ModelEffectMetadataPtr = std::shared_ptr<ModelEffectMetadata>;

class ModelEffectInfo : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ModelEffectInfo, "QelGame.ModelEffectInfo", engine::MonoBehaviour)

  ModelEffectInfo() = default;
  // Instantiate: the records are copied (RemapReferences points them at the copy's nodes).
  ModelEffectInfo(const ModelEffectInfo& other);

  std::int32_t skeletonId = 0;  // for the scripts; nothing here reads them
  std::int32_t totalLevel = 0;
  std::vector<ModelEffectMetadataPtr> metadataList;  // entries may be null (skipped)

  // For each record in order: the last segment of its bone path without its extension
  // ("Root/Spine/Hand.R" gives "Hand").
  std::vector<std::string> GetNodeNames() const;

  void RemapReferences(const engine::ObjectRemap& remap) override;
};

class EffectLevelController : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectLevelController, "QelGame.EffectLevelController", engine::MonoBehaviour)

  // One node the controller switches.
  class EffectLevelInfo : public engine::ObjectBase {
   public:
    static const engine::TypeInfo& StaticType() {
      static const engine::TypeInfo info{"EffectLevelInfo", "QelGame.EffectLevelController.EffectLevelInfo",
                                         &engine::ObjectBase::StaticType()};
      return info;
    }
    const engine::TypeInfo& GetType() const override { return StaticType(); }

    engine::Ref<engine::GameObject> node;
    std::int32_t level = 0;
    bool actived = false;  // the activity the controller last set
  };
  using EffectLevelInfoPtr = std::shared_ptr<EffectLevelInfo>;

  // For the scripts; nothing here reads it.
  static inline bool simMiniGameOnPc = false;

  EffectLevelController() = default;
  // Instantiate: the records are copied (RemapReferences points them at the copy's nodes).
  EffectLevelController(const EffectLevelController& other);

  std::int32_t maxLevel = 0;
  std::vector<EffectLevelInfoPtr> nodeList;  // entries may be null (skipped)
  std::int32_t m_currentLevel = -1;

  // Clamps lv to 0..maxLevel; when it differs from the current level, each listed node is
  // active exactly when lv > 0 and lv >= its level (set only where that changes what the
  // controller last set).
  void Change(std::int32_t lv);
  // Change on the object's controller; nothing without an object or a controller.
  static void Change(const engine::Ref<engine::GameObject>& go, std::int32_t level);

  void RemapReferences(const engine::ObjectRemap& remap) override;

 protected:
  // The first frame: a level never set becomes maxLevel, touching no node.
  void Start() override;
};

}  // namespace QelGame
