// The GPU-skinned model: its set-up (plain and UI), the shared animation textures, the second
// texture through the hooks, parts, and the updater's pass.
#include "model_fixture.h"
#include "core/CoreHooks.h"
#include "resources/AssetLoader.h"

namespace modeltest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class GPUSkinningTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    baked = Bake(2, {{"stand", 11}, {"attack", 11, 10, 0, false}});
  }
  Baked baked;
};

TEST_F(GPUSkinningTest, InitSetsUpMaterialsRenderersAndEffects) {
  engine::Debug::Capture log;
  auto body = Material("Qel/ModelBase", "body");
  auto model = Model(baked, {body, nullptr});
  model->Init(false);
  ASSERT_TRUE(model->inited);
  EXPECT_THAT(log.lines(), testing::Contains(testing::Field(&engine::LogLine::message,
                                                               "hero材质丢失，请技术检测打包是否出问题")));
  const auto& ids = ShaderIDs::Get();
  auto texture = engine::RefCast<engine::Texture2D>(body->GetTexture(ids.GPUSkinning_Texture));
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->name(), "raw");
  EXPECT_EQ(texture->width(), 6);
  EXPECT_EQ(texture->height(), 22);
  EXPECT_EQ(texture->format(), engine::TextureFormat::RGBAHalf);
  EXPECT_EQ(texture->filterMode(), engine::FilterMode::Point);
  EXPECT_EQ(texture->mipmapCount(), 1);
  EXPECT_TRUE(texture->linear());
  EXPECT_FALSE(texture->isReadable());
  EXPECT_EQ(body->GetVector(ids.GPUSkinning_Params), (engine::Vector4{0, 1, 0, 0}));
  EXPECT_EQ(body->GetVector(ids.GPUSkinning_Params2), (engine::Vector4{0, 0, 22, 22}));
  EXPECT_TRUE(body->IsKeywordEnabled("GPUSKINNING"));
  // The model's own object draws the mesh with the shared materials; the effects get the renderer.
  auto go = model->gameObject();
  EXPECT_EQ(go->GetComponent<engine::MeshFilter>()->sharedMesh(), baked.mesh);
  auto renderer = go->GetComponent<engine::MeshRenderer>();
  ASSERT_EQ(model->meshRenderers.size(), 1u);
  EXPECT_EQ(model->meshRenderers[0], engine::Ref<engine::Renderer>(renderer));
  EXPECT_EQ(renderer->sharedMaterials().size(), 2u);
  EXPECT_EQ(go->GetComponent<ModelShaderEffect>()->renderers, model->meshRenderers);
  EXPECT_EQ(model->boneNames, (std::vector<std::string>{"bone0", "bone1"}));
  EXPECT_EQ(model->name2BoneIndices.at("bone1"), 1);
  EXPECT_TRUE(model->HasAction("attack"));
  EXPECT_TRUE(model->inverseBindPoseDatas.empty());  // no raw bind poses in this bake
  // Init once.
  auto animator = model->animator;
  model->Init(false);
  EXPECT_EQ(model->animator, animator);
  EXPECT_EQ(GPUSkinningTextureCache::dict4ReferenceCount().Item(baked.raw.shared()), 1);
}

TEST_F(GPUSkinningTest, BakedDataThatCannotBeATextureLeavesTheModelUninitialised) {
  // No bytes, no info: nothing at all; bytes that disagree with the size: refused, logged.
  auto empty = Model(baked, {Material("Qel/ModelBase", "m")});
  empty->textureRawData = engine::New<engine::TextAsset>("empty", "");
  empty->Init(false);
  EXPECT_FALSE(empty->inited);
  EXPECT_TRUE(empty->meshRenderers.empty());
  empty->UpdateAnimator(0.1f);
  auto noInfo = Model(baked, {});
  noInfo->animationInfo = nullptr;
  noInfo->Init(false);
  EXPECT_FALSE(noInfo->inited);

  engine::Debug::Capture log;
  auto info = engine::New<GPUSkinningAnimationInfo>("short");
  info->textureWidth = 6;
  info->textureHeight = 23;  // one row more than the bytes hold
  info->boneNames = baked.info->boneNames;
  auto wrong = Model(baked, {Material("Qel/ModelBase", "m")});
  wrong->animationInfo = info;
  wrong->Init(false);
  EXPECT_FALSE(wrong->inited);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "is refused: 1056 bytes for 6 x 23 RGBA half pixels"));
  EXPECT_EQ(GPUSkinningTextureCache::dict4Textures().Count(), 0);
  EXPECT_EQ(GPUSkinningTextureCache::dict4ReferenceCount().Count(), 0);
  engine::DestroyImmediate(wrong->gameObject());  // nothing to release
}

