// The second effect hanger: like ModelEffectLoader it moves the listed nodes of an effect
// template instance onto a model's bones, but it keeps the moved nodes and the instance root in
// one list of plain objects (no markers), takes the model's resident bone nodes, finds bones by
// full path or by bone name alone, registers hung loaders in its own registry (all), and its
// level change only forwards to the template's controller.
//
//   auto loader = model->gameObject()->AddComponent<ModelFxLoaderTemp>();
//   loader->onEffectUnhang = [&](Ref<GameObject> fx, std::string key) { pool[key].push_back(fx); };
//   loader->loaderKey = "buff";
//   loader->Hang(pool["buff"].back());   // the instance goes under effectParent
//   loader->Unhang();                    // the instance comes back whole through the callback
//
// ModelFxLoaderTemp is the pooled form: it drops entries without a node when hanging (with a
// warning each), checks the effect is whole when unhanging, and hands it back or destroys it.
// It forgets the effect before it calls back, so the callback may hang again on the same
// loader; when that happens inside Hang's own unhang, the effect the callback hung stays and that
// Hang returns false. When the instance is gone by unhang time, the nodes still on the bones are
// destroyed too (with the integrity warning), so nothing stays on the model.
// Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "models/ModelEffectInfo.h"

namespace QelGame {

class GPUSkinning;

class ModelFxLoader : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ModelFxLoader, "QelGame.ModelFxLoader", engine::MonoBehaviour)

  ModelFxLoader() = default;
  // Instantiate: the script data is copied, the copy holds no effect.
  ModelFxLoader(const ModelFxLoader& other)
      : engine::MonoBehaviour(other), abPath(other.abPath), exposeBones(other.exposeBones) {}

  std::string abPath;                    // for the scripts
  std::vector<std::string> exposeBones;  // for the scripts
  std::int32_t category = 0;             // for the scripts
  std::int32_t type = 0;                 // for the scripts
  bool isUseFullPath = true;             // find bones by bonePath, else by its last segment
  bool isSetLayer = true;                // give the instance the model's layer
  bool isShow = true;                    // remembered across hangs

  // A new list of the loaders that hold an effect.
  static std::vector<engine::Ref<ModelFxLoader>> all();
  static void ResetForTests();

  virtual bool isHanged() const { return m_nodes && !m_nodes->empty(); }
  // The controller's maxLevel; 0 without one.
  std::int32_t maxEffectLevel() const;

  // Hangs the instance (the previous effect is unhung first). False for a missing instance, one
  // without ModelEffectInfo or EffectLevelController, or a destroyed loader.
  virtual bool Hang(const engine::Ref<engine::GameObject>& instance);
  // Destroys the listed objects, the instance included.
  virtual void Unhang();
  // Forwards to the template's controller.
  virtual void ChangeEffectLevel(std::int32_t level);
  virtual void Show(bool show);
  // "_GAVIXColor" = (1, 1, 1, alpha) on the renderers of the listed objects (not remembered).
  virtual void SetAlpha(float alpha);
  // Points custom simulation spaces of the listed particle systems at the model's children of
  // the same names.
  void FixSimulationSpace();
  void TryAddSelf();
  void TryRemoveSelf();

  // ---- state (read by tests)
  const std::optional<std::vector<engine::Ref<engine::GameObject>>>& nodes() const { return m_nodes; }
  engine::Ref<EffectLevelController> effectLevelController() const { return m_effectLevelController; }

 protected:
  void Awake() override;
  void OnComponentDestroy() override;
  // What destruction does (the pooled form clears its effect instead).
  virtual void OnLoaderDestroy() { Unhang(); }
  // The bone of a record: the resident bone node on a GPU-skinned model, else a transform below
  // this one by path or by bone name.
  engine::Ref<engine::Transform> FindBone(const ModelEffectMetadata& entry, const engine::Ref<GPUSkinning>& model) const;
  bool Holding() const { return isHanged(); }
  // What every hang starts with: the refusals, the controller, the unhang, the node list, the
  // layers. The instance's info, or null when the hang does not go on.
  engine::Ref<ModelEffectInfo> BeginHang(const engine::Ref<engine::GameObject>& instance);

  engine::Ref<EffectLevelController> m_effectLevelController;
  std::optional<std::vector<engine::Ref<engine::GameObject>>> m_nodes;
  std::optional<engine::MaterialPropertyBlock> m_materialPropertyBlock;
};

class ModelFxLoaderTemp : public ModelFxLoader {
 public:
  QEL_TYPE(ModelFxLoaderTemp, "QelGame.ModelFxLoaderTemp", ModelFxLoader)

  using UnhangCallback = engine::Delegate<void(engine::Ref<engine::GameObject>, std::string)>;
  using NodePair = std::pair<engine::Ref<engine::Transform>, engine::Ref<engine::Transform>>;

  ModelFxLoaderTemp() = default;
  ModelFxLoaderTemp(const ModelFxLoaderTemp& other) : ModelFxLoader(other) {}

  // Receives the whole instance and loaderKey; it owns the instance from then on. Both stay set
  // across hangs until ClearEffect.
  UnhangCallback onEffectUnhang;
  std::string loaderKey;
  bool displayAllOnNoParent = false;  // list entries whose bone is missing (left in the instance)
  // Made on the first hang and emptied on every unhang; nothing fills it.
  std::optional<std::vector<NodePair>> nodePairs;

  engine::Ref<engine::GameObject> hangFxInstance() const { return m_hangFxInstance; }
  // Where the instance goes: this loader's transform while none is set (or it is destroyed).
  engine::Ref<engine::Transform> effectParent();
  void set_effectParent(engine::Ref<engine::Transform> parent) { m_effectParent = std::move(parent); }

  bool Hang(const engine::Ref<engine::GameObject>& instance) override;
  // Hands the instance back when it is whole and a callback is set, else destroys it.
  void Unhang() override;
  // Unhang, then forget the parent, the callback and the key.
  void ClearEffect();

 protected:
  void OnLoaderDestroy() override { ClearEffect(); }

 private:
  engine::Ref<engine::GameObject> m_hangFxInstance;
  engine::Ref<engine::Transform> m_effectParent;
};

}  // namespace QelGame
