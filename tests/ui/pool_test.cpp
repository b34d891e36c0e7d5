// The object pool and the factory's pooling hooks.
#include <gtest/gtest.h>

#include "engine/Debug.h"
#include "engine/Layers.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"
#include "ui/FObjectPool.h"
#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GWidgets.h"
#include "ui/HtmlPageContext.h"
#include "ui/UIObjectFactory.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

using ui::FObjectPool;
using ui::GObject;
using ui::UIObjectFactory;

// Exercises the cycle in which Dispose parks a reusable object in the pool by type name and a
// later Ensure call hands it out again. Objects whose type is unpoolable or disabled are destroyed
// instead, as are all objects while the pool is switched off. Caps, the switch and the disabled
// names are static state shared by all users of the pool, so tests that loop over cases clear the
// pool first. A UI object normally keeps its display object while pooled. When the UI object is
// destroyed, the display object can go to the pool alone.
class PoolTest : public UITest {};

TEST_F(PoolTest, CapsKeepMaxPlusOne) {
  struct Case {
    int max;
    int returns;
    int kept;
  };
  // A positive cap keeps one more than its number: with max 2, three of four returns are accepted.
  // Zero and negative values mean no cap, so all six stay.
  for (const Case c : {Case{2, 4, 3}, Case{1, 3, 2}, Case{0, 6, 6}, Case{-1, 6, 6}}) {
    FObjectPool::Clear();
    FObjectPool::SetTypeMax(&ui::GImage::StaticType(), c.max);
    int accepted = 0;
    for (int i = 0; i < c.returns; ++i)
      if (FObjectPool::ReturnObject(GObject::Make<ui::GImage>())) ++accepted;
    // The return value and the count must agree, since a caller told false still owns the object.
    EXPECT_EQ(accepted, c.kept) << "max " << c.max;
    EXPECT_EQ(FObjectPool::Count("Gavix.GImage"), c.kept) << "max " << c.max;
  }
}

TEST_F(PoolTest, GetObjectGivesBackTheLastReturnedOutOfThePool) {
  EXPECT_EQ(FObjectPool::GetObject("Gavix.GButton"), nullptr);
  // The cast picks the overload that takes a type, as a bare null would also fit the one that
  // takes a name.
  EXPECT_EQ(FObjectPool::GetObject(static_cast<const engine::TypeInfo*>(nullptr)), nullptr);
  auto a = GObject::Make<ui::GButton>();
  auto b = GObject::Make<ui::GButton>();
  a->Dispose();
  b->Dispose();
  EXPECT_TRUE(b->isInPool());
  // Pooled and disposed are separate states: a pooled object is waiting for reuse and does not
  // count as disposed.
  EXPECT_FALSE(b->isDisposed());
  auto got = FObjectPool::GetObject<ui::GButton>();
  EXPECT_EQ(got, b);
  EXPECT_FALSE(got->isInPool());
  EXPECT_EQ(FObjectPool::GetObject<ui::GButton>(), a);
  // GetObject never creates anything, so an empty pool gives null. EnsureGObject is the call that
  // falls back to a new object.
  EXPECT_EQ(FObjectPool::GetObject<ui::GButton>(), nullptr);
}

TEST_F(PoolTest, PooledEngineObjectsWaitInactiveUnderTheHolder) {
  auto btn = GObject::Make<ui::GButton>();
  btn->Dispose();
  auto holder = FObjectPool::holder();
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->gameObject()->name(), "FObjectPool");
  EXPECT_FALSE(holder->gameObject()->activeSelf());
  EXPECT_EQ(holder->gameObject()->layer(), engine::LayerMask::NameToLayer("UI"));
  EXPECT_EQ(btn->displayObject()->cachedTransform()->parent(), holder);
  // The object is inactive through its parent: the holder is switched off, and everything under it
  // follows.
  EXPECT_FALSE(btn->displayObject()->gameObject()->activeInHierarchy());
}

TEST_F(PoolTest, SwitchingOffEmptiesThePoolAndDestroysTheHolder) {
  GObject::Make<ui::GImage>()->Dispose();
  // Keeps a handle to the game object, because holder() gives nothing once the pool is off.
  auto holder = FObjectPool::holder()->gameObject();
  FObjectPool::set_s_enable(false);
  EXPECT_EQ(FObjectPool::Count("Gavix.GImage"), 0);
  EXPECT_FALSE(FObjectPool::holder());
  // The holder's game object is checked after a frame has run, while holder() is already empty
  // right after the switch.
  Frame();
  EXPECT_FALSE(holder);
  // Off: disposal destroys.
  auto img = GObject::Make<ui::GImage>();
  img->Dispose();
  EXPECT_TRUE(img->isDisposed());
  FObjectPool::set_s_enable(true);
  // Switching back on starts from an empty pool, and the image disposed in between was destroyed,
  // so it cannot turn up here.
  EXPECT_EQ(FObjectPool::GetObject("Gavix.GImage"), nullptr);
}

