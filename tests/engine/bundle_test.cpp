// Asset bundles: the file format, loading, assets, unloading, templates and the typed downloads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "EngineFixture.h"
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/BundleFormat.h"
#include "engine/Debug.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/NetTransport.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Shader.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/WebRequest.h"

namespace enginetest {
namespace {

using engine::AssetBundle;
using engine::Ref;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Writes bundles in memory from JSON descriptions and checks what the loader makes of them:
// assets, references between them, templates, lifetimes, damaged input and downloads. The usual
// path runs from a description and its files through engine::WriteBundle to bytes, then through
// AssetBundle::LoadFromMemory to a bundle whose assets are fetched by name or path. Loaded bundles
// are state shared by the process: a name can be loaded once at a time, and a dependency has to be
// loaded before the template that refers to it is made. The reset in the fixture clears them
// between tests.
Bytes PngBytes(int w, int h, engine::Color c) {
  auto t = engine::Texture2D::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->SetPixel(x, y, c);
  return t->EncodeToPNG();
}

// Writes a bundle from a description whose "file" fields name entries of `files`.
Bytes MakeBundle(const std::string& description, const std::map<std::string, Bytes>& files = {}) {
  Bytes out;
  std::string error;
  const bool ok = engine::WriteBundle(
      description,
      [&](const std::string& path, Bytes& bytes, std::string& err) {
        auto it = files.find(path);
        // A name that is not in the map becomes a writer error, so a typo in a description shows
        // up in the failure text below.
        if (it == files.end()) {
          err = "no file " + path;
          return false;
        }
        bytes = it->second;
        return true;
      },
      out, error);
  // EXPECT and not ASSERT, because ASSERT_TRUE returns without a value and does not compile in a
  // function that returns Bytes. After a failure the caller goes on with whatever is in the
  // output.
  EXPECT_TRUE(ok) << error;
  return out;
}

// Eleven assets that use three kinds of reference: "asset" alone points into this bundle, "bundle"
// with "asset" points into another one, and "find" asks for a loaded shader by name. Tests rely on
// the count, on the text asset being first and on the texture being second.
const char* kHero = R"({"name": "hero", "assets": [
  {"type": "TextAsset", "name": "info", "path": "Assets/Hero/Info.txt", "text": "hello"},
  {"type": "Texture2D", "name": "skin", "path": "Assets/Hero/Skin.png", "file": "skin.png", "filterMode": "Point"},
  {"type": "Sprite", "name": "icon", "texture": {"asset": "skin"}, "rect": [0, 0, 4, 2], "pivot": [0.5, 0]},
  {"type": "Shader", "name": "Qel/Lit", "properties": ["_MainTex"], "renderQueue": 2450, "tags": {"RenderType": "Opaque"}},
  {"type": "ShaderVariantCollection", "name": "LitVariants", "shaderCount": 1, "variantCount": 4},
  {"type": "Material", "name": "Skin", "shader": {"asset": "Qel/Lit"}, "keywords": ["FOG"],
   "floats": {"_Gloss": 0.5}, "vectors": {"_Color": [1, 0, 0, 1]}, "textures": {"_MainTex": {"asset": "skin"}}},
  {"type": "Material", "name": "Cloth", "shader": {"find": "Qel/Builtin"}},
  {"type": "Font", "name": "Title", "file": "title.ttf"},
  {"type": "AudioClip", "name": "step", "file": "step.wav"},
  {"type": "AudioMixer", "name": "Master"},
  {"type": "GameObject", "name": "Hero", "path": "Assets/Hero/Hero.prefab", "root": {
     "layer": 8, "tag": "HeroObj", "position": [1, 2, 3],
     "components": [{"type": "SkinnedMeshRenderer", "materials": [{"asset": "Skin"}, {"bundle": "mats", "asset": "Red"}]}],
     "children": [{"name": "Weapon", "active": false, "scale": [2, 2, 2],
                   "components": [{"type": "MeshRenderer", "materials": [{"asset": "Cloth"}]}]}]}}
]})";

// Supplies the "Red" material that the Hero template asks for; the bundle and asset names here
// must match that reference.
const char* kMats = R"({"name": "mats", "assets": [{"type": "Material", "name": "Red", "vectors": {"_Color": [1, 0, 0, 1]}}]})";