TEST_F(GPUSkinningTest, ModelsOfOneRawAssetShareOneTexture) {
  auto a = Model(baked, {Material("Qel/ModelBase", "a")}, "a");
  auto b = Model(baked, {Material("Qel/ModelBase", "b")}, "b");
  a->Init(false);
  b->Init(false);
  const auto& ids = ShaderIDs::Get();
  auto texture = a->materials[0]->GetTexture(ids.GPUSkinning_Texture);
  EXPECT_EQ(b->materials[0]->GetTexture(ids.GPUSkinning_Texture), texture);
  auto& counts = GPUSkinningTextureCache::dict4ReferenceCount();
  EXPECT_EQ(counts.Item(baked.raw.shared()), 2);
  engine::DestroyImmediate(a->gameObject());
  EXPECT_TRUE(texture);
  EXPECT_EQ(counts.Item(baked.raw.shared()), 1);
  // A script replacing the field does not change what is released.
  b->textureRawData = engine::New<engine::TextAsset>("other", "x");
  engine::Destroy(b->gameObject());
  Frame();
  EXPECT_FALSE(texture);
  EXPECT_EQ(counts.Count(), 0);
  EXPECT_EQ(GPUSkinningTextureCache::dict4Textures().Count(), 0);
}

TEST_F(GPUSkinningTest, TheTextureCacheKeepsBothMapsTogether) {
  using Cache = GPUSkinningTextureCache;
  const auto key = baked.raw.shared();
  EXPECT_EQ(Cache::CreateAnimateTexture(nullptr, 6, 22), nullptr);
  Cache::AddReference(nullptr);
  Cache::RemoveReference(nullptr);
  EXPECT_THROW(Cache::AddReference(baked.raw), std::out_of_range);
  EXPECT_THROW(Cache::RemoveReference(baked.raw), std::out_of_range);

  // A count held without a texture: the failure, and no texture left behind.
  Cache::dict4ReferenceCount().Add(key, 3);
  try {
    Cache::CreateAnimateTexture(baked.raw, 6, 22);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "引用计数错误，内存可能泄露，需要排查！");
  }
  EXPECT_EQ(Cache::dict4Textures().Count(), 0);
  // The model's Init propagates it and stays uninitialised.
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  EXPECT_THROW(model->Init(false), std::runtime_error);
  EXPECT_FALSE(model->inited);
  Cache::dict4ReferenceCount().Clear();

  // A texture destroyed behind the cache's back is made again, its count kept.
  auto first = Cache::CreateAnimateTexture(baked.raw, 6, 22);
  Cache::AddReference(baked.raw);
  engine::DestroyImmediate(first);
  auto second = Cache::CreateAnimateTexture(baked.raw, 6, 22);
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(Cache::dict4ReferenceCount().Item(key), 1);
  // A raw asset destroyed (its bundle unloaded) still gives its entry back.
  engine::DestroyImmediate(baked.raw);
  Cache::RemoveReference(baked.raw);
  EXPECT_FALSE(second);
  EXPECT_EQ(Cache::dict4Textures().Count(), 0);
  EXPECT_EQ(Cache::dict4ReferenceCount().Count(), 0);
}