TEST_F(PoolTest, ShallowDestroysTheCeilingOfTheShare) {
  struct Case {
    float percent;
    int pooled;
    int left;
  };
  // The number destroyed is the share rounded up: 0.5 of 3 is 1.5, so two go and one stays, and
  // 0.1 of 1 still takes one. A share above 1 takes everything, and zero or less takes nothing.
  for (const Case c : {Case{0.5f, 3, 1}, Case{2, 3, 0}, Case{0, 3, 3}, Case{-1, 3, 3}, Case{0.1f, 1, 0}}) {
    FObjectPool::Clear();
    // Holds on to the objects so that their state can still be read after the pool has let them
    // go.
    std::vector<std::shared_ptr<ui::GGraph>> made;
    for (int i = 0; i < c.pooled; ++i) {
      made.push_back(GObject::Make<ui::GGraph>());
      made.back()->Dispose();
    }
    FObjectPool::Shallow(c.percent);
    EXPECT_EQ(FObjectPool::Count("Gavix.GGraph"), c.left) << c.percent;
    int destroyed = 0;
    for (auto& g : made) destroyed += g->isDisposed() && !g->isInPool() ? 1 : 0;
    EXPECT_EQ(destroyed, c.pooled - c.left) << c.percent;
  }
}

TEST_F(PoolTest, ListsWindowsAndDisabledKindsAreDestroyed) {
  auto list = GObject::Make<ui::GList>();
  auto win = GObject::Make<ui::Window>();
  auto btn = GObject::Make<ui::GButton>();
  list->Dispose();
  win->Dispose();
  btn->Dispose();
  EXPECT_TRUE(list->isDisposed());
  EXPECT_TRUE(win->isDisposed());
  EXPECT_TRUE(btn->isInPool());

  UIObjectFactory::AddDisablePoolableTypeName("Gavix.GButton");
  // Added twice on purpose: the names form a set, so the size below stays 1.
  UIObjectFactory::AddDisablePoolableTypeName("Gavix.GButton");
  EXPECT_EQ(UIObjectFactory::disablePoolableTypeNames().size(), 1u);
  auto btn2 = GObject::Make<ui::GButton>();
  btn2->Dispose();
  EXPECT_TRUE(btn2->isDisposed());
  // This number has to be updated when a kind becomes poolable or stops being so.
  EXPECT_EQ(UIObjectFactory::poolableGObjectTypeNames().size(), 16u);
}

TEST_F(PoolTest, ReturnRefusesWhatCannotBeReused) {
  EXPECT_FALSE(UIObjectFactory::ReturnObject(nullptr));
  EXPECT_FALSE(UIObjectFactory::ReturnDisplayObject(nullptr));
  // The stage is a display object too, but there is one for the whole toolkit, so it must not be
  // parked for reuse.
  EXPECT_FALSE(UIObjectFactory::ReturnDisplayObject(ui::Stage::inst()));
  auto img = GObject::Make<ui::GImage>();
  ASSERT_TRUE(UIObjectFactory::ReturnObject(img));
  // A second return would hand one object to two owners.
  EXPECT_FALSE(UIObjectFactory::ReturnObject(img));
  EXPECT_EQ(FObjectPool::Count("Gavix.GImage"), 1);
  // A destroyed object, and a display object still owned by a UI object.
  FObjectPool::set_s_enable(false);
  auto dead = GObject::Make<ui::GImage>();
  dead->Dispose();
  FObjectPool::set_s_enable(true);
  EXPECT_FALSE(UIObjectFactory::ReturnObject(dead));
  auto owned = GObject::Make<ui::GImage>();
  // The image still uses this display object. Pooling it would give it a second owner.
  EXPECT_FALSE(UIObjectFactory::ReturnDisplayObject(owned->displayObject()));
  auto marked = ui::DisplayObject::Make<ui::Container>();
  marked->set_poolable(false);
  EXPECT_FALSE(UIObjectFactory::ReturnDisplayObject(marked));
}

