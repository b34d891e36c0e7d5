/*
 * Checks the transform hierarchy: world poses composed from local ones, reparenting, sibling
 * order, path lookup and how activity spreads to children. Tests build small trees with Make,
 * change a parent or child, and compare world or local values worked out by hand. Vectors are
 * compared within a small tolerance because rotations bring rounding errors. Refused operations
 * are observed through a log capture, and component callbacks through a shared journal.
 */
#include "EngineFixture.h"
#include "engine/Debug.h"

using namespace engine;

namespace {

class Transforms : public enginetest::EngineTest {
 protected:
  // Attaches with false, which keeps the local pose, so a new child takes on its parent's pose
  // instead of staying where it was in the world. Without a parent the transform remains a scene
  // root.
  static Ref<Transform> Make(const char* name, Ref<Transform> parent = nullptr) {
    auto t = GameObject::Create(name)->transform();
    if (parent) t->SetParent(parent, false);
    return t;
  }
};

// Absolute tolerance for each component; it suits the small coordinates used here.
constexpr float kEps = 1e-4f;

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, kEps);
  EXPECT_NEAR(a.y, b.y, kEps);
  EXPECT_NEAR(a.z, b.z, kEps);
}

}  // namespace

TEST_F(Transforms, WorldPoseComposesTranslationRotationAndScale) {
  auto parent = Make("p");
  parent->set_position({10, 0, 0});
  parent->set_rotation(Quaternion::Euler(0, 90, 0));
  parent->set_localScale({2, 2, 2});
  auto child = Make("c", parent);
  child->set_localPosition({0, 0, 1});
  // Yaw 90 turns +z to +x; scale 2 doubles the offset.
  ExpectNear(child->position(), {12, 0, 0});
  ExpectNear(child->forward(), {1, 0, 0});
  ExpectNear(child->lossyScale(), {2, 2, 2});
  ExpectNear(child->InverseTransformPoint(child->TransformPoint({1, 2, 3})), {1, 2, 3});
  // A direction is only rotated, while a vector is scaled as well: the same input gives length 1
  // here and length 2 below.
  ExpectNear(parent->TransformDirection({0, 0, 1}), {1, 0, 0});
  ExpectNear(parent->TransformVector({0, 0, 1}), {2, 0, 0});
  ExpectNear(parent->InverseTransformVector({2, 0, 0}), {0, 0, 1});
  // The world offset from the parent is (0, 0, 5). Undoing the yaw turns +z into -x, giving (-5,
  // 0, 0), and dividing by scale 2 gives -2.5.
  child->set_position({10, 0, 5});
  ExpectNear(child->localPosition(), {-2.5f, 0, 0});
  EXPECT_TRUE((child->worldToLocalMatrix() * child->localToWorldMatrix()).isIdentity());
}

TEST_F(Transforms, SetParentKeepsWorldPoseOrLocalPose) {
  auto parent = Make("p");
  parent->set_position({0, 5, 0});
  parent->set_rotation(Quaternion::Euler(0, 0, 90));
  parent->set_localScale({2, 1, 1});
  auto a = Make("a");
  a->set_position({1, 2, 3});
  a->set_rotation(Quaternion::Euler(10, 20, 30));
  a->SetParent(parent, true);
  ExpectNear(a->position(), {1, 2, 3});
  EXPECT_TRUE(a->rotation() == Quaternion::Euler(10, 20, 30));

  auto b = Make("b");
  b->set_localPosition({1, 0, 0});
  b->SetParent(parent, false);
  ExpectNear(b->localPosition(), {1, 0, 0});
  // Scale x 2 makes the local offset (2, 0, 0), the roll of 90 turns it to (0, 2, 0), and the
  // parent's height of 5 brings it to y = 7.
  ExpectNear(b->position(), {0, 7, 0});
  // Without the second argument the world pose is kept, so b stays at y = 7 on leaving the parent.
  b->SetParent(nullptr);
  ExpectNear(b->position(), {0, 7, 0});
  EXPECT_FALSE(b->parent());
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 2);  // p and b
}

TEST_F(Transforms, RefusesCyclesAndOrdersChildren) {
  Debug::Capture capture;
  auto root = Make("root");
  auto a = Make("a", root);
  auto b = Make("b", root);
  auto deep = Make("deep", a);
  // deep is a grandchild of root, so this would close a loop. It is refused with one logged error
  // and the tree stays as it was.
  root->SetParent(deep);
  EXPECT_FALSE(root->parent());
  EXPECT_EQ(capture.Count(LogType::Error), 1u);
  EXPECT_EQ(root->GetChild(1), b);
  EXPECT_EQ(b->GetSiblingIndex(), 1);
  b->SetAsFirstSibling();
  EXPECT_EQ(root->GetChild(0), b);
  // An index past the end or below zero yields an empty reference and no error.
  EXPECT_FALSE(root->GetChild(2));
  EXPECT_FALSE(root->GetChild(-1));
  EXPECT_TRUE(deep->IsChildOf(root));
  // A transform counts as a child of itself.
  EXPECT_TRUE(root->IsChildOf(root));
  EXPECT_FALSE(root->IsChildOf(deep));
  EXPECT_EQ(deep->root(), root);
}

TEST_F(Transforms, FindByPath) {
  auto root = Make("root");
  auto a = Make("a", root);
  auto deep = Make("deep", a);
  deep->gameObject()->SetActive(false);  // inactive children are found too
  struct Case {
    const char* path;
    Ref<Transform> expected;
  };
  // Each path segment matches direct children only, so "deep" alone isn't found from root. The
  // empty path means the transform itself, while an empty segment in the middle matches nothing.
  const Case cases[] = {{"", root}, {"a", a}, {"a/deep", deep}, {"deep", nullptr}, {"a/missing", nullptr},
                        {"a//deep", nullptr}};
  for (const auto& c : cases) EXPECT_EQ(root->Find(c.path), c.expected) << c.path;
}

TEST_F(Transforms, LookAtRotateAndTranslate) {
  auto t = Make("t");
  t->set_position({1, 0, 0});
  t->LookAt(Vector3{1, 0, 5});
  ExpectNear(t->forward(), {0, 0, 1});
  t->LookAt(Vector3{-1, 0, 0});
  ExpectNear(t->forward(), {-1, 0, 0});
  t->LookAt(Vector3{1, 0, 0});  // own position: identity
  EXPECT_TRUE(t->rotation() == Quaternion::identity());
  // Starts from the identity left by the last LookAt, so the yaw of 90 alone decides that forward
  // is +x.
  t->Rotate({0, 90, 0});
  ExpectNear(t->forward(), {1, 0, 0});
  t->Translate({0, 0, 2});  // self space: along forward
  ExpectNear(t->position(), {3, 0, 0});
  t->Translate({0, 0, 2}, Space::World);
  ExpectNear(t->position(), {3, 0, 2});
}

TEST_F(Transforms, ReparentingIntoInactiveParentDeactivatesBehaviours) {
  enginetest::Journal().clear();
  auto off = Make("off");
  off->gameObject()->SetActive(false);
  auto t = Make("t");
  t->gameObject()->AddComponent<enginetest::Recorder>();
  // Discards whatever adding the component journaled, so that the reparenting is the sole source
  // of the entry checked below.
  enginetest::Journal().clear();
  t->SetParent(off);
  EXPECT_FALSE(t->gameObject()->activeInHierarchy());
  EXPECT_EQ(enginetest::Journal(), (std::vector<std::string>{"r.OnDisable"}));
}