class BundleTest : public EngineTest {
 protected:
  // The sizes are checked later: the 4 by 2 image fits the sprite's rect, and the font and sound
  // are known by their 3 and 100 bytes. Filler is enough for those two, as their content is not
  // decoded on loading, while the texture has to be a real image.
  Bytes Hero() {
    return MakeBundle(kHero, {{"skin.png", PngBytes(4, 2, engine::Color::green())},
                              {"title.ttf", Bytes{1, 2, 3}},
                              {"step.wav", Bytes(100, 7)}});
  }
};

TEST_F(BundleTest, EveryAssetKindIsMadeOnceAndFoundByNameOrPath) {
  auto bundle = AssetBundle::LoadFromMemory(Hero());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->name(), "hero");
  const auto names = bundle->GetAllAssetNames();
  EXPECT_EQ(names.front(), "assets/hero/info.txt");
  EXPECT_EQ(names.size(), 11u);

  // Lookup ignores case, and the path and the name lead to one and the same object. The identity
  // checks between assets further down depend on that.
  auto info = bundle->LoadAsset<engine::TextAsset>("ASSETS/hero/info.TXT");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->text(), "hello");
  EXPECT_EQ(info->bytes().size(), 5u);
  EXPECT_EQ(bundle->LoadAsset("info"), info);  // the same object again

  auto skin = bundle->LoadAsset<engine::Texture2D>("skin");
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->width(), 4);
  EXPECT_FALSE(skin->isReadable());
  EXPECT_EQ(skin->filterMode(), engine::FilterMode::Point);
  // The pixels can still be sampled although the texture reports itself as not readable.
  EXPECT_EQ(skin->SampleTexel(0, 0), engine::Color::green());

  auto icon = bundle->LoadAsset<engine::Sprite>("icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->texture(), skin);
  EXPECT_EQ(bundle->LoadAllAssets(&engine::Sprite::StaticType()).size(), 1u);
  // The name exists, but as a Sprite; a type that does not fit gives null.
  EXPECT_FALSE(bundle->LoadAsset("icon", &engine::Texture2D::StaticType()));

  auto mat = bundle->LoadAsset<engine::Material>("Skin");
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->shader(), bundle->LoadAsset<engine::Shader>("Qel/Lit"));
  // Neither the queue nor the tag is in the material's description: both come from its shader.
  EXPECT_EQ(mat->renderQueue(), 2450);
  EXPECT_EQ(mat->GetTag("RenderType"), "Opaque");
  EXPECT_EQ(mat->mainTexture(), skin);
  EXPECT_EQ(mat->color(), engine::Color::red());
  EXPECT_EQ(mat->GetFloat("_Gloss"), 0.5f);
  EXPECT_TRUE(mat->IsKeywordEnabled("FOG"));
  EXPECT_FALSE(bundle->LoadAsset<engine::Material>("Cloth")->shader());  // no shader of that name is loaded

  EXPECT_EQ(bundle->LoadAsset<engine::Font>("Title")->data().size(), 3u);
  EXPECT_EQ(bundle->LoadAsset<engine::AudioClip>("step")->encodedSize(), 100u);
  EXPECT_TRUE(bundle->LoadAsset<engine::AudioMixer>("Master"));
  auto svc = bundle->LoadAsset<engine::ShaderVariantCollection>("LitVariants");
  ASSERT_TRUE(svc);
  EXPECT_FALSE(svc->isWarmedUp());
  EXPECT_EQ(bundle->LoadAllAssets().size(), 11u);
  EXPECT_FALSE(bundle->LoadAsset("nothing"));
}

