// Fixture of the bundle, asset and front-door tests: bundles written by the format's writer
// (the same code as qelpack's) into the package folder, the dependency manifest, and a front
// door component on the managers' object.
#pragma once

#include <algorithm>
#include <functional>

#include "engine/Bundle.h"
#include "engine/BundleFormat.h"
#include "engine/Material.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "native/ProtectedBuffer.h"
#include "res_fixture.h"
#include "resources/AssetBundleLoader.h"
#include "resources/BundleDependencyManifest.h"
#include "resources/GameResources.h"
#include "resources/ResourceLoader.h"

namespace restest {

// A shader registry behind the resource system's slots (the rendering layer's is not linked into
// these tests): the names of the shaders it is handed (the first of a name wins), emptied by the
// clear; `initGlobalSamplers` runs when the resource system asks for the global textures.
struct FakeShaderRegistry {
  std::string key = QEL_SHADER_BUNDLE_KEY;
  std::vector<std::string> names;
  bool inited = false;
  std::function<void()> initGlobalSamplers;

  void Install() {
    ShaderRegistryHooks::key = [this] { return key; };
    ShaderRegistryHooks::hasInited = [this] { return inited; };
    ShaderRegistryHooks::addAll = [this](const std::vector<engine::Ref<engine::Shader>>& list) {
      for (const auto& s : list)
        if (s && std::find(names.begin(), names.end(), s->name()) == names.end()) names.push_back(s->name());
      inited = true;
    };
    ShaderRegistryHooks::initGlobalSamplers = [this] {
      if (initGlobalSamplers) initGlobalSamplers();
    };
    ShaderRegistryHooks::clear = [this] {
      names.clear();
      inited = false;
    };
  }
};

class BundleTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    AssetBundleLoader::ClearDependences();
    AssetBundleLoader::s_loadAtlasAsync = true;
    GameResources::Clear();
    ShaderRegistryHooks::ResetForTests();
    shaderRegistry.Install();
    front = driver_->gameObject()->AddComponent<ResourceLoader>();
  }
  void TearDown() override {
    if (front) front->Clear();
    front = nullptr;
    AssetBundleLoader::ClearDependences();
    GameResources::Clear();
    ShaderRegistryHooks::ResetForTests();
    ResTest::TearDown();
  }

  static std::vector<std::uint8_t> Bundle(const std::string& description) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(engine::WriteBundle(description, nullptr, out, error)) << error;
    return out;
  }
  static std::string AsText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
  // A bundle of one material (named like the bundle) and one template using the materials given.
  static std::string Description(const std::string& name, const std::vector<std::string>& materialRefs = {}) {
    std::string mats;
    for (const auto& m : materialRefs) mats += (mats.empty() ? "" : ",") + m;
    return R"({"name": ")" + name + R"(", "assets": [
      {"type": "Material", "name": ")" + name + R"(Mat"},
      {"type": "TextAsset", "name": "note", "text": ")" + name + R"("},
      {"type": "GameObject", "name": "Thing", "root": {"children": [
         {"name": "Body", "components": [{"type": "MeshRenderer", "materials": [)" + mats + R"(]}]},
         {"name": "Plain", "components": [{"type": "MeshRenderer", "materials": [{"asset": ")" + name + R"(Mat"}]}]}]}}]})";
  }
  // Writes "d3/<name>" into the package folder.
  void PutBundle(const std::string& name, const std::string& description) {
    WriteFile(Package() / ("d3/" + name), AsText(Bundle(description)));
  }
  // Reads a manifest of these entries (names without "d3/") as the scripts do.
  void LoadManifest(const std::vector<BundleDependencyManifest::Entry>& entries) {
    std::vector<std::uint8_t> plain;
    std::string error;
    ASSERT_TRUE(BundleDependencyManifest::Encode(entries, plain, error)) << error;
    LoadManifestBytes(plain);
  }
  void LoadManifestBytes(const std::vector<std::uint8_t>& plain) {
    const auto prot = native::ProtectBuffer(plain.data(), plain.size(), AssetBundleLoader::DepKey());
    WriteFile(Package() / "deps.bytes", AsText(prot));
    auto raw = LoaderCache::AutoNew<BinaryAssetLoader>("", "deps.bytes", 1, true, std::nullopt);
    ASSERT_TRUE(FramesUntil([&] { return raw->isCompleted(); }));
    AssetBundleLoader::PreloadDependenciesFromLoader(raw);
    raw->Release();
  }
  static std::string Key(const BaseLoaderPtr& l) { return l ? l->uniqueKey() : "<null>"; }

  FakeShaderRegistry shaderRegistry;
  engine::Ref<ResourceLoader> front;
};

}  // namespace restest
