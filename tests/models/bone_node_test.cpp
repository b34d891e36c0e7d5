// Bone nodes: nodes following known poses on both paths, resident and temporary nodes, a driver
// outliving its model, dynamic bones on a moving model, and the child lookup through the nodes.
#include <cstring>
#include <functional>

#include "engine/Device.h"
#include "engine/Time.h"
#include "foundation/BoneNodes.h"
#include "foundation/GameObjectExtensions.h"
#include "model_fixture.h"
#include "models/GPUDynamicBone.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/ModelEffectNode.h"

namespace modeltest {
namespace {

using Driver = GPUSkinningBoneDriver;

class BoneNodeTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Driver::skipEmpty = true;
    engine::SystemInfo::SetTextureFormatSupported(engine::TextureFormat::RGBAFloat, true);
    // Three bones; bone b of global frame g is the translation (g, b, 0). "stand" frames 0..10.
    baked = Bake(3, {{"stand", 11}, {"attack", 11, 10, 0, false}});
  }
  void TearDown() override {
    Driver::skipEmpty = true;
    engine::SystemInfo::SetTextureFormatSupported(engine::TextureFormat::RGBAFloat, true);
    ModelTest::TearDown();
  }
  // Inverse bind records that leave every sampled matrix as it is (flag 1) or multiply it by
  // the identity (flag 0): the native path then poses exactly what the managed path does.
  void MakeNative(Baked& b, float flag) {
    std::vector<bakedmodel::BindRecord> records(static_cast<std::size_t>(b.bones));
    for (auto& r : records) r.flag = flag;
    const auto bytes = bakedmodel::BytesOf(bakedmodel::BindPoseFloats(records));
    b.info->inverseBindPoseRawData = engine::New<engine::TextAsset>("binds", std::string(bytes.begin(), bytes.end()));
  }
  static engine::Vector3 Local(const Ref<engine::Transform>& t) { return t->localPosition(); }

  Baked baked;
};