TEST_F(BundleTest, TemplatesInstantiateUnderAParentWithMaterialsFromLoadedBundlesOnly) {
  auto hero = AssetBundle::LoadFromMemory(Hero());
  auto tmpl = hero->LoadAsset<engine::GameObject>("Hero");
  ASSERT_TRUE(tmpl);
  EXPECT_FALSE(tmpl->scene().IsValid());  // a template is in no scene
  auto r = tmpl->GetComponent<engine::SkinnedMeshRenderer>();
  ASSERT_TRUE(r);
  // An unresolved reference keeps its slot, so the count is 2 and "Red" is found at index 1 once
  // it resolves.
  ASSERT_EQ(r->sharedMaterials().size(), 2u);
  EXPECT_TRUE(r->HasMissingMaterial());  // "mats" was not loaded when the template was made

  auto parent = engine::GameObject::Create("Parent");
  // The offset makes the false passed to Instantiate visible: the copy keeps (1, 2, 3) as its
  // local position. Keeping the world position instead would give (-9, 2, 3).
  parent->transform()->set_position({10, 0, 0});
  auto copy = engine::Instantiate(tmpl, parent->transform(), false);
  EXPECT_EQ(copy->transform()->parent(), parent->transform());
  EXPECT_EQ(copy->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(copy->layer(), 8);
  EXPECT_EQ(copy->tag(), "HeroObj");
  auto weapon = copy->transform()->Find("Weapon");
  ASSERT_TRUE(weapon);
  EXPECT_FALSE(weapon->gameObject()->activeSelf());
  EXPECT_EQ(weapon->localScale(), (engine::Vector3{2, 2, 2}));
  // Instantiating copies the objects but not their materials: the copy's renderer points to the
  // bundle's own "Cloth".
  EXPECT_EQ(weapon->gameObject()->GetComponent<engine::MeshRenderer>()->sharedMaterial(),
            hero->LoadAsset<engine::Material>("Cloth"));

  // With the dependency loaded first, the reference resolves.
  hero->Unload(true);
  auto mats = AssetBundle::LoadFromMemory(MakeBundle(kMats));
  hero = AssetBundle::LoadFromMemory(Hero());
  // The references are resolved when the template is made, so "mats" has to be loaded before this
  // call.
  auto r2 = hero->LoadAsset<engine::GameObject>("Hero")->GetComponent<engine::Renderer>();
  EXPECT_FALSE(r2->HasMissingMaterial());
  EXPECT_EQ(r2->sharedMaterials()[1], mats->LoadAsset<engine::Material>("Red"));
  // Unloading the dependency with its objects leaves the reference missing again.
  mats->Unload(true);
  // The renderer belongs to the hero bundle and lives on; only the material it points to is gone.
  EXPECT_TRUE(r2->HasMissingMaterial());
}

TEST_F(BundleTest, UnloadDestroysTheBundleAndWithTrueItsObjects) {
  auto bundle = AssetBundle::LoadFromMemory(Hero());
  auto kept = bundle->LoadAsset<engine::Texture2D>("skin");
  bundle->Unload(false);
  // A Ref turns false when its object is destroyed, though nobody has reset the variable.
  EXPECT_FALSE(bundle);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

  // A second bundle of the same name is refused while the first is loaded.
  auto again = AssetBundle::LoadFromMemory(Hero());
  // The name is free again even though a texture of the first bundle is still alive: only loaded
  // bundles count.
  ASSERT_TRUE(again);
  {
    engine::Debug::Capture cap;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(Hero()));
    EXPECT_TRUE(cap.Contains(engine::LogType::Error, "another AssetBundle with the same files"));
  }
  auto tex = again->LoadAsset<engine::Texture2D>("skin");
  auto tmpl = again->LoadAsset<engine::GameObject>("Hero");
  // Held on its own to show that Unload(true) destroys a template with its children, not just the
  // root.
  auto child = tmpl->transform()->Find("Weapon")->gameObject();
  again->Unload(true);
  EXPECT_FALSE(tex);
  EXPECT_FALSE(tmpl);
  EXPECT_FALSE(child);
  // Asking a destroyed bundle for an asset gives null.
  EXPECT_FALSE(again->LoadAsset("skin"));
  EXPECT_TRUE(AssetBundle::LoadFromMemory(Hero()));
}