TEST_F(GPUSkinningTest, UIModeMakesOneChildPerSubMeshAndStencilShadows) {
  auto body = Material("Qel/ModelBase", "body");
  auto fx = Material("Qel/ModelEffectBase", "fx");
  auto prop = Material("Qel/Scene", "prop");
  body->set_mainTexture(engine::Texture2D::Create(2, 2));
  auto model = Model(baked, {body, fx, prop});
  model->Init(true);
  auto t = model->transform();
  std::vector<std::string> names;
  for (int i = 0; i < t->childCount(); ++i) names.push_back(t->GetChild(i)->gameObject()->name());
  // body: its mesh and its shadow; fx: a model material of an effect shader, no shadow; prop: not
  // a model material.
  EXPECT_THAT(names, ElementsAre("mesh", "mesh4shadow", "mesh", "mesh"));
  ASSERT_EQ(model->meshRenderers.size(), 3u);
  auto bubble = ShaderManager::GetMaterialInstance(ShaderName::QelBubble);
  const std::vector<Ref<engine::Material>> all = {body, fx, prop};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& shared = model->meshRenderers[i]->sharedMaterials();
    ASSERT_EQ(shared.size(), 3u);
    for (std::size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(shared[slot], slot == i ? all[i] : bubble) << i << slot;
    EXPECT_EQ(model->meshRenderers[i]->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
  }
  auto shadow = model->shadowMaterial;
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->shader()->name(), "Hidden/Qel/ModelBaseStencilShadowOnly");
  EXPECT_TRUE(shadow->IsKeywordEnabled("GPUSKINNING"));
  EXPECT_EQ(shadow->mainTexture(), body->mainTexture());
  EXPECT_EQ(shadow->GetVector(ShaderIDs::Get().GPUSkinning_Params2), (engine::Vector4{0, 0, 22, 22}));
  ASSERT_EQ(model->shadowRenderers().size(), 1u);
  EXPECT_EQ(model->shadowRenderers()[0]->sharedMaterials()[0], shadow);
  // The shadow follows the frames as the meshes do.
  Frame(0.1f);
  EXPECT_EQ(Params(model), (engine::Vector4{6, 1, 0, 22}));
  engine::MaterialPropertyBlock block;
  model->shadowRenderers()[0]->GetPropertyBlock(block);
  EXPECT_EQ(block.GetVector(ShaderIDs::Get().GPUSkinning_Params), (engine::Vector4{6, 1, 0, 22}));
  // The shadow material goes with the model.
  engine::Destroy(model->gameObject());
  Frame();
  EXPECT_FALSE(shadow);

  // One material: the renderer takes it alone; no stencil shadows when they are switched off.
  GPUSkinning::supportStencilShadow = false;
  auto single = Model(baked, {Material("Qel/ModelBase", "one")}, "single");
  single->Init(true);
  ASSERT_EQ(single->meshRenderers.size(), 1u);
  EXPECT_EQ(single->meshRenderers[0]->sharedMaterials().size(), 1u);
  EXPECT_FALSE(single->shadowMaterial);
  EXPECT_EQ(single->transform()->childCount(), 1);
}

// Bakes a model whose "skill" clip lives in a second texture.
class SecondTextureTest : public GPUSkinningTest {
 protected:
  void SetUp() override {
    GPUSkinningTest::SetUp();
    const std::vector<ClipSpec> clips = {{"stand", 11}, {"skill", 5, 10, 0, false, true}};
    first = Bake(2, clips);
    second = Bake(2, clips, true);
    model = Model(first, {Material("Qel/ModelBase", "m")});
    model->animationInfo2 = second.info;
    model->raw2AssetBundlePath = "model/hero_raw2";
    model->raw2AssetName = "hero_raw2";
  }
  void InstallHooks() {
    GPUSkinningHooks::LoadTextAsset = [this](const std::string& path, const std::string& name,
                                             const GPUSkinning::DLoadTextAssetCallback& cb) -> BaseLoaderPtr {
      requests.push_back(path + "|" + name);
      callbacks.push_back(cb);
      return loader;
    };
    GPUSkinningHooks::UnloadTextAsset = [this](const BaseLoaderPtr& l) { unloaded.push_back(l); };
  }
  Baked first, second;
  Ref<GPUSkinning> model;
  BaseLoaderPtr loader = std::make_shared<AssetLoader>();
  std::vector<std::string> requests;
  std::vector<GPUSkinning::DLoadTextAssetCallback> callbacks;
  std::vector<BaseLoaderPtr> unloaded;
};

TEST_F(SecondTextureTest, AClipOfTheSecondTextureDrawsFrameZeroUntilItArrives) {
  model->Init(false);
  EXPECT_FALSE(model->IsActionLoaded("skill"));
  EXPECT_TRUE(model->IsActionLoaded("stand"));
  EXPECT_FALSE(model->IsActionLoaded("nothing"));
  EXPECT_FLOAT_EQ(model->GetActionDuration("skill"), 0.4f);
  EXPECT_EQ(model->GetActionDuration("nothing"), -1);
  EXPECT_FALSE(model->IsLoopAction("skill"));
  EXPECT_TRUE(model->IsLoopAction("stand"));
  EXPECT_FALSE(model->IsLoopAction("nothing"));
  // Before the hooks: frame 0 of the first texture, no request.
  model->Play("skill");
  Frame(0.1f);
  EXPECT_EQ(Params(model), (engine::Vector4{0, 1, 0, 11}));
  // Once they are installed: one request, however many frames pass.
  InstallHooks();
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_THAT(requests, ElementsAre("model/hero_raw2|hero_raw2"));
  EXPECT_EQ(model->raw2Loader, loader);
  EXPECT_EQ(Params(model), (engine::Vector4{0, 1, 0, 11}));
  // The texture arrives: the clip's frames come from it, with its flag and height.
  callbacks[0](second.raw);
  ASSERT_TRUE(model->inited2);
  EXPECT_TRUE(model->IsActionLoaded("nothing"));
  EXPECT_TRUE(model->materials[0]->GetTexture(ShaderIDs::Get().GPUSkinning_Texture2));
  model->Play("skill", 0.5f);  // 0.2 s: frame 2 of the second texture
  Frame(0);
  EXPECT_EQ(Params(model), (engine::Vector4{12, 1, 1, 5}));
  // Destroyed: both textures released, the loader given back.
  engine::DestroyImmediate(model->gameObject());
  EXPECT_EQ(GPUSkinningTextureCache::dict4Textures().Count(), 0);
  EXPECT_THAT(unloaded, ElementsAre(loader));
}