TEST_F(PoolTest, AnObjectLeavingThePoolIsLikeANewOne) {
  auto parent = GObject::Make<ui::GComponent>();
  auto img = GObject::Make<ui::GImage>();
  parent->AddChild(img);
  // Every property set here differs from its default, so one that the pool forgot to reset would
  // show up below.
  img->set_name("pic");
  img->SetXY(3, 4);
  img->SetSize(10, 20);
  img->set_visible(false);
  img->set_sortingOrder(5);
  int clicks = 0;
  img->onClick()->Add(ui::EventCallback0([&] { ++clicks; }));
  const std::string oldId = img->id();
  img->Dispose();
  EXPECT_EQ(parent->numChildren(), 0);
  auto again = UIObjectFactory::EnsureGObject<ui::GImage>();
  // Asserted, because the checks that follow mean nothing unless this is the same object as
  // before.
  ASSERT_EQ(again, img);
  // A new id keeps anything that remembered the old one from mistaking the reused object for its
  // former self.
  EXPECT_NE(again->id(), oldId);
  EXPECT_EQ(again->name(), "");
  EXPECT_EQ(again->x(), 0);
  EXPECT_EQ(again->width(), 0);
  EXPECT_TRUE(again->visible());
  EXPECT_EQ(again->sortingOrder(), 0);
  EXPECT_EQ(again->parent(), nullptr);
  // Fires the event for real, as a listener left over from the former use would raise the count.
  again->BubbleEvent("onClick");
  EXPECT_EQ(clicks, 0);
}

TEST_F(PoolTest, PooledComponentsGiveUpTheirChildren) {
  auto com = GObject::Make<ui::GComponent>();
  auto child = GObject::Make<ui::GTextField>();
  auto list = GObject::Make<ui::GList>();
  com->AddChild(child);
  com->AddChild(list);
  com->Dispose();
  EXPECT_TRUE(com->isInPool());
  EXPECT_EQ(com->numChildren(), 0);
  // Children are disposed along with the component, and each follows the rule for its own kind:
  // the text field is pooled and the list destroyed.
  EXPECT_TRUE(child->isInPool());
  EXPECT_TRUE(list->isDisposed());
}

TEST_F(PoolTest, ClearDestroysEverythingAndNothingComesBackMeanwhile) {
  auto com = GObject::Make<ui::GComponent>();
  com->Dispose();
  // Taken before Clear, so that the container's fate can be checked after its component is
  // destroyed.
  auto display = com->displayObject();
  FObjectPool::Clear();
  EXPECT_TRUE(com->isDisposed());
  EXPECT_FALSE(com->isInPool());
  // The component's container, disposed while the pool was clearing, was destroyed too.
  EXPECT_TRUE(display->isDisposed());
  EXPECT_EQ(FObjectPool::Count("Gavix.Container"), 0);
  EXPECT_EQ(FObjectPool::Dump(), "");
}

TEST_F(PoolTest, ADestroyedUIObjectLeavesItsDisplayObjectToThePool) {
  FObjectPool::set_s_enable(true);
  // Only the UI type is disabled here. Its display object has its own type name and stays
  // poolable.
  UIObjectFactory::AddDisablePoolableTypeName("Gavix.GImage");
  auto img = GObject::Make<ui::GImage>();
  auto display = img->displayObject();
  img->Dispose();
  EXPECT_TRUE(img->isDisposed());
  EXPECT_TRUE(display->isInPool());
  EXPECT_EQ(ui::UIObjectFactory::EnsureDisplayObject<ui::Image>(), display);
}

TEST_F(PoolTest, DumpListsUIObjectsThenDisplayObjects) {
  GObject::Make<ui::GButton>()->Dispose();
  GObject::Make<ui::GButton>()->Dispose();
  GObject::Make<ui::GImage>()->Dispose();
  ui::DisplayObject::Make<ui::Shape>()->Dispose();
  EXPECT_TRUE(FObjectPool::poolDirty());
  const std::string report = FObjectPool::Dump();
  // UI objects come first, then display objects, then the two totals. The display total is 1
  // because the display objects of the three pooled UI objects stay with them and are not counted.
  EXPECT_EQ(report,
            "Gavix.GButton: 2\nGavix.GImage: 1\n\nGavix.Shape: 1\n\ngObjCount: 3\ndisplayObjCount: 1\n");
  EXPECT_FALSE(FObjectPool::poolDirty());
  // Unchanged pool: the stored report, even when it is stale on purpose.
  FObjectPool::GetObject("Gavix.Shape");
  FObjectPool::set_poolDirty(false);
  EXPECT_EQ(FObjectPool::Dump(), report);
}

