// The renderer's per-instance materials and the shaders' clock "_Time" published by each frame.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Material.h"
#include "engine/Renderer.h"
#include "engine/Shader.h"
#include "engine/Time.h"

namespace {

using engine::Material;
using engine::Ref;
using enginetest::EngineTest;

class RendererMaterialsTest : public EngineTest {};

TEST_F(RendererMaterialsTest, InstancesAreMadeOnFirstRequestAndReplaceTheSharedSlots) {
  auto go = engine::GameObject::Create("r");
  auto renderer = go->AddComponent<engine::MeshRenderer>();
  auto a = engine::New<Material>(nullptr);
  a->set_name("skin");
  a->SetFloat("_Glow", 2);
  auto b = engine::New<Material>(nullptr);
  b->set_name("hair");
  renderer->set_sharedMaterials({a, nullptr, b});
  EXPECT_EQ(renderer->sharedMaterials()[0], a);  // nothing copied before the first request

  const auto copies = renderer->materials();
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_NE(copies[0], a);
  EXPECT_EQ(copies[0]->name(), "skin (Instance)");
  EXPECT_EQ(copies[0]->GetFloat("_Glow"), 2);
  EXPECT_FALSE(copies[1]);  // a missing slot stays missing
  EXPECT_EQ(copies[2]->name(), "hair (Instance)");
  EXPECT_EQ(renderer->sharedMaterials(), copies);  // the copies are what the renderer draws
  // Later requests give the same copies; a copy's change leaves its source alone.
  EXPECT_EQ(renderer->materials(), copies);
  EXPECT_EQ(renderer->material(), copies[0]);
  copies[0]->SetFloat("_Glow", 5);
  EXPECT_EQ(a->GetFloat("_Glow"), 2);

  // A slot set again through the shared materials is copied at the next request, once.
  renderer->set_sharedMaterials({copies[0], a, b});
  const auto again = renderer->materials();
  EXPECT_EQ(again[0], copies[0]);
  EXPECT_NE(again[1], a);
  EXPECT_EQ(again[1]->name(), "skin (Instance)");
  EXPECT_NE(again[2], b);
  EXPECT_EQ(renderer->materials(), again);

  // A copied renderer draws the same materials and makes copies of its own.
  auto clone = engine::Instantiate(go)->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(clone->sharedMaterials(), again);
  const auto own = clone->materials();
  EXPECT_NE(own[0], again[0]);
  EXPECT_EQ(own[0]->name(), "skin (Instance) (Instance)");

  // A renderer without materials has no instance.
  auto bare = engine::GameObject::Create("bare")->AddComponent<engine::MeshRenderer>();
  EXPECT_TRUE(bare->materials().empty());
  EXPECT_FALSE(bare->material());
}

TEST_F(RendererMaterialsTest, EachFramePublishesTheScaledTimeAsTime) {
  const int id = engine::Shader::PropertyToID("_Time");
  struct Step {
    float dt, timeScale, t;
  };
  const Step steps[] = {{0.5f, 1, 0.5f}, {0.25f, 1, 0.75f}, {1, 0, 0.75f}, {0.5f, 2, 1.75f}};
  for (const Step& s : steps) {
    engine::Time::set_timeScale(s.timeScale);
    engine::Engine::Step(s.dt);
    const auto v = engine::Shader::GetGlobalVector(id);
    EXPECT_FLOAT_EQ(v.x, s.t / 20);
    EXPECT_FLOAT_EQ(v.y, s.t);
    EXPECT_FLOAT_EQ(v.z, s.t * 2);
    EXPECT_FLOAT_EQ(v.w, s.t * 3);
  }
  engine::Time::set_timeScale(1);
}

}  // namespace
