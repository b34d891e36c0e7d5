// Effect parts of the engine: line renderers (positions kept, bad indices refused with an error)
// and the legacy animation component (states by name, their time and speed), each copied by
// Instantiate.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Animation.h"
#include "engine/Debug.h"
#include "engine/LineRenderer.h"
#include "engine/Object.h"

namespace {

using engine::Ref;
using engine::Vector3;
using enginetest::EngineTest;

class EffectPartsTest : public EngineTest {};

TEST_F(EffectPartsTest, ALineKeepsItsPositionsAndRefusesIndicesOutsideThem) {
  auto go = engine::GameObject::Create("beam");
  auto line = go->AddComponent<engine::LineRenderer>();
  EXPECT_EQ(line->positions(), (std::vector<Vector3>{{0, 0, 0}, {0, 0, 1}}));
  EXPECT_TRUE(line->useWorldSpace());
  engine::Debug::Capture log;
  line->SetPosition(1, {4, 5, 6});
  line->SetPosition(2, {9, 9, 9});
  line->SetPosition(-1, {9, 9, 9});
  EXPECT_EQ(line->GetPosition(5), (Vector3{0, 0, 0}));
  EXPECT_EQ(log.Count(engine::LogType::Error), 3u);
  line->set_positionCount(3);
  EXPECT_EQ(line->positions(), (std::vector<Vector3>{{0, 0, 0}, {4, 5, 6}, {0, 0, 0}}));
  line->set_useWorldSpace(false);
  auto copy = engine::Instantiate(go)->GetComponent<engine::LineRenderer>();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->positions(), line->positions());
  EXPECT_FALSE(copy->useWorldSpace());
  line->set_positionCount(-2);
  EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(EffectPartsTest, AnAnimationHasAStatePerNameWithItsOwnTimeAndSpeed) {
  auto go = engine::GameObject::Create("legacy");
  auto anim = go->AddComponent<engine::Animation>();
  auto swing = engine::New<engine::AnimationClip>("swing", 2.0f, false);
  auto idle = engine::New<engine::AnimationClip>("idle", 1.0f, true);
  anim->AddClip(swing, "swing");
  anim->AddClip(nullptr, "nothing");
  anim->set_clip(swing);
  EXPECT_EQ(anim->GetClipCount(), 1);
  auto state = anim->GetState("swing");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->clip(), swing);
  EXPECT_EQ(state->length(), 2.0f);
  EXPECT_EQ(state->time(), 0);
  EXPECT_EQ(state->speed(), 1);
  state->set_time(1.5f);
  state->set_speed(0.5f);
  EXPECT_FALSE(anim->GetState("idle"));
  // A copy starts its states afresh; a clip added again under a name replaces its state.
  auto copy = engine::Instantiate(go)->GetComponent<engine::Animation>();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->clip(), swing);
  ASSERT_TRUE(copy->GetState("swing"));
  EXPECT_NE(copy->GetState("swing"), state);
  EXPECT_EQ(copy->GetState("swing")->time(), 0);
  anim->AddClip(idle, "swing");
  EXPECT_EQ(anim->GetClipCount(), 1);
  EXPECT_EQ(anim->GetState("swing")->clip(), idle);
  EXPECT_EQ(anim->GetState("swing")->time(), 0);
  EXPECT_EQ(state->time(), 1.5f);  // a state kept by a caller stays readable
}

}  // namespace