TEST_F(SecondTextureTest, FailedLoadsAndLateCallbacksChangeNothing) {
  InstallHooks();
  model->Init(false);
  model->Play("skill");
  Frame(0.1f);
  ASSERT_EQ(callbacks.size(), 1u);
  callbacks[0](nullptr);  // failed: frame 0 for good, no new request
  callbacks[0](engine::New<engine::Material>(nullptr));  // not a raw asset: no texture either
  Frame(0.1f);
  EXPECT_FALSE(model->inited2);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(Params(model), (engine::Vector4{0, 1, 0, 11}));

  // Two models of a shared loader: the one destroyed while it loads is not called back.
  auto other = Model(first, {Material("Qel/ModelBase", "o")}, "other");
  other->animationInfo2 = second.info;
  other->raw2AssetBundlePath = "model/hero_raw2";
  other->Init(false);
  other->LoadSecondRaw();
  other->LoadSecondRaw();
  ASSERT_EQ(callbacks.size(), 2u);
  engine::DestroyImmediate(other->gameObject());
  EXPECT_THAT(unloaded, ElementsAre(loader));
  callbacks[1](second.raw);
  EXPECT_FALSE(other->inited2);
  EXPECT_EQ(GPUSkinningTextureCache::dict4Textures().Count(), 1);  // only the first texture of `model`

  // A template that already holds its second raw asset sets it up in Init, without a request.
  auto ready = Model(first, {Material("Qel/ModelBase", "r")}, "ready");
  ready->animationInfo2 = second.info;
  ready->textureRawData2 = second.raw;
  ready->Init(false);
  EXPECT_TRUE(ready->inited2);
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(GPUSkinningTest, PartsFollowPlayCommandsWithoutCycles) {
  auto owner = Model(baked, {Material("Qel/ModelBase", "o")}, "owner");
  auto weapon = Model(baked, {Material("Qel/ModelBase", "w")}, "weapon");
  auto mount = Model(baked, {Material("Qel/ModelBase", "h")}, "mount");
  for (auto& m : {owner, weapon, mount}) m->Init(false);
  owner->AddPart(weapon->gameObject());
  weapon->AddPart(mount->gameObject());
  owner->AddPart(nullptr);
  owner->AddPart(engine::GameObject::Create("no model"));
  ASSERT_EQ(owner->parts->size(), 1u);
  owner->Play("attack");
  EXPECT_EQ(weapon->animator->currentState, "attack");
  EXPECT_EQ(mount->animator->currentState, "attack");
  owner->Play("unknown");
  owner->CrossFade("unknown", 0.2f);
  EXPECT_EQ(mount->animator->currentState, "attack");
  owner->CrossFade("stand", 0.2f);
  EXPECT_EQ(mount->animator->crossState, "stand");

  // Itself, or a model that leads back to it, is refused.
  engine::Debug::Capture log;
  owner->AddPart(owner->gameObject());
  mount->AddPart(owner->gameObject());
  weapon->AddPart(owner->gameObject());
  EXPECT_EQ(log.Count(engine::LogType::Warning), 3u);
  EXPECT_FALSE(mount->parts);
  owner->Play("attack", 0);
  owner->UpdateAnimator(0.1f);  // terminates

  // Advancing reaches the parts, outside the updater once per call.
  engine::DestroyImmediate(updaterObject);  // no pass: only explicit calls advance
  weapon->Play("stand", 0);
  mount->Play("stand", 0);
  owner->UpdateAnimator(0.25f);
  EXPECT_FLOAT_EQ(weapon->animator->playStateInfo->elapsedTime, 0.25f);
  EXPECT_FLOAT_EQ(mount->animator->playStateInfo->elapsedTime, 0.25f);
  owner->AddPart(weapon->gameObject());  // twice
  owner->RemovePart(weapon->gameObject());
  ASSERT_EQ(owner->parts->size(), 1u);
  owner->RemoveAllParts();
  EXPECT_FALSE(owner->parts);
  owner->UpdateAnimator(0.25f);
  EXPECT_FLOAT_EQ(weapon->animator->playStateInfo->elapsedTime, 0.25f);
  // Before Init nothing is advanced.
  auto fresh = Model(baked, {Material("Qel/ModelBase", "f")}, "fresh");
  fresh->UpdateAnimator(0.1f);
  EXPECT_FALSE(fresh->animator);
}

TEST_F(GPUSkinningTest, TheUpdaterAdvancesEnabledModelsOncePerFrame) {
  auto a = Model(baked, {Material("Qel/ModelBase", "a")}, "a");
  auto b = Model(baked, {Material("Qel/ModelBase", "b")}, "b");
  auto c = Model(baked, {Material("Qel/ModelBase", "c")}, "c");
  for (auto& m : {a, b, c}) m->Init(false);
  EXPECT_EQ(updater->hashSet.Count(), 3);
  // A part that is itself registered is advanced once per frame.
  a->AddPart(b->gameObject());
  c->set_enabled(false);
  EXPECT_EQ(updater->hashSet.Count(), 2);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(a->animator->playStateInfo->elapsedTime, 0.1f);
  EXPECT_FLOAT_EQ(b->animator->playStateInfo->elapsedTime, 0.1f);
  EXPECT_EQ(c->animator->playStateInfo->elapsedTime, 0);

  // Callbacks of the pass change the set: b destroyed and c enabled from a's clip end, d made.
  Ref<GPUSkinning> d;
  a->RemoveAllParts();
  a->Play("attack", 0.95f);
  a->RegisterClipEndCallback([&](std::string) {
    engine::DestroyImmediate(b->gameObject());
    c->set_enabled(true);
    d = Model(baked, {Material("Qel/ModelBase", "d")}, "d");
    d->Init(false);
  });
  c->Play("stand", 0);
  Frame(0.1f);
  EXPECT_FALSE(b);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->animator->playStateInfo->elapsedTime, 0);  // from the next frame on
  EXPECT_EQ(c->animator->playStateInfo->elapsedTime, 0);
  a->RegisterClipEndCallback(nullptr);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(d->animator->playStateInfo->elapsedTime, 0.1f);
  EXPECT_FLOAT_EQ(c->animator->playStateInfo->elapsedTime, 0.1f);
  // The updater's destruction empties its table; without one, Add does nothing.
  engine::DestroyImmediate(updaterObject);
  EXPECT_FALSE(GPUSkinningUpdater::instance());
  GPUSkinningUpdater::Add(a);
  GPUSkinningUpdater::Remove(a);
}

