// Shared fixture of the model tests: a clean engine, shader registry and texture cache, the
// models' hooks, an updater, and small baked models made with the baked-data writer.
//
// A baked model of B bones has one frame per texture row: the texture is 3B pixels wide and as
// high as all its clips' frames; bone b of global frame g is the translation (g, b, 0), so a
// frame's pixel offset is g x 3B.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BakedModelWriter.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Shader.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningAnimationInfo.h"
#include "models/GPUSkinningAnimator.h"
#include "models/GPUSkinningTextureCache.h"
#include "models/GPUSkinningUpdater.h"
#include "models/ModelShaderEffect.h"
#include "models/ModelsHooks.h"
#include "render/RenderHooks.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"
#include "resources/GameResources.h"
#include "resources/RenderServices.h"

namespace modeltest {

using namespace QelGame;
using engine::Ref;

struct ClipSpec {
  std::string name;
  int frames = 1;
  int fps = 10;
  float duration = 0;  // 0: (frames - 1) / fps
  bool loop = true;
  bool secondRaw = false;
};

struct Baked {
  Ref<engine::TextAsset> raw;
  Ref<GPUSkinningAnimationInfo> info;
  Ref<engine::Mesh> mesh;
  int bones = 0;
  int frames = 0;  // all clips
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    InstallRenderHooks();
    InstallModelsHooks();
    ShaderManager::AddAll(std::vector<Ref<engine::Shader>>{
        Shader("Qel/ModelBase", "Opaque"), Shader("Qel/ModelEffectBase", "Opaque"), Shader("Qel/ModelOutline"),
        Shader("Qel/ModelOutlineAlways"), Shader("Hidden/Qel/Bubble"),
        Shader("Hidden/Qel/ModelBaseStencilShadowOnly"), Shader("Qel/Scene", "Opaque"),
        Shader("Qel/ModelTransparent", "Transparent")});
    updaterObject = engine::GameObject::Create("GPUSkinningUpdater");
    updater = updaterObject->AddComponent<GPUSkinningUpdater>();
  }
  void TearDown() override { Reset(); }

  static void Reset() {
    GPUSkinningTextureCache::ResetForTests();
    GPUSkinningHooks::LoadTextAsset = nullptr;
    GPUSkinningHooks::UnloadTextAsset = nullptr;
    GPUSkinning::useNative = true;
    GPUSkinning::supportStencilShadow = true;
    ShaderManager::ResetForTests();
    HotfixSlotBase::ClearAll();
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    engine::Engine::ResetForTests();
    GameResources::Clear();
  }

  static Ref<engine::Shader> Shader(const std::string& name, const std::string& renderType = "") {
    auto s = engine::New<engine::Shader>(name, std::vector<std::string>{"_MainTex", "_Color"});
    if (!renderType.empty()) s->SetTag("RenderType", renderType);
    return s;
  }
  static Ref<engine::Material> Material(const std::string& shader, const std::string& name) {
    auto m = engine::New<engine::Material>(ShaderManager::Get(shader));
    m->set_name(name);
    return m;
  }
  static void Frame(float dt = 0.1f) { engine::Engine::Step(dt); }

  // Clips one after the other in one texture (the second texture's clips in their own).
  static Baked Bake(int bones, const std::vector<ClipSpec>& clips, bool secondTexture = false) {
    Baked b;
    b.bones = bones;
    bakedmodel::AnimationTextureWriter writer(bones);
    auto info = engine::New<GPUSkinningAnimationInfo>("info");
    for (const ClipSpec& spec : clips) {
      if (spec.secondRaw != secondTexture) continue;
      auto clip = std::make_shared<GPUSkinningClipInfo>();
      clip->name = spec.name;
      clip->fps = spec.fps;
      clip->duration = spec.duration > 0 ? spec.duration : static_cast<float>(spec.frames - 1) / spec.fps;
      clip->frameOffset = b.frames;
      clip->loop = spec.loop;
      clip->secondRaw = spec.secondRaw;
      info->clipInfos.push_back(clip);
      for (int f = 0; f < spec.frames; ++f) {
        std::vector<bakedmodel::Mat34> frame;
        for (int bone = 0; bone < bones; ++bone)
          frame.push_back(bakedmodel::Translation(static_cast<float>(b.frames), static_cast<float>(bone), 0));
        writer.AddFrame(frame);
        ++b.frames;
      }
    }
    for (int i = 0; i < bones; ++i) info->boneNames.push_back("bone" + std::to_string(i));
    info->textureWidth = 3 * bones;
    info->textureHeight = b.frames;
    const auto bytes = writer.Bytes();
    b.raw = engine::New<engine::TextAsset>("raw", std::string(bytes.begin(), bytes.end()));
    b.info = info;
    b.mesh = engine::New<engine::Mesh>();
    b.mesh->set_name("mesh");
    return b;
  }

  // A model on a new object with the baked data and these materials (not initialised).
  static Ref<GPUSkinning> Model(const Baked& b, std::vector<Ref<engine::Material>> materials,
                                const std::string& name = "hero") {
    auto go = engine::GameObject::Create(name);
    auto model = go->AddComponent<GPUSkinning>();
    model->mesh = b.mesh;
    model->materials = std::move(materials);
    model->textureRawData = b.raw;
    model->animationInfo = b.info;
    return model;
  }

  // The first renderer's per-frame parameters.
  static engine::Vector4 Params(const Ref<GPUSkinning>& m, int which = 1, std::size_t renderer = 0) {
    engine::MaterialPropertyBlock block;
    m->meshRenderers.at(renderer)->GetPropertyBlock(block);
    const auto& ids = ShaderIDs::Get();
    return block.GetVector(which == 1 ? ids.GPUSkinning_Params : ids.GPUSkinning_Params2);
  }

  Ref<engine::GameObject> updaterObject;
  Ref<GPUSkinningUpdater> updater;
};

inline bool operator==(const engine::Vector4& a, const engine::Vector4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace modeltest