TEST_F(BundleTest, AsyncOperationsFinishAfterTheirFramesOrWhenReadEarly) {
  // The process id keeps test processes that run at the same time from sharing one file.
  const fs::path file = fs::temp_directory_path() / ("qel-bundle-" + std::to_string(::getpid()) + ".ab");
  const Bytes bytes = Hero();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the loader opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));

  // Two frames leave a state in between to look at: after the first the request has progress but
  // is not done, after the second it is.
  AssetBundle::set_asyncLoadFrames(2);
  auto request = AssetBundle::LoadFromFileAsync(file.string());
  EXPECT_FALSE(request->isDone());
  Frame();
  EXPECT_FALSE(request->isDone());
  EXPECT_GT(request->progress(), 0.0f);
  Frame();
  EXPECT_TRUE(request->isDone());
  auto bundle = request->assetBundle();
  ASSERT_TRUE(bundle);

  auto all = bundle->LoadAllAssetsAsync(&engine::Shader::StaticType());
  EXPECT_FALSE(all->isDone());
  EXPECT_EQ(all->allAssets().size(), 1u);  // read early: completes now
  EXPECT_TRUE(all->isDone());
  bundle->Unload(true);

  auto early = AssetBundle::LoadFromFileAsync(file.string());
  // Reading the bundle with no frame in between completes the load on the spot, which is why the
  // file can be removed right after.
  EXPECT_TRUE(early->assetBundle());
  fs::remove(file);
  {
    engine::Debug::Capture cap;
    auto missing = AssetBundle::LoadFromFileAsync(file.string());
    // The earlier request was made with a count of 2 and is finished by reading its result. With 0
    // a request is done as soon as it is returned, even when the file is missing.
    AssetBundle::set_asyncLoadFrames(0);
    EXPECT_TRUE(AssetBundle::LoadFromFileAsync(file.string())->isDone());
    EXPECT_FALSE(missing->assetBundle());
    EXPECT_TRUE(missing->isDone());
  }
}

TEST_F(BundleTest, DamagedOrHostileFilesAreRefusedWithAnError) {
  const Bytes good = Hero();
  // A zip ends with its directory and a 22-byte end record, so losing 30 bytes takes away the
  // record a reader starts from.
  Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() - 30));
  std::string deep = R"({"name":"root"})";
  // Each pass wraps the chain in one more parent: 70 passes around the root make 71 nested nodes,
  // more than the writer accepts.
  for (int i = 0; i < 70; ++i) deep = R"({"name":"n","children":[)" + deep + "]}";
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"not a zip", Bytes(200, 'x')},
      {"cut", cut},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    engine::Debug::Capture cap;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes));
    // Exactly one error: a damaged file must not be reported again by each later stage.
    EXPECT_EQ(cap.Count(engine::LogType::Error), 1u);
  }
  // Manifests the writer refuses (the reader applies the same checks).
  const std::vector<std::string> descriptions = {
      "not json",
      R"([])",
      R"({"name": "", "assets": []})",
      R"({"name": "b", "assets": {}})",
      R"({"name": "b", "assets": [{"type": "Cubemap", "name": "m"}]})",
      R"({"name": "b", "assets": [{"type": "TextAsset", "name": "t"}]})",
      R"({"name": "b", "assets": [{"type": "Sprite", "name": "s", "texture": {"asset": "t"}, "rect": [0, 0, 1]}]})",
      R"({"name": "b", "assets": [{"type": "Sprite", "name": "s", "texture": {"find": "t"}, "rect": [0, 0, 1, 1]}]})",
      R"({"name": "b", "assets": [{"type": "Material", "name": "m", "floats": {"_A": "x"}}]})",
      R"({"name": "b", "assets": [{"type": "GameObject", "name": "g", "root": {"layer": 32}}]})",
      R"({"name": "b", "assets": [{"type": "GameObject", "name": "g", "root": {"components": [{"type": "Camera"}]}}]})",
      R"({"name": "b", "assets": [{"type": "GameObject", "name": "g", "root": )" + deep + "}]}",
      R"({"name": "b", "assets": [{"type": "Texture2D", "name": "t", "text": "x"}]})",
      R"({"name": "b", "assets": [{"type": "Texture2D", "name": "t", "file": "notimage"}]})",
      R"({"name": "b", "assets": [{"type": "Font", "name": "f", "file": "missing"}]})",
  };
  for (const auto& d : descriptions) {
    // Cut short because the nested description has more than 1800 characters.
    SCOPED_TRACE(d.substr(0, 80));
    Bytes out;
    std::string error;
    EXPECT_FALSE(engine::WriteBundle(
        d,
        [](const std::string& path, Bytes& bytes, std::string& err) {
          // Only "notimage" yields bytes, so the texture case gets as far as its image data while
          // the font case fails on the file lookup.
          if (path != "notimage") {
            err = "no file";
            return false;
          }
          bytes = {1, 2, 3};
          return true;
        },
        out, error));
    EXPECT_FALSE(error.empty());
    // A refused description leaves no half-written bundle for the caller to store by mistake.
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(BundleTest, ADamagedPayloadFailsOnlyItsAsset) {
  Bytes bytes = MakeBundle(R"({"name": "t", "assets": [
    {"type": "TextAsset", "name": "a", "text": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    {"type": "TextAsset", "name": "b", "text": "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"}]})");
  // Payloads are stored uncompressed: flip one byte of "a"'s text; the CRC check finds it.
  const std::string needle(30, 'A');
  auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  // The search also proves the premise, as a compressed text would not be found. It has to stop
  // the test here, because the next line writes through the iterator.
  ASSERT_NE(it, bytes.end());
  *it = 'Z';
  auto bundle = AssetBundle::LoadFromMemory(bytes);
  // The bundle still loads, since a payload is checked only when its asset is asked for.
  ASSERT_TRUE(bundle);
  engine::Debug::Capture cap;
  EXPECT_FALSE(bundle->LoadAsset("a"));
  EXPECT_TRUE(cap.Contains(engine::LogType::Error, "cannot be loaded"));
  EXPECT_TRUE(bundle->LoadAsset("b"));
}

