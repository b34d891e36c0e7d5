// Shared fixture of the effect-hanging tests: small effect templates and the two kinds of model
// they hang on.
//
// A template instance "fx" carries a ModelEffectInfo and an EffectLevelController; its nodes
// are direct children, each with a mesh renderer, listed with a bone path and a level. A plain
// model "hero" has the bone chain root/arm/hand below it plus a direct child "hand"; a
// GPU-skinned model has the bones bone0..bone2.
#pragma once

#include <string>
#include <vector>

#include "engine/ParticleSystem.h"
#include "foundation/BoneNodes.h"
#include "model_fixture.h"
#include "models/EffectUtil.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/ModelEffectInfo.h"
#include "models/ModelEffectLoader.h"
#include "models/ModelEffectNode.h"
#include "models/ModelFxLoader.h"

namespace modeltest {

inline constexpr const char* kBrokenEffect = "[ERROR] 特效完整性已经被破坏！这边直接删除。";
inline constexpr const char* kNoUnhangCallback = "[ERROR] 没有指定 onEffectUnhang 回调！这边直接删除。";

struct NodeSpec {
  std::string name;
  std::string bonePath;
  int level = 0;
};

class EffectTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    GPUSkinningBoneDriver::skipEmpty = true;
  }
  void TearDown() override {
    ModelEffectManager::ResetForTests();
    ModelFxLoader::ResetForTests();
    EffectLevelController::simMiniGameOnPc = false;
    ModelTest::TearDown();
  }

  // An instance: one child per spec (listed in order), plus an unlisted child "extra"; the
  // controller switches the listed nodes at their levels, with maxLevel.
  static Ref<engine::GameObject> Effect(const std::vector<NodeSpec>& nodes, int maxLevel = 3,
                                        const std::string& name = "fx") {
    auto root = engine::GameObject::Create(name);
    auto info = root->AddComponent<ModelEffectInfo>();
    auto controller = root->AddComponent<EffectLevelController>();
    controller->maxLevel = maxLevel;
    for (const NodeSpec& spec : nodes) {
      auto node = engine::GameObject::Create(spec.name);
      node->transform()->SetParent(root->transform(), false);
      node->transform()->set_localPosition({1, 2, 3});
      node->AddComponent<engine::MeshRenderer>();
      auto entry = std::make_shared<ModelEffectMetadata>();
      entry->effectGO = node;
      entry->bonePath = spec.bonePath;
      entry->level = spec.level;
      info->metadataList.push_back(entry);
      auto level = std::make_shared<EffectLevelController::EffectLevelInfo>();
      level->node = node;
      level->level = spec.level;
      level->actived = true;
      controller->nodeList.push_back(level);
    }
    auto extra = engine::GameObject::Create("extra");
    extra->transform()->SetParent(root->transform(), false);
    extra->AddComponent<engine::MeshRenderer>();
    return root;
  }

  // A plain model with hero/root/arm/hand and hero/hand.
  static Ref<engine::GameObject> PlainModel(const std::string& name = "hero") {
    auto hero = engine::GameObject::Create(name);
    auto parent = hero->transform();
    for (const char* bone : {"root", "arm", "hand"}) {
      auto go = engine::GameObject::Create(bone);
      go->transform()->SetParent(parent, false);
      parent = go->transform();
    }
    engine::GameObject::Create("hand")->transform()->SetParent(hero->transform(), false);
    return hero;
  }

  // A GPU-skinned model with the bones bone0..bone2, initialised.
  Ref<GPUSkinning> SkinnedModel() {
    if (!baked.raw) baked = Bake(3, {{"stand", 11}});
    auto model = Model(baked, {Material("Qel/ModelBase", "body")});
    model->Init(false);
    return model;
  }

  static Ref<engine::GameObject> Child(const Ref<engine::GameObject>& root, const std::string& path) {
    auto t = root->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
  }
  static Ref<engine::Transform> ParentOf(const Ref<engine::GameObject>& go) { return go->transform()->parent(); }
  static engine::Vector4 Gavix(const Ref<engine::GameObject>& go) {
    engine::MaterialPropertyBlock block;
    go->GetComponent<engine::Renderer>()->GetPropertyBlock(block);
    return block.GetVector(ShaderIDs::Get().GAVIXColor);
  }

  Baked baked;
};

}  // namespace modeltest
