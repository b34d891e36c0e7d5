// Shared fixture of the rendering tests: a clean engine, shader registry and recording device;
// shaders and targets made to order; the journal's lines filtered by prefix.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/CommandBuffer.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Graphics.h"
#include "engine/RecordingDevice.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "render/CameraManager.h"
#include "render/CommandBufferEx.h"
#include "render/PostProcessManager.h"
#include "render/RenderHooks.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"
#include "resources/GameResources.h"
#include "resources/RenderServices.h"

namespace rendertest {

using namespace QelGame;
using engine::Ref;
using testing::ElementsAre;
using testing::HasSubstr;

inline void ResetRendering() {
  ShaderManager::ResetForTests();
  PostProcessManager::ResetForTests();
  Logger::ResetForTests();
  ConsoleWindow::ResetForTests();
  Logger::set_logLevel(LogLevel::Info);
  engine::Engine::ResetForTests();
  GameResources::Clear();
  ShaderRegistryHooks::ResetForTests();
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRendering();
    InstallRenderHooks();
  }
  void TearDown() override { ResetRendering(); }

  static engine::RecordingDevice& Rec() { return *engine::RecordingDevice::Current(); }
  // The journal's lines that start with one of the prefixes (all without prefixes).
  static std::vector<std::string> Lines(std::initializer_list<const char*> prefixes = {}) {
    std::vector<std::string> out;
    for (const auto& l : Rec().Lines()) {
      bool keep = prefixes.size() == 0;
      for (const char* p : prefixes) keep = keep || l.rfind(p, 0) == 0;
      if (keep) out.push_back(l);
    }
    return out;
  }
  static void Frame(float dt = 0.1f) { engine::Engine::Step(dt); }
  // The framework logger's lines queued for the log console since the last call.
  static std::vector<std::string> TakeLoggerLines() {
    std::deque<ConsoleLogQueue::LogData> queued;
    ConsoleWindow::logQueue().TakeAll(queued);
    std::vector<std::string> lines;
    for (auto& d : queued) lines.push_back(d.msg);
    return lines;
  }

  // A shader that declares "_MainTex" (so a draw reads the global source).
  static Ref<engine::Shader> MakeShader(const std::string& name, std::vector<std::string> passes = {}) {
    auto s = engine::New<engine::Shader>(name, std::vector<std::string>{"_MainTex"});
    s->set_passes(std::move(passes));
    return s;
  }
  // Registers shaders of these names (the registry's filled state).
  static std::vector<Ref<engine::Shader>> Register(std::initializer_list<const char*> names) {
    std::vector<Ref<engine::Shader>> list;
    for (const char* n : names) list.push_back(MakeShader(n));
    ShaderManager::AddAll(list);
    return list;
  }
  // A render texture with defined contents.
  static Ref<engine::RenderTexture> Target(const std::string& name, int w = 16, int h = 16, int depth = 0) {
    auto t = engine::RenderTexture::Create(w, h, depth);
    t->set_name(name);
    t->Fill(engine::Color::black());
    return t;
  }
  static int Id(const char* name) { return engine::Shader::PropertyToID(name); }
  // A camera rig holding only the scene camera (and its mover), registered as the instance.
  static Ref<CameraManager> MakeSceneRig(const Ref<engine::Camera>& sceneCamera,
                                         const Ref<engine::Transform>& mover = nullptr) {
    auto rigObject = engine::GameObject::Create("CameraManager");
    rigObject->SetActive(false);
    CameraManager::SceneFields fields;
    fields.sceneCamera = sceneCamera;
    fields.sceneCameraMover = mover;
    auto rig = rigObject->AddComponent<CameraManager>();
    rig->SetSceneFields(fields);
    rigObject->SetActive(true);
    return rig;
  }
};

}  // namespace rendertest
