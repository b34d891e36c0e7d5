// The pipeline tests' fixture: a rig of a scene, a UI and a depth camera (the UI camera optional),
// the pipeline on the scene camera, the shaders the chain uses, frames with a fresh journal.
#pragma once

#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Screen.h"
#include "render/CameraManager.h"
#include "render/RenderPostProcess.h"
#include "render_fixture.h"

namespace rendertest {

using engine::Camera;
using engine::GameObject;
using engine::RenderTexture;
using Format = engine::RenderTextureFormat;

class PipelineTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    CameraManager::ResetForTests();
    engine::Screen::SetSize(1920, 1080);
    Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom", "Hidden/Qel/ScreenDepth",
              "Qel/EffectDistortionScreen"})[1]
        ->set_passes({"Down0", "Down", "Up"});
    // The uber pass reads the chain's image and the bloom (under the UI camera "_UIUberTex", on
    // the screen the blit's "_MainTex").
    ShaderManager::AddOne(engine::New<engine::Shader>(
        "Hidden/Qel/PostProcess/Uber", std::vector<std::string>{"_UIUberTex", "_BloomTex"}));
  }
  void TearDown() override {
    CameraManager::ResetForTests();
    RenderTest::TearDown();
  }
  // The rig (without a UI camera when `withUI` is false) and, unless `withPipeline` is false, the
  // pipeline on the scene camera.
  void MakeRig(bool withUI = true, bool withPipeline = true) {
    scene = MakeCamera("SceneCamera", 0);
    depth = MakeCamera("DepthCamera", -10);
    depth->set_enabled(false);
    if (withUI) ui = MakeCamera("UICamera", 10);
    auto rigObject = GameObject::Create("CameraManager");
    rigObject->SetActive(false);
    CameraManager::SceneFields fields;
    fields.sceneCamera = scene;
    fields.depthCamera = depth;
    fields.uiCamera = ui;
    rigObject->AddComponent<CameraManager>()->SetSceneFields(fields);
    rigObject->SetActive(true);
    if (withPipeline) pipeline = RenderPostProcess::GetOrCreate(scene->gameObject());
  }
  // As the rig has them: the UI camera sees only the layer "UI", the others all but it.
  static Ref<Camera> MakeCamera(const std::string& name, float d) {
    auto cam = GameObject::Create(name)->AddComponent<Camera>();
    const int ui = 1 << engine::LayerMask::NameToLayer("UI");
    cam->set_cullingMask(name == "UICamera" ? ui : ~ui);
    cam->set_depth(d);
    cam->set_clearFlags(engine::CameraClearFlags::SolidColor);
    return cam;
  }
  // One frame with a fresh journal: its lines.
  static std::vector<std::string> FrameLines() {
    Rec().ClearErrors();
    Frame();
    return Lines();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  static int Held() { return RenderTexture::heldTemporaryCount(); }
  bool UberKeyword(const char* k) const {
    return pipeline->context() && pipeline->context()->uberMaterial->IsKeywordEnabled(k);
  }
  Ref<Camera> scene, depth, ui;
  Ref<RenderPostProcess> pipeline;
};

}  // namespace rendertest
