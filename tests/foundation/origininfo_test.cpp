/*
 * Drives OriginInfo through a real engine object: parallel lists of keys and values are put on a
 * component, one engine step starts it, and typed getters then read the entries by name. An entry
 * carries an int, a string and a four-float vector; number and bool reads are views of those same
 * fields. The cases cover reading, replacing an entry through the setters, lists of unequal length
 * and a repeated key. The engine is reset before and after a test, so no object is carried into
 * the next one.
 */
#include "foundation/OriginInfo.h"

#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace QelGame {
namespace {

using UnionValue = OriginInfo::UnionValue;

class OriginInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }

  // An authored component, started by one frame.
  engine::Ref<OriginInfo> Authored(std::vector<std::string> keys, std::vector<UnionValue> values) {
    // Both lists must be filled before the step, because that first frame starts the component and
    // builds the lookup from them.
    auto info = engine::GameObject::Create("holder")->AddComponent<OriginInfo>();
    info->keys = std::move(keys);
    info->values = std::move(values);
    engine::Engine::Step(0.02f);
    return info;
  }
};

TEST_F(OriginInfoTest, AuthoredValuesAreReadByName) {
  auto info = Authored({"hp", "title", "pos", "on"},
                       {{5, "", {1.5f, 0, 0, 0}}, {0, "boss", {}}, {0, "", {1, 2, 3, 4}}, {1, "", {}}});
  // The out variables start at values the reads must change, so a getter that returns true without
  // writing is caught.
  float number = -1;
  std::int32_t i = -1;
  std::string s = "x";
  engine::Vector4 v{9, 9, 9, 9};
  bool flag = false;
  EXPECT_TRUE(info->GetNumber("hp", number));
  // A number is the x of the vector, so "hp" answers 1.5 here and its separate int field answers 5
  // below.
  EXPECT_EQ(number, 1.5f);
  EXPECT_TRUE(info->GetInt("hp", i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(info->GetString("title", s));
  EXPECT_EQ(s, "boss");
  EXPECT_TRUE(info->GetVector("pos", v));
  EXPECT_EQ(v.w, 4.0f);
  EXPECT_TRUE(info->GetBool("on", flag));
  EXPECT_TRUE(flag);

  // A failed read still writes its out variable: number drops from 1.5 to 0, s to empty and flag
  // to false.
  EXPECT_FALSE(info->GetNumber("missing", number));
  EXPECT_EQ(number, 0.0f);
  EXPECT_FALSE(info->GetString("missing", s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(info->GetBool("missing", flag));
  EXPECT_FALSE(flag);
}

TEST_F(OriginInfoTest, ASetReplacesTheWholeEntry) {
  auto info = Authored({}, {});
  float number = 0;
  std::int32_t i = -1;
  std::string s = "x";
  engine::Vector4 v;
  info->SetNumber("n", 2.5f);
  EXPECT_TRUE(info->GetVector("n", v));
  EXPECT_EQ(v.x, 2.5f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_TRUE(info->GetInt("n", i));
  // SetNumber fills only the vector's x; the int and string of the new entry read as 0 and empty,
  // yet those reads still succeed.
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(info->GetString("n", s));
  EXPECT_EQ(s, "");

  info->SetString("n", "text");
  EXPECT_TRUE(info->GetNumber("n", number));
  EXPECT_EQ(number, 0.0f);

  for (bool value : {true, false}) {
    // Starting from the opposite value proves that GetBool wrote the result.
    bool read = !value;
    info->SetBool("b", value);
    EXPECT_TRUE(info->GetBool("b", read));
    EXPECT_EQ(read, value) << "SetBool round-trips";
    EXPECT_TRUE(info->GetInt("b", i));
    EXPECT_EQ(i, value ? 1 : 0);
  }
}

TEST_F(OriginInfoTest, MismatchedListsGiveAnEmptyMap) {
  // Three keys against two values: even "a" and "b", which have a value at their index, cannot be
  // read.
  auto info = Authored({"a", "b", "c"}, {{1, "", {}}, {2, "", {}}});
  std::int32_t i = -1;
  for (const char* key : {"a", "b", "c"}) EXPECT_FALSE(info->GetInt(key, i)) << key;
}

TEST_F(OriginInfoTest, DuplicateKeyStopsTheBuildWhereItIs) {
  // Must exist before the component starts, since the exception is logged while the map is being
  // built.
  engine::Debug::Capture capture;
  // Built from the last index down: d, c, then b repeats and stops the build.
  auto info = Authored({"a", "b", "c", "b", "d"}, {{1, "", {}}, {2, "", {}}, {3, "", {}}, {4, "", {}}, {5, "", {}}});
  std::int32_t i = -1;
  EXPECT_TRUE(info->GetInt("d", i));
  EXPECT_EQ(i, 5);
  // Index 3 is reached before index 1, so "b" keeps 4 and not 2; "a" at index 0 comes after the
  // stop and is absent.
  EXPECT_TRUE(info->GetInt("b", i));
  EXPECT_EQ(i, 4);
  EXPECT_TRUE(info->GetInt("c", i));
  EXPECT_FALSE(info->GetInt("a", i));
  EXPECT_EQ(capture.Count(engine::LogType::Exception), 1u);
}

}  // namespace
}  // namespace QelGame