TEST_F(BundleTest, WriterOutputIsDeterministicAndInspectable) {
  // Two separate writes must agree byte for byte; a clock value or an unstable order in the output
  // could make them differ.
  EXPECT_EQ(Hero(), Hero());
  engine::BundleSummary summary;
  std::string error;
  ASSERT_TRUE(engine::InspectBundle(Hero(), summary, error)) << error;
  EXPECT_EQ(summary.name, "hero");
  ASSERT_EQ(summary.assets.size(), 11u);
  // The summary keeps the path as the description spells it, while GetAllAssetNames gives it in
  // lower case.
  EXPECT_EQ(summary.assets[1], "Texture2D skin Assets/Hero/Skin.png");
}

TEST_F(BundleTest, TypedWebRequestsMakeTheirObjects) {
  // Requests move on when the transport is polled, and this hook does so in each frame that the
  // loop below steps.
  engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [] { engine::NetTransport::Poll(); });
  const fs::path dir = fs::temp_directory_path() / ("qel-bundle-web-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const Bytes& b) {
    std::ofstream((dir / name).string(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return "file://" + (dir / name).string();
  };
  auto run = [&](std::shared_ptr<engine::WebRequest> req) {
    req->SendWebRequest();
    // At most 10 frames, so a stuck request fails the checks after it and does not hang the test.
    for (int i = 0; i < 10 && !req->isDone(); ++i) Frame();
    return req;
  };
  auto b = run(engine::WebRequest::GetAssetBundle(write("b.ab", Hero())));
  ASSERT_EQ(b->result(), engine::WebRequestResult::Success);
  // The unchecked cast holds only because GetAssetBundle gives its request this handler; the two
  // have to be changed together, as with the texture and audio requests below.
  auto bundle = static_cast<engine::DownloadHandlerAssetBundle&>(*b->downloadHandler()).assetBundle();
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->LoadAsset("skin"));

  auto t = run(engine::WebRequest::GetTexture(write("t.png", PngBytes(3, 3, engine::Color::blue()))));
  auto tex = static_cast<engine::DownloadHandlerTexture&>(*t->downloadHandler()).texture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 3);
  EXPECT_FALSE(tex->isReadable());

  auto a = run(engine::WebRequest::GetAudioClip(write("a.mp3", Bytes(42, 1))));
  // The clip keeps the 42 filler bytes in encoded form, so no real sound file is needed.
  EXPECT_EQ(static_cast<engine::DownloadHandlerAudioClip&>(*a->downloadHandler()).audioClip()->encodedSize(), 42u);

  engine::Debug::Capture cap;
  auto bad = run(engine::WebRequest::GetTexture(write("bad.png", Bytes(10, 0))));
  // The ten bytes arrive in full but do not make an image, so the failure is reported as one of
  // processing and the texture stays null.
  EXPECT_EQ(bad->result(), engine::WebRequestResult::DataProcessingError);
  EXPECT_FALSE(static_cast<engine::DownloadHandlerTexture&>(*bad->downloadHandler()).texture());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace enginetest