inline void ExpectNear(engine::Vector3 a, engine::Vector3 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(BoneNodeTest, NodesFollowTheDrawnFramesOnBothPaths) {
  struct Case {
    const char* what;
    bool native;
    float flag;
  };
  const Case cases[] = {{"managed", false, 0}, {"native, records applied", true, 0}, {"native, records skipped", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Bake(3, {{"stand", 11}, {"attack", 11, 10, 0, false}});
    if (c.native) MakeNative(b, c.flag);
    auto model = Model(b, {Material("Qel/ModelBase", "m")});
    model->Init(false);
    EXPECT_EQ(model->inverseBindPoseDatas.empty(), !c.native);
    auto hand = model->boneDriver->GetBoneNode("bone2");
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->name(), "bone2");
    EXPECT_EQ(hand->parent(), model->transform());
    EXPECT_EQ(model->boneDriver->driverCount(), 1);
    // Frame by frame: 0.1 s is frame 1 alone, 0.15 s blends frames 1 and 2, a cross-fade takes
    // the nearest frames of both clips.
    const struct {
      float dt;
      engine::Vector3 at;
    } frames[] = {{0.1f, {1, 2, 0}}, {0.05f, {1.5f, 2, 0}}, {0.05f, {2, 2, 0}}, {0.3f, {5, 2, 0}}};
    for (const auto& f : frames) {
      Frame(f.dt);
      ExpectNear(Local(hand), f.at);
      ExpectNear(hand->localScale(), {1, 1, 1});
    }
    model->CrossFade("attack", 0.4f, 0);
    Frame(0.1f);  // stand 0.6 s (frame 6) at 0.75, attack 0.1 s (global 12) at 0.25
    ExpectNear(Local(hand), {0.75f * 6 + 0.25f * 12, 2, 0});
    engine::DestroyImmediate(model->gameObject());
  }
}

TEST_F(BoneNodeTest, OnlyBonesOfTheSkeletonGetNodes) {
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  model->Init(false);
  auto& driver = *model->boneDriver;
  EXPECT_FALSE(driver.GetBoneNode("nope"));
  EXPECT_FALSE(driver.GetBoneNodeTemp(""));
  EXPECT_EQ(driver.driverCount(), 0);
  EXPECT_EQ(model->transform()->childCount(), 0);
  // An index outside the skeleton (a table edited behind the model's back) is refused.
  model->name2BoneIndices["ghost"] = 3;
  model->name2BoneIndices["minus"] = -1;
  EXPECT_FALSE(driver.GetBone("ghost"));
  EXPECT_FALSE(driver.GetBone("minus"));
  EXPECT_EQ(driver.driverCount(), 0);
  // The same name gives the same node; driverCount counts nodes made.
  auto a = driver.GetBoneNode("bone1");
  EXPECT_EQ(driver.GetBoneNode("bone1"), a);
  EXPECT_EQ(driver.GetBoneNodeTemp("bone1"), a);
  EXPECT_EQ(driver.driverCount(), 1);
  // Halves are read only within the data.
  EXPECT_EQ(driver.GetFloat(-1, false), 0);
  EXPECT_EQ(driver.GetFloat(static_cast<float>(baked.frames * 3 * 3 * 4), false), 0);
  EXPECT_EQ(driver.GetFloat(3, false), 0);  // the first translation of frame 0, bone 0
  EXPECT_EQ(driver.GetFloat(0, false), 1);  // its (0, 0) element
  EXPECT_EQ(driver.GetFloat(0, true), 0);   // no second texture
}

TEST_F(BoneNodeTest, TemporaryNodesArePosedWhileAnEffectShowsOnThem) {
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  model->Init(false);
  auto& driver = *model->boneDriver;
  auto temp = driver.GetBoneNodeTemp("bone1");
  ASSERT_TRUE(temp);
  const auto bone = driver.GetBone("bone1");
  EXPECT_TRUE(bone->empty);
  EXPECT_FALSE(bone->isResident);
  EXPECT_EQ(bone->boneIndex, 1);
  Frame(0.1f);
  ExpectNear(Local(temp), {0, 0, 0});  // empty: not posed

  // An effect two levels below: active marker on an inactive-parented object still counts (its
  // own flag is what matters); an inactive marker does not.
  auto holder = engine::GameObject::Create("holder");
  holder->transform()->SetParent(temp, false);
  auto fx = engine::GameObject::Create("fx");
  fx->transform()->SetParent(holder->transform(), false);
  auto marker = fx->AddComponent<ModelEffectNode>();
  fx->SetActive(false);
  driver.CheckEmpty();
  EXPECT_TRUE(bone->empty);
  fx->SetActive(true);
  holder->SetActive(false);
  driver.CheckEmpty();
  EXPECT_FALSE(bone->empty);
  Frame(0.1f);
  ExpectNear(Local(temp), {2, 1, 0});
  engine::DestroyImmediate(fx);
  driver.CheckEmpty();
  EXPECT_TRUE(bone->empty);
  Frame(0.1f);
  ExpectNear(Local(temp), {2, 1, 0});  // left where it was

  // Without skipEmpty every node is posed.
  Driver::skipEmpty = false;
  Frame(0.1f);
  ExpectNear(Local(temp), {4, 1, 0});
  Driver::skipEmpty = true;

  // Asked through GetBoneNode: the same object, resident for good (CheckEmpty leaves it).
  EXPECT_EQ(driver.GetBoneNode("bone1"), temp);
  driver.CheckEmpty();
  EXPECT_FALSE(bone->empty);
  EXPECT_TRUE(bone->isResident);
  Frame(0.1f);
  ExpectNear(Local(temp), {5, 1, 0});
}

TEST_F(BoneNodeTest, ADriverThatOutlivesItsModelAnswersNothing) {
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  model->Init(false);
  const auto driver = model->boneDriver;
  auto node = driver->GetBoneNode("bone0");
  ASSERT_TRUE(node);
  engine::DestroyImmediate(model->gameObject());
  EXPECT_FALSE(node);  // the nodes went with the model's object
  EXPECT_FALSE(driver->GetBoneNode("bone0"));
  EXPECT_FALSE(driver->GetBoneNodeTemp("bone1"));
  EXPECT_TRUE(driver->bones().empty());
  driver->CheckEmpty();
  driver->UpdateBoneNodeTransform(0, 0, 1, 0, false, false);
  EXPECT_EQ(driver->driverCount(), 1);  // never decreases
}

// A chain on bone 1 (root) and bone 2, then an end point, on a model that holds one pose (bone b
// at (0, b, 0)): the particle of bone 2 swings behind the model when it moves and settles back on
// the animated pose once it stops.
class DynamicBoneTest : public BoneNodeTest {
 public:
  void SetUp() override {
    BoneNodeTest::SetUp();
    still = Bake(3, {{"stand", 1}});
    MakeNative(still, 0);
    chain.resize(3);
    chain[0].boneIndex = 1;
    chain[1].boneIndex = 2;
    chain[1].parentIndex = 0;
    chain[1].damping = 0.2f;
    chain[1].elasticity = 0.1f;
    chain[2].parentIndex = 1;
    chain[2].endOffset = {0, 1, 0};
    model = Model(still, {Material("Qel/ModelBase", "m")});
    SetChain(bakedmodel::ChainBytes(chain));
  }
  void SetChain(const std::vector<std::uint8_t>& bytes) {
    model->dynamicBoneData = engine::New<engine::TextAsset>("chain", std::string(bytes.begin(), bytes.end()));
  }
  float Row(int bone, int f) const {
    const auto bytes = model->dynamicBone->texture()->GetRawTextureData();
    float v;
    std::memcpy(&v, bytes.data() + (bone * 16 + f) * sizeof(float), sizeof v);
    return v;
  }
  Baked still;
  std::vector<bakedmodel::ChainParticle> chain;
  Ref<GPUSkinning> model;
};

TEST_F(DynamicBoneTest, ChainsThatDisagreeWithTheSkeletonAreRefused) {
  struct Case {
    const char* what;
    std::function<void(DynamicBoneTest&)> setUp;
    bool made;
    const char* error;
  };
  const Case cases[] = {
      {"a good chain", [](DynamicBoneTest&) {}, true, nullptr},
      {"untagged data: no particles", [](DynamicBoneTest& t) { t.SetChain(bakedmodel::ChainBytes(t.chain, 7)); }, true,
       nullptr},
      {"a bone outside the skeleton",
       [](DynamicBoneTest& t) {
         t.chain[1].boneIndex = 3;
         t.SetChain(bakedmodel::ChainBytes(t.chain));
       },
       false, "the dynamic-bone data is refused"},
      {"a parent outside the chain",
       [](DynamicBoneTest& t) {
         t.chain[2].parentIndex = 9;
         t.SetChain(bakedmodel::ChainBytes(t.chain));
       },
       false, "the dynamic-bone data is refused"},
      {"truncated",
       [](DynamicBoneTest& t) {
         auto words = bakedmodel::ChainWords(t.chain, 100, 4);
         t.SetChain(bakedmodel::BytesOf(words));
       },
       false, "the dynamic-bone data is refused"},
      {"no data", [](DynamicBoneTest& t) { t.model->dynamicBoneData = nullptr; }, false, nullptr},
      {"no float textures",
       [](DynamicBoneTest&) {
         engine::SystemInfo::SetTextureFormatSupported(engine::TextureFormat::RGBAFloat, false);
       },
       false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.setUp(*this);
    model->Init(false);
    engine::Debug::Capture log;
    model->SetDynamicBoneEnabled(true);
    EXPECT_EQ(static_cast<bool>(model->dynamicBone), c.made);
    EXPECT_EQ(log.Contains(engine::LogType::Error, "the dynamic-bone data is refused"), c.error != nullptr);
    if (c.made) EXPECT_EQ(model->dynamicBone->context()->particleCount, c.what == std::string("a good chain") ? 3 : 0);
  }
}

TEST_F(DynamicBoneTest, TheTextureAndMaterialsAreSetUpAndTheBonesRunFromTheThirdFrame) {
  model->Init(false);
  auto node = model->boneDriver->GetBoneNode("bone2");
  auto root = model->boneDriver->GetBoneNode("bone0");  // no particle: follows the animation
  model->SetDynamicBoneEnabled(true);
  const auto bones = model->dynamicBone;
  ASSERT_TRUE(bones);
  const auto texture = bones->texture();
  EXPECT_EQ(texture->name(), "DBTex_hero");
  EXPECT_EQ(texture->width(), 4);
  EXPECT_EQ(texture->height(), 3);
  EXPECT_EQ(texture->format(), engine::TextureFormat::RGBAFloat);
  EXPECT_EQ(texture->filterMode(), engine::FilterMode::Point);
  EXPECT_EQ(Row(0, 0), 0);
  EXPECT_EQ(Row(1, 0), 1);
  EXPECT_EQ(Row(2, 0), 1);
  // The targets are the material-effect copies (Init gave the model its ModelShaderEffect).
  const auto copies = model->gameObject()->GetComponent<ModelShaderEffect>()->materials();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->GetTexture("_GPUDynamicBoneTex").get(), texture.get());
  EXPECT_EQ(copies[0]->GetFloat("_GPUSkinningBoneCount"), 3);
  EXPECT_TRUE(bones->enabled());
  EXPECT_TRUE(bones->dirty());
  const int made = engine::Time::frameCount();
  EXPECT_FALSE(bones->ready());
  for (int f = 1; f <= 2; ++f) {
    Frame(0.1f);
    EXPECT_FALSE(bones->ready());
    EXPECT_TRUE(bones->dirty());
    EXPECT_FALSE(copies[0]->IsKeywordEnabled("GPU_DYNAMIC_BONE"));
    ExpectNear(Local(node), {0, 2, 0});
  }
  Frame(0.1f);  // the third frame: the first run (keyword, reset, particles snapped onto the animation)
  EXPECT_EQ(engine::Time::frameCount(), made + 3);
  EXPECT_TRUE(bones->ready());
  EXPECT_FALSE(bones->dirty());
  EXPECT_TRUE(copies[0]->IsKeywordEnabled("GPU_DYNAMIC_BONE"));
  ExpectNear(Local(node), {0, 2, 0});

  // The model moves: the particle lags behind (in the model's space it trails against the move),
  // the bone without a particle does not.
  model->transform()->set_position({1, 0, 0});
  Frame(0.1f);
  EXPECT_LT(Local(node).x, -0.1f);
  ExpectNear(Local(root), {0, 0, 0});
  // It stops: the particle settles back onto the animated pose.
  for (int i = 0; i < 300; ++i) Frame(0.1f);
  ExpectNear(Local(node), {0, 2, 0});
  EXPECT_NEAR(Row(2, 7), 0, 1e-3f);  // translation x of bone 2's skin matrix (row 0, column 3)

  // Switched off: the keyword goes, nodes follow the animation again; Destroy with the model.
  model->SetDynamicBoneEnabled(false);
  EXPECT_FALSE(copies[0]->IsKeywordEnabled("GPU_DYNAMIC_BONE"));
  EXPECT_FALSE(bones->ready());
  engine::DestroyImmediate(model->gameObject());
  EXPECT_FALSE(bones->context());
  Frame();  // the texture goes at the end of the frame (a deferred destroy)
  EXPECT_FALSE(texture);
}

TEST_F(BoneNodeTest, TheChildLookupAsksTheModelFirst) {
  auto model = Model(baked, {Material("Qel/ModelBase", "m")});
  auto plain = engine::GameObject::Create("plain");
  auto child = engine::GameObject::Create("bone1");
  child->transform()->SetParent(plain->transform(), false);
  auto decoy = engine::GameObject::Create("weapon");
  decoy->transform()->SetParent(model->transform(), false);
  const auto go = model->gameObject();
  // Before Init the model has no driver: its children are searched.
  EXPECT_EQ(BoneNodes::GetBoneNode(go, "bone1").status, BoneNodeLookup::NoBoneDriver);
  EXPECT_EQ(GameObjectExtensions::FindChildGameObject(go, "weapon"), decoy);
  model->Init(false);
  const auto found = BoneNodes::GetBoneNode(go, "bone1");
  EXPECT_EQ(found.status, BoneNodeLookup::Found);
  EXPECT_EQ(found.node, model->boneDriver->GetBoneNode("bone1"));
  EXPECT_TRUE(model->boneDriver->GetBone("bone1")->isResident);
  EXPECT_EQ(BoneNodes::GetBoneNode(go, "weapon").status, BoneNodeLookup::Missing);
  EXPECT_EQ(GameObjectExtensions::FindChildGameObject(go, "bone1"), found.node->gameObject());
  EXPECT_FALSE(GameObjectExtensions::FindChildGameObject(go, "weapon"));  // no child search follows
  EXPECT_EQ(BoneNodes::GetBoneNode(plain, "bone1").status, BoneNodeLookup::NoBoneDriver);
  EXPECT_EQ(GameObjectExtensions::FindChildGameObject(plain, "bone1"), child);
  EXPECT_EQ(BoneNodes::GetBoneNode(nullptr, "bone1").status, BoneNodeLookup::NoBoneDriver);
}

}  // namespace
}  // namespace modeltest
