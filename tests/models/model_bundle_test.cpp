// Models in bundles: the mesh kind, the animation-info data asset and the model's template
// component, written by the bundle writer and read back; bad records refuse the bundle.
#include <nlohmann/json.hpp>

#include "engine/Bundle.h"
#include "engine/BundleFormat.h"
#include "model_fixture.h"

namespace modeltest {
namespace {

using nlohmann::json;

// A model's assets are described as JSON, written to bundle bytes, loaded back and animated for
// one frame. Description bakes the data and keeps it in the fixture, and Write then serves the raw
// texture and bind poses from there as files, so a description must be made before Write runs. The
// failing cases start from the same good description, spoil one field each and expect the writer
// to refuse it with a message naming the problem.
class ModelBundleTest : public ModelTest {
 protected:
  // A description of one model: mesh, material, raw texture (file "raw.bin"), info, template.
  json Description() {
    // Both clips have 11 frames, so the texture has 22 rows and "attack" starts at frame 11. At
    // the default 10 fps each lasts (11 - 1) / 10 = 1 second.
    baked = Bake(2, {{"stand", 11}, {"attack", 11, 10, 0, false}});
    json clips = json::array();
    for (const auto& c : baked.info->clipInfos)
      clips.push_back(json{{"fps", c->fps}, {"name", c->name}, {"duration", c->duration},
                           {"frameOffset", c->frameOffset}, {"loop", c->loop}, {"secondRaw", c->secondRaw}});
    // The order of the assets counts: BadModelRecordsRefuseTheBundle reaches the mesh as number 2,
    // the info as 5 and the game object as 6. Inserting an asset before these would spoil the
    // wrong record. The texture width 6 is 3 pixels for each of the two bones.
    return {
        {"name", "hero"},
        {"assets",
         {{{"type", "Shader"}, {"name", "Qel/ModelBase"}, {"properties", {"_MainTex"}}},
          {{"type", "Material"}, {"name", "body"}, {"shader", {{"asset", "Qel/ModelBase"}}}},
          {{"type", "Mesh"},
           {"name", "heroMesh"},
           {"vertices", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}},
           {"uv", {0, 0, 1, 0, 0, 1, 1, 1}},
           {"colors32", {255, 255, 255, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8}},
           {"subMeshes", {{0, 1, 2}, {1, 3, 2}}}},
          {{"type", "TextAsset"}, {"name", "hero_raw"}, {"file", "raw.bin"}},
          {{"type", "TextAsset"}, {"name", "hero_bind"}, {"file", "bind.bin"}},
          {{"type", "DataAsset"},
           {"name", "hero_info"},
           {"class", "QelGame.GPUSkinningAnimationInfo"},
           {"fields",
            {{"textureWidth", 6},
             {"textureHeight", baked.frames},
             {"clipInfos", clips},
             {"boneNames", {"root", "hand"}},
             {"inverseBindPoseRawData", {{"asset", "hero_bind"}}}}}},
          {{"type", "GameObject"},
           {"name", "hero"},
           {"root",
            {{"name", "hero"},
             {"components",
              {{{"type", "QelGame.GPUSkinning"},
                {"mesh", {{"asset", "heroMesh"}}},
                {"materials", {{{"asset", "body"}}, nullptr}},
                {"textureRawData", {{"asset", "hero_raw"}}},
                {"animationInfo", {{"asset", "hero_info"}}},
                {"raw2AssetBundlePath", "model/hero_raw2"},
                {"defaultAction", "attack"},
                {"hud", 1.5}}}}}}}}}};
  }

  bool Write(const json& description, std::vector<std::uint8_t>& out, std::string& error) {
    const auto raw = baked.raw->bytes();
    // Taken from the fixture's baked data, which is empty until Description has run.
    const auto bind = bakedmodel::BytesOf(bakedmodel::BindPoseFloats({{}, {}}));
    // The writer calls back with each file name it meets in the description. A name other than
    // these two would yield empty bytes and still report success, so a new file in the description
    // needs its own line here.
    return engine::WriteBundle(
        description.dump(),
        [&](const std::string& file, std::vector<std::uint8_t>& bytes, std::string&) {
          if (file == "raw.bin") bytes.assign(raw.begin(), raw.end());
          if (file == "bind.bin") bytes = bind;
          return true;
        },
        out, error);
  }

  Baked baked;
};

TEST_F(ModelBundleTest, AModelLoadsFromABundleAndAnimates) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(Write(Description(), bytes, error)) << error;
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  ASSERT_TRUE(bundle);