TEST_F(GPUSkinningTest, TheStartSceneComposerMakesTheUpdater) {
  engine::DestroyImmediate(updaterObject);
  ASSERT_FALSE(GPUSkinningUpdater::instance());
  CoreHooks::ComposeStartScene();  // what the start scene runs (InstallModelsHooks set it)
  const auto go = engine::GameObject::Find("GPUSkinningUpdater");
  ASSERT_TRUE(go);
  EXPECT_EQ(GPUSkinningUpdater::instance(), go->GetComponent<GPUSkinningUpdater>());
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  model->Init(false);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(model->animator->playStateInfo->elapsedTime, 0.1f);
}

TEST_F(GPUSkinningTest, ACallbackMayDestroyItsOwnModel) {
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  model->Init(false);
  model->Play("attack", 0.95f);
  int calls = 0;
  model->RegisterClipEndCallback([&](std::string) {
    ++calls;
    engine::DestroyImmediate(model->gameObject());
  });
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GPUSkinningTextureCache::dict4Textures().Count(), 0);
}

TEST_F(GPUSkinningTest, InstantiateCopiesTheTemplateOnly) {
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  model->defaultAction = "attack";
  model->raw2AssetBundlePath = "a/b";
  model->Init(false);
  auto copy = engine::Instantiate(model->gameObject())->GetComponent<GPUSkinning>();
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->inited);
  EXPECT_EQ(copy->defaultAction, "attack");
  EXPECT_EQ(copy->raw2AssetBundlePath, "a/b");
  EXPECT_EQ(copy->textureRawData, baked.raw);
  copy->Init(false);
  EXPECT_EQ(copy->animator->currentState, "attack");
  EXPECT_EQ(GPUSkinningTextureCache::dict4ReferenceCount().Item(baked.raw.shared()), 2);
}

}  // namespace
}  // namespace modeltest
