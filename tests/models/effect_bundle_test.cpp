// Effect templates in bundles: the info and controller records with their node references,
// written by the bundle writer, read back, copied and hung; bad records refuse the bundle.
#include <nlohmann/json.hpp>

#include "effect_fixture.h"
#include "engine/Bundle.h"
#include "engine/BundleFormat.h"

namespace modeltest {
namespace {

using nlohmann::json;

// Description builds one bundle description whose records point at nodes of the same template, and
// Write turns it into bytes. The first test loads those bytes and follows the references through
// load, copy and hang; the second spoils one field at a time and expects Write itself to refuse.
class EffectBundleTest : public EffectTest {
 protected:
  // The brace depth matters: a braced list of pairs that start with a string becomes a JSON
  // object, so an array of objects needs one more level around it. The four metadata records cover
  // a child, a grandchild, an unknown path and a null.
  static json Description() {
    const json node = {{"name", "sword"}, {"children", {{{"name", "trail"}, {"active", false}}}}};
    return {{"name", "fx"},
            {"assets",
             {{{"type", "GameObject"},
               {"name", "slash"},
               {"root",
                {{"name", "slash"},
                 {"components",
                  {{{"type", "QelGame.ModelEffectInfo"},
                    {"skeletonId", 7},
                    {"totalLevel", 2},
                    {"metadataList",
                     {{{"effectGO", {{"node", "sword"}}}, {"bonePath", "root/arm/hand"}, {"level", 1}},
                      {{"effectGO", {{"node", "sword/trail"}}}, {"bonePath", "root/arm"}, {"level", 2}},
                      {{"effectGO", {{"node", "nowhere"}}}, {"bonePath", "root"}},
                      {{"effectGO", nullptr}, {"bonePath", "root"}}}}},
                   {{"type", "QelGame.EffectLevelController"},
                    {"maxLevel", 2},
                    {"nodeList",
                     {{{"node", {{"node", "sword/trail"}}}, {"level", 2}, {"actived", false}},
                      {{"node", {{"node", ""}}}, {"level", 1}, {"actived", true}}}}}}},
                 {"children", {node}}}}}}}};
  }
  // The writer takes text, hence dump(). The callback answers false to each request, so a
  // description that depended on data from it could not be written here.
  static bool Write(const json& description, std::vector<std::uint8_t>& out, std::string& error) {
    return engine::WriteBundle(
        description.dump(), [](const std::string&, std::vector<std::uint8_t>&, std::string&) { return false; }, out,
        error);
  }
};

TEST_F(EffectBundleTest, ATemplateFromABundleHangsOnAModel) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(Write(Description(), bytes, error)) << error;
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  ASSERT_TRUE(bundle);
  auto templ = bundle->LoadAsset<engine::GameObject>("slash");
  ASSERT_TRUE(templ);
  auto info = templ->GetComponent<ModelEffectInfo>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->skeletonId, 7);
  EXPECT_EQ(info->totalLevel, 2);
  ASSERT_EQ(info->metadataList.size(), 4u);
  EXPECT_EQ(info->metadataList[0]->effectGO, Child(templ, "sword"));
  EXPECT_EQ(info->metadataList[1]->effectGO, Child(templ, "sword/trail"));
  EXPECT_EQ(info->metadataList[1]->level, 2);
  EXPECT_EQ(info->metadataList[2]->effectGO.get(), nullptr);  // a path that is not there
  EXPECT_EQ(info->metadataList[3]->effectGO.get(), nullptr);
  auto controller = templ->GetComponent<EffectLevelController>();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->maxLevel, 2);
  // The description has no such field, so this is the value a freshly loaded controller starts
  // with.
  EXPECT_EQ(controller->m_currentLevel, -1);
  ASSERT_EQ(controller->nodeList.size(), 2u);
  EXPECT_EQ(controller->nodeList[1]->node, templ);  // "" is the object itself
  EXPECT_TRUE(controller->nodeList[1]->actived);

  // Copies point at their own nodes, and hold their own records.
  auto fx = engine::Instantiate(templ);
  auto copied = fx->GetComponent<ModelEffectInfo>();
  EXPECT_EQ(copied->metadataList[0]->effectGO, Child(fx, "sword"));
  // If the record were shared, re-pointing effectGO for the copy would change the template's
  // reference too.
  EXPECT_NE(copied->metadataList[0], info->metadataList[0]);
  EXPECT_EQ(fx->GetComponent<EffectLevelController>()->nodeList[0]->node, Child(fx, "sword/trail"));
  auto hero = PlainModel();
  auto loader = hero->AddComponent<ModelEffectLoader>();
  ASSERT_TRUE(loader->Hang(fx));
  // Hanging moves each record's node under its bonePath: sword goes below root/arm/hand, while
  // trail, a child of sword in the template, leaves it for root/arm. The two records without a
  // node add nothing, so nodes() ends at 2.
  auto sword = Child(hero, "root/arm/hand/sword");
  ASSERT_TRUE(sword);
  EXPECT_EQ(sword->GetComponent<ModelEffectNode>()->level, 1);
  EXPECT_TRUE(Child(hero, "root/arm/trail"));
  EXPECT_EQ(loader->nodes()->size(), 2u);
  EXPECT_EQ(Child(templ, "sword")->transform()->parent(), templ->transform());  // the template is untouched
  bundle->Unload(true);
}

TEST_F(EffectBundleTest, BadEffectRecordsRefuseTheBundle) {
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    const char* error;
  };
  // Index 0 is the info component and 1 the controller, in the order Description lists them. The
  // explicit json& return type is needed: a deduced one would return a copy, and the spoiled value
  // would be lost with it.
  auto comp = [](json& d, std::size_t i) -> json& { return d["assets"][0]["root"]["components"][i]; };
  // Each expected text carries the list name and index, so an error must lead to the exact record.
  // The level 4294967296 is 2^32, which would become 0 if it were cut to 32 bits instead of being
  // range-checked.
  const std::vector<Case> cases = {
      {"node reference not an object", [&](json& d) { comp(d, 0)["metadataList"][0]["effectGO"] = "sword"; },
       "metadataList[0].effectGO must be a node reference"},
      {"asset reference for a node", [&](json& d) { comp(d, 0)["metadataList"][0]["effectGO"] = {{"asset", "x"}}; },
       "metadataList[0].effectGO must be a node reference"},
      {"node path not a text", [&](json& d) { comp(d, 1)["nodeList"][0]["node"] = {{"node", 3}}; },
       "nodeList[0].node.node must be a text"},
      {"bone path not a text", [&](json& d) { comp(d, 0)["metadataList"][1]["bonePath"] = 5; },
       "metadataList[1].bonePath must be a text"},
      {"level beyond 32 bits", [&](json& d) { comp(d, 0)["metadataList"][0]["level"] = 4294967296LL; },
       "metadataList[0].level is out of range"},
      {"record not an object", [&](json& d) { comp(d, 1)["nodeList"][1] = 2; }, "nodeList[1] must be an object"},
      {"actived not a bool", [&](json& d) { comp(d, 1)["nodeList"][0]["actived"] = 1; }, "nodeList[0].actived"},
      {"list not an array", [&](json& d) { comp(d, 0)["metadataList"] = json::object(); }, "metadataList must be an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json d = Description();
    c.spoil(d);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(Write(d, bytes, error));
    EXPECT_THAT(error, ::testing::HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace modeltest