TEST_F(PoolTest, PreCreationFillsThePoolWithinItsCaps) {
  FObjectPool::SetTypeMax(&ui::GButton::StaticType(), 1);
  UIObjectFactory::PreCreateGObjects(3);
  UIObjectFactory::PreCreateDisplayObjects(2);
  EXPECT_EQ(FObjectPool::Count("Gavix.GComponent"), 3);
  EXPECT_EQ(FObjectPool::Count("Gavix.GLoader"), 3);
  // Three buttons were offered, and the cap turned the third away.
  EXPECT_EQ(FObjectPool::Count("Gavix.GButton"), 2);  // cap 1 keeps 2
  EXPECT_EQ(FObjectPool::Count("Gavix.Container"), 4);
  EXPECT_EQ(FObjectPool::Count("Gavix.MovieClip"), 2);
  UIObjectFactory::UsePoolMaxCountPreset(3);
  // Applying a preset changes the caps and leaves the objects already pooled where they are.
  EXPECT_EQ(FObjectPool::Count("Gavix.GButton"), 2);
}

TEST_F(PoolTest, EnsureGObjectByType) {
  EXPECT_EQ(UIObjectFactory::EnsureGObject(nullptr), nullptr);
  auto made = UIObjectFactory::EnsureGObject(&ui::GSlider::StaticType());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetType().fullName, std::string("Gavix.GSlider"));
  made->Dispose();
  EXPECT_EQ(UIObjectFactory::EnsureGObject(&ui::GSlider::StaticType()), made);
  // An engine type is not a UI object, so the factory has nothing to build and returns null.
  EXPECT_EQ(UIObjectFactory::EnsureGObject(&engine::Object::StaticType()), nullptr);
}

TEST_F(PoolTest, ListenersRunWhileAnObjectEntersCannotBreakThePool) {
  auto root = ui::GRoot::inst();
  // Disposed again, and the pool cleared, from the object's own removal.
  auto a = GObject::Make<ui::GComponent>();
  // The component has to be on the stage, or disposal would not fire the removal event that this
  // test depends on.
  root->AddChild(a);
  int removals = 0;
  a->onRemovedFromStage()->Add(ui::EventCallback0([&] {
    ++removals;
    // Runs inside the outer Dispose. It must not pool the object a second time, and the Clear
    // after it must not destroy an object that is still on its way in.
    a->Dispose();
    FObjectPool::Clear();
  }));
  a->Dispose();
  EXPECT_EQ(removals, 1);
  EXPECT_TRUE(a->isInPool());
  EXPECT_EQ(FObjectPool::Count("Gavix.GComponent"), 1);
  EXPECT_EQ(UIObjectFactory::EnsureGObject<ui::GComponent>(), a);
  // A second, different object proves that the pool held the first one only once.
  EXPECT_NE(UIObjectFactory::EnsureGObject<ui::GComponent>(), a);

  // Switched off meanwhile: the object is destroyed instead.
  auto b = GObject::Make<ui::GComponent>();
  root->AddChild(b);
  // The pool is on when Dispose starts and off by the time the object would enter, so the switch
  // has to count at the moment of entry.
  b->onRemovedFromStage()->Add(ui::EventCallback0([] { FObjectPool::set_s_enable(false); }));
  b->Dispose();
  EXPECT_TRUE(b->isDisposed());
  EXPECT_FALSE(b->isInPool());
}

TEST_F(PoolTest, RichTextPoolsAreTrimmedToACount) {
  using K = ui::HtmlPageContext::Kind;
  auto& html = ui::HtmlPageContext::inst();
  std::vector<std::shared_ptr<ui::DisplayObject>> made;
  for (K k : {K::Image, K::Input, K::Button, K::Select, K::Link})
    for (int i = 0; i < 3; ++i) {
      made.push_back(ui::DisplayObject::Make<ui::Container>());
      html.Return(k, made.back());
    }
  // A null return is ignored. If it were stored, the counts after trimming could not be relied on.
  html.Return(K::Link, nullptr);
  html.Trim(1);
  for (K k : {K::Image, K::Input, K::Button, K::Select, K::Link}) EXPECT_EQ(html.pooledCount(k), 1);
  int disposedOrPooled = 0;
  for (auto& m : made) disposedOrPooled += m->isDisposed() || m->isInPool() ? 1 : 0;
  // Five kinds with three objects each make 15. One of each kind stays, so 10 must have been
  // disposed or passed on to the object pool.
  EXPECT_EQ(disposedOrPooled, 10);
  // Trimming keeps the earliest returned object, here the first container made for images.
  EXPECT_EQ(html.Take(K::Image), made[0]);
  EXPECT_EQ(html.Take(K::Image), nullptr);
  // A negative count is treated as zero, so the one link entry that was left goes as well.
  html.Trim(-5);
  EXPECT_EQ(html.pooledCount(K::Link), 0);
}

}  // namespace
}  // namespace uitest
