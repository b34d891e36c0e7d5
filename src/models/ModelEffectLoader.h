// Effect hanging on a model: a loader on the model takes an effect template instance (its root
// carries a ModelEffectInfo and an EffectLevelController), moves each listed node onto the
// matching bone, marks it with a ModelEffectNode, keeps the rest of the instance under the
// model, and shows, hides, fades and re-levels the effect until it is unhung.
//
//   auto loader = model->gameObject()->AddComponent<ModelEffectLoader>();
//   loader->Hang(instance);          // false for an instance without info or controller
//   loader->ChangeEffectLevel(2);    // nodes of level <= 2 show
//   loader->Unhang();                // nodes and instance destroyed
//
// On a GPU-skinned model the bones are its temporary bone nodes (posed while an active marker
// sits on them, see GPUSkinningBoneDriver), otherwise transforms found by path below the model.
// ModelEffectLoaderTemp is the pooled form: unhanging hands the instance back whole through
// onEffectUnhang. ModelEffectManager keeps the loaders that hold an effect.
//
// Re-entry: the pooled loader forgets the effect before it calls back, so a callback may hang
// again on the same loader; when that happens inside Hang's own unhang, the effect the callback
// hung stays and that Hang returns false. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "foundation/collections/Dictionary.h"
#include "models/ModelEffectInfo.h"
#include "models/ModelEffectNode.h"

namespace QelGame {

class GPUSkinning;

class ModelEffectLoader : public engine::MonoBehaviour {
 public:
  QEL_TYPE(ModelEffectLoader, "QelGame.ModelEffectLoader", engine::MonoBehaviour)

  ModelEffectLoader() = default;
  // Instantiate: the settings are copied, the copy holds no effect.
  ModelEffectLoader(const ModelEffectLoader& other)
      : engine::MonoBehaviour(other), isSetLayer(other.isSetLayer), category(other.category) {}

  bool isSetLayer = true;    // give the instance the model's layer
  std::int32_t category = 0;  // for the scripts

  engine::Ref<engine::GameObject> effectRoot() const { return m_effectRoot; }

  // Hangs the instance (whatever was hung goes first). False, changing nothing, for a missing
  // instance, one without ModelEffectInfo or EffectLevelController, or a destroyed loader.
  bool Hang(const engine::Ref<engine::GameObject>& effectRoot);
  void Unhang();
  // The controller's level change, then every hung node active exactly when level >= its
  // marker's level (also hidden ones); nothing without a controller.
  virtual void ChangeEffectLevel(std::int32_t level);
  // Shows or hides the hung nodes and the instance; remembered for the next hang.
  virtual void Show(bool show);
  // "_GAVIXColor" = (1, 1, 1, alpha) on the renderers of the hung nodes and the instance;
  // remembered for the next hang.
  void SetAlpha(float alpha);
  // "_GAVIXColor" = (1, 1, 1, alpha) on every renderer of the object's active objects, through
  // the loader's one block (the renderers' other values kept).
  void SetGameObjectAlpha(const engine::Ref<engine::GameObject>& go, float alpha);
  // Asks the model's bone driver to refresh which temporary bone nodes carry a marker.
  void GPUSkinningCheckEmpty();

  // ---- state (read by tests)
  const std::optional<std::vector<engine::Ref<ModelEffectNode>>>& nodes() const { return m_nodes; }
  engine::Ref<EffectLevelController> effectLevelController() const { return m_effectLevelController; }
  bool isShow() const { return m_isShow; }
  float alpha() const { return m_alpha; }

 protected:
  // Takes the hung effect off (fromOnDestroy: the loader is being destroyed).
  virtual void DoUnhang(bool fromOnDestroy);
  // Points custom simulation spaces of the hung particle systems at the model's children of the
  // same names.
  virtual void FixSimulationSpace();
  void OnComponentDestroy() override;
  // Something hangs (set by a hang, cleared by an unhang): a callback hung meanwhile.
  bool Holding() const { return static_cast<bool>(m_effectRoot) || (m_nodes && !m_nodes->empty()); }

  engine::Ref<engine::GameObject> m_effectRoot;
  std::optional<std::vector<engine::Ref<ModelEffectNode>>> m_nodes;
  engine::Ref<GPUSkinning> m_gpuSkinning;
  engine::Ref<EffectLevelController> m_effectLevelController;
  std::optional<engine::MaterialPropertyBlock> m_materialPropertyBlock;
  bool m_isShow = true;
  float m_alpha = 1;
};

class ModelEffectLoaderTemp : public ModelEffectLoader {
 public:
  QEL_TYPE(ModelEffectLoaderTemp, "QelGame.ModelEffectLoaderTemp", ModelEffectLoader)

  using UnhangCallback = engine::Delegate<void(engine::Ref<engine::GameObject>, std::string)>;

  ModelEffectLoaderTemp() = default;
  ModelEffectLoaderTemp(const ModelEffectLoaderTemp& other) : ModelEffectLoader(other) {}

  // Receives the instance, every node back under its root, and loaderKey; it owns the instance
  // from then on. Cleared once called.
  UnhangCallback onEffectUnhang;
  std::string loaderKey;

  bool isHanged() const { return m_nodes && !m_nodes->empty(); }

 protected:
  // Hands the instance back (default look) when it is whole and a callback is set, else
  // destroys it with the engine-log warnings.
  void DoUnhang(bool fromOnDestroy) override;
  void FixSimulationSpace() override {}
};

// The loaders that hold an effect.
class ModelEffectManager {
 public:
  static void Add(const engine::Ref<ModelEffectLoader>& loader);
  static void Remove(const engine::Ref<ModelEffectLoader>& loader);
  // A new list of the registered loaders.
  static std::vector<engine::Ref<ModelEffectLoader>> all();
  static void ResetForTests();

 private:
  static CustomGeneric::DictionaryObject2Object& Set();
};

}  // namespace QelGame