  auto mesh = bundle->LoadAsset<engine::Mesh>("heroMesh");
  ASSERT_TRUE(mesh);
  // Twelve numbers at three per vertex make four vertices.
  EXPECT_EQ(mesh->vertexCount(), 4);
  EXPECT_EQ(mesh->subMeshCount(), 2);
  EXPECT_EQ(mesh->GetIndices(1), (std::vector<int>{1, 3, 2}));
  // Colours take four bytes per vertex, so vertex 2 owns the third group of four in the list.
  EXPECT_EQ(mesh->colors32()[2], (engine::Color32{1, 2, 3, 4}));
  auto info = bundle->LoadAsset<GPUSkinningAnimationInfo>("hero_info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->clipInfos.size(), 2u);
  EXPECT_EQ(info->clipInfos[1]->name, "attack");
  EXPECT_FALSE(info->clipInfos[1]->loop);
  EXPECT_EQ(info->boneNames, (std::vector<std::string>{"root", "hand"}));
  // Two bones with 13 floats of 4 bytes each: 104 bytes.
  EXPECT_EQ(info->inverseBindPoseRawData->bytes().size(), 2u * 13 * 4);
  // Typed lookups see the data asset as its class.
  EXPECT_EQ(bundle->LoadAsset("hero_info", &engine::Mesh::StaticType()), nullptr);
  EXPECT_EQ(bundle->LoadAllAssets(&GPUSkinningAnimationInfo::StaticType()).size(), 1u);

  auto templ = bundle->LoadAsset<engine::GameObject>("hero");
  ASSERT_TRUE(templ);
  auto hero = engine::Instantiate(templ);
  auto model = hero->GetComponent<GPUSkinning>();
  ASSERT_TRUE(model);
  // The reference in the template resolves to the very mesh object loaded above, not to a second
  // copy.
  EXPECT_EQ(model->mesh, mesh);
  ASSERT_EQ(model->materials.size(), 2u);
  // A null in the list keeps its place, so the later material slots do not shift.
  EXPECT_FALSE(model->materials[1]);
  EXPECT_EQ(model->defaultAction, "attack");
  EXPECT_EQ(model->hud, 1.5f);
  EXPECT_EQ(model->raw2AssetBundlePath, "model/hero_raw2");
  model->Init(false);
  ASSERT_TRUE(model->inited);
  EXPECT_EQ(model->inverseBindPoseDatas.size(), 26u);  // native: 13 floats per bone
  // "attack" is the second clip, so this can only come from defaultAction and not from a fallback
  // to the first.
  EXPECT_EQ(model->animator->currentState, "attack");
  Frame(0.1f);
  // After 0.1 s at 10 fps the clip is at its frame 1, which is global frame 11 + 1 = 12. Each
  // frame takes 6 pixels, so the offset is 6 x 12 = 72; the last value is the texture height, 22.
  EXPECT_EQ(Params(model), (engine::Vector4{6 * 12, 1, 0, static_cast<float>(baked.frames)}));
  engine::DestroyImmediate(hero);
  bundle->Unload(true);
  // With the instance destroyed and the bundle unloaded, no texture may be left in the shared
  // cache.
  EXPECT_EQ(GPUSkinningTextureCache::dict4Textures().Count(), 0);
}

TEST_F(ModelBundleTest, BadModelRecordsRefuseTheBundle) {
  struct Case {
    const char* what;
    // Changes the good description in place, so that just one thing in it is wrong.
    std::function<void(json&)> spoil;
    const char* error;
  };
  auto asset = [](json& d, std::size_t i) -> json& { return d["assets"][i]; };
  // Several values sit right at a limit: the mesh has vertices 0 to 3, so index 4 is the first bad
  // one, and 256 is the first value beyond a colour byte. The uv case gives two numbers where four
  // vertices need eight.
  const std::vector<Case> cases = {
      {"unknown class", [&](json& d) { asset(d, 5)["class"] = "QelGame.Nothing"; }, "unknown data-asset class"},
      {"negative frame offset", [&](json& d) { asset(d, 5)["fields"]["clipInfos"][0]["frameOffset"] = -1; },
       "clipInfos[0].frameOffset is out of range"},
      {"clip without name", [&](json& d) { asset(d, 5)["fields"]["clipInfos"][1].erase("name"); },
       "clipInfos[1].name is missing"},
      {"texture too wide", [&](json& d) { asset(d, 5)["fields"]["textureWidth"] = 20000; }, "textureWidth is out of range"},
      {"bone name not a text", [&](json& d) { asset(d, 5)["fields"]["boneNames"][1] = 3; }, "boneNames[1] must be a text"},
      {"bad reference", [&](json& d) { asset(d, 5)["fields"]["inverseBindPoseRawData"] = 7; }, "must be a reference object"},
      {"index past the vertices", [&](json& d) { asset(d, 2)["subMeshes"][1][1] = 4; }, "number out of range"},
      {"partial triangle", [&](json& d) { asset(d, 2)["subMeshes"][0] = {0, 1}; }, "3-number groups"},
      {"uv count", [&](json& d) { asset(d, 2)["uv"] = {0, 0}; }, "uv must give one pair per vertex"},
      {"colour out of range", [&](json& d) { asset(d, 2)["colors32"][0] = 256; }, "out of range"},
      {"vertex not a number", [&](json& d) { asset(d, 2)["vertices"][0] = "x"; }, "bad number"},
      {"unknown component", [&](json& d) { asset(d, 6)["root"]["components"][0]["type"] = "QelGame.Nope"; },
       "unknown component type"},
      {"model hud not a number", [&](json& d) { asset(d, 6)["root"]["components"][0]["hud"] = "high"; },
       "hud must be a finite number"},
      {"model material not a reference", [&](json& d) { asset(d, 6)["root"]["components"][0]["materials"][0] = 1; },
       "must be a reference object"},
  };
  for (const Case& c : cases) {
    // Made afresh for each case, or the damage of earlier cases would pile up and the wrong
    // message could come first.
    json d = Description();
    c.spoil(d);
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The refusal comes from the writer, before there are any bytes to load.
    EXPECT_FALSE(Write(d, bytes, error)) << c.what;
    EXPECT_THAT(error, testing::HasSubstr(c.error)) << c.what;
  }
}

}  // namespace
}  // namespace modeltest
