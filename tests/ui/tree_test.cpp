// The object tree: children and their display objects, sort orders, engine transforms,
// relations, stage events, bubbling and input.
#include <gtest/gtest.h>

#include "ui/GComponent.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/Stage.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

using ui::GObject;

// Builds small object trees and checks that each change to the logical tree also reaches what
// hangs on it: display objects, engine transforms, relations and stage events. Input is simulated
// on the stage and followed down to a target and back up through its parents. Trees that need
// stage events or touches are attached to the UI root; the others work detached. Controllers and
// listener lists are tested here as well, without any tree.
class TreeTest : public UITest {};

std::vector<std::string> Names(const ui::GComponent& c) {
  std::vector<std::string> out;
  for (auto& ch : c.GetChildren()) out.push_back(ch->name());
  return out;
}

// Reads the same order from the display side, so that comparing it with Names() shows whether both
// lists moved together. A display object with no owner shows as "?".
std::vector<std::string> DisplayNames(const ui::GComponent& c) {
  std::vector<std::string> out;
  for (auto& d : c.container()->children()) out.push_back(d->gOwner() ? d->gOwner()->name() : "?");
  return out;
}

// A sorting order of 0 marks a plain child, which keeps its insertion place; the tests use larger
// orders for children that stand behind the plain ones.
std::shared_ptr<ui::GImage> Named(const char* name, int order = 0) {
  auto g = GObject::Make<ui::GImage>();
  g->set_name(name);
  g->set_sortingOrder(order);
  return g;
}

TEST_F(TreeTest, SortedChildrenStandAfterTheOthersInOrder) {
  auto com = GObject::Make<ui::GComponent>();
  com->AddChild(Named("a"));
  com->AddChild(Named("s5", 5));
  com->AddChild(Named("b"));
  com->AddChild(Named("s2", 2));
  // Index 0 counts from the front of the plain children, so "c" goes before "a" and the sorted
  // tail s2, s5 is untouched.
  com->AddChildAt(Named("c"), 0);
  EXPECT_EQ(Names(*com), (std::vector<std::string>{"c", "a", "b", "s2", "s5"}));
  EXPECT_EQ(DisplayNames(*com), Names(*com));

  // Changing the order of a child already in place moves it: 9 is above 5, so "a" goes last.
  com->GetChild("a")->set_sortingOrder(9);
  EXPECT_EQ(Names(*com), (std::vector<std::string>{"c", "b", "s2", "s5", "a"}));
  // Back at 0, the child becomes plain and joins the end of the plain group, before s2, rather
  // than returning to an earlier place.
  com->GetChild("s5")->set_sortingOrder(0);
  EXPECT_EQ(Names(*com), (std::vector<std::string>{"c", "b", "s5", "s2", "a"}));
  EXPECT_EQ(DisplayNames(*com), Names(*com));

  com->RemoveChild(com->GetChild("s2"));
  // Index 99 is limited to the last plain place. From c, b, s5, a the result is b, s5, c, a, since
  // only "a" still has a sorting order.
  com->SetChildIndex(com->GetChild("c"), 99);  // a plain child stays before the sorted ones
  EXPECT_EQ(Names(*com), (std::vector<std::string>{"b", "s5", "c", "a"}));
  EXPECT_EQ(DisplayNames(*com), Names(*com));
}

TEST_F(TreeTest, ChildrenMoveBetweenParentsAndNeverFormACycle) {
  auto a = GObject::Make<ui::GComponent>();
  auto b = GObject::Make<ui::GComponent>();
  auto img = Named("img");
  a->AddChild(img);
  // Adding to a second parent takes the child from the first, in the logical tree and the display
  // tree alike.
  b->AddChild(img);
  EXPECT_EQ(a->numChildren(), 0);
  EXPECT_EQ(img->parent(), b);
  EXPECT_EQ(img->displayObject()->parent(), b->container());
  a->AddChild(b);
  // Refused, since a parent inside its own child would make walks up or down the tree endless. The
  // call leaves both objects as they were.
  b->AddChild(a);  // a is b's parent
  EXPECT_EQ(a->parent(), nullptr);
  a->AddChild(a);
  // The one child is still b; adding a to itself changed nothing.
  EXPECT_EQ(a->numChildren(), 1);
  img->RemoveFromParent();
  EXPECT_EQ(img->parent(), nullptr);
  EXPECT_EQ(img->displayObject()->parent(), nullptr);
}

TEST_F(TreeTest, EngineTransformsMirrorPlacementWithYTurnedUp) {
  auto com = GObject::Make<ui::GComponent>();
  auto img = Named("img");
  com->AddChild(img);
  com->SetXY(100, 50);
  img->SetXY(10, 20);
  com->SetScale(2, 2);
  auto t = img->displayObject()->cachedTransform();
  EXPECT_EQ(t->parent(), com->displayObject()->cachedTransform());
  // UI coordinates grow downwards and engine coordinates upwards, so y = 20 is stored as -20.
  EXPECT_FLOAT_EQ(t->localPosition().y, -20);
  engine::Vector3 w = img->LocalToWorld({5, 5, 0});
  // The point is first offset inside the image, then scaled and moved by the parent: 100 + 2 * 15
  // = 130 across and 50 + 2 * 25 = 100 down, which is -100 in engine space.
  EXPECT_FLOAT_EQ(w.x, 100 + 2 * (10 + 5));
  EXPECT_FLOAT_EQ(w.y, -(50 + 2 * (20 + 5)));
  EXPECT_FLOAT_EQ(img->displayObject()->cachedTransform()->lossyScale().x, 2);
  engine::Vector2 g = img->LocalToGlobal({5, 5});
  EXPECT_FLOAT_EQ(g.x, 130);
  EXPECT_FLOAT_EQ(g.y, 100);
  // Expressed in the parent's own space the rectangle keeps its width of 10, because the parent's
  // scale of 2 lies outside that space.
  engine::Rect r = img->displayObject()->TransformRect({0, 0, 10, 10}, com->displayObject());
  EXPECT_FLOAT_EQ(r.x, 10);
  EXPECT_FLOAT_EQ(r.y, 20);
  EXPECT_FLOAT_EQ(r.width, 10);
  img->set_visible(false);
  EXPECT_FALSE(img->displayObject()->gameObject()->activeSelf());
}

// The size change passes along a chain: the root resizes the layer, and the layer then shifts the
// centred image. None of them is a child of another, so relations work without parentage.
TEST_F(TreeTest, RelationsFollowTheTargetsSizeAndStopAtACycle) {
  auto root = ui::GRoot::inst();
  auto layer = GObject::Make<ui::GComponent>();
  layer->SetSize(root->width(), root->height());
  layer->AddRelation(root, ui::RelationType::Size);
  auto centred = Named("c");
  centred->SetSize(100, 100);
  centred->SetXY(310, 590);
  centred->AddRelation(layer, ui::RelationType::Center_Center);
  root->SetSize(root->width() + 80, root->height() + 40);
  EXPECT_EQ(layer->width(), root->width());
  EXPECT_EQ(layer->height(), root->height());
  // A centre relation moves by half the growth: the layer became 80 wider, so x goes from 310 to
  // 350.
  EXPECT_EQ(centred->x(), 350);

  auto a = GObject::Make<ui::GComponent>();
  auto b = GObject::Make<ui::GComponent>();
  a->AddRelation(b, ui::RelationType::Width);
  b->AddRelation(a, ui::RelationType::Width);
  // The new width reaches a, whose own change points back at b; the update has to end there with
  // both at 10.
  b->SetSize(10, 0);  // would never end without the stop
  EXPECT_EQ(a->width(), 10);

  // With the layer's relations cleared, the chain is cut in the middle, so shrinking the root no
  // longer reaches the image.
  layer->Dispose();  // pooled: relations go
  EXPECT_EQ(layer->relationCount(), 0);
  root->SetSize(10, 10);
  EXPECT_EQ(centred->x(), 350);
}

// Only the component is attached and detached, yet its child must hear both events and find its
// root through the parent.
TEST_F(TreeTest, StageEventsReachTheWholeSubtree) {
  auto root = ui::GRoot::inst();
  auto com = GObject::Make<ui::GComponent>();
  auto img = Named("img");
  com->AddChild(img);
  std::vector<std::string> log;
  img->onAddedToStage()->Add(ui::EventCallback0([&] { log.push_back("added"); }));
  img->onRemovedFromStage()->Add(ui::EventCallback0([&] { log.push_back("removed"); }));
  root->AddChild(com);
  EXPECT_TRUE(img->onStage());
  EXPECT_EQ(img->root(), root);
  com->RemoveFromParent();
  EXPECT_FALSE(img->onStage());
  EXPECT_EQ(log, (std::vector<std::string>{"added", "removed"}));
}

// A call works on the listeners present when it began, so a callback may add or remove others
// without disturbing the running pass.
TEST_F(TreeTest, ListenersMayChangeTheListWhileItRuns) {
  auto img = Named("img");
  std::vector<int> calls;
  ui::EventCallback0 second([&] { calls.push_back(2); });
  ui::EventCallback0 first([&] {
    calls.push_back(1);
    img->onClick()->Remove(second);
    img->onClick()->Add(ui::EventCallback0([&] { calls.push_back(3); }));
  });
  img->onClick()->Add(first);
  img->onClick()->Add(second);
  img->onClick()->Add(first);  // moves to the end, runs once
  img->onClick()->Call();
  // The list was second, first. The listener added during this pass does not run in it, and second
  // had already run when it was removed.
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  calls.clear();
  img->onClick()->Call();
  // Now the removal shows, and so does the added listener. Running first again adds one more
  // listener, which also waits for a later call.
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  // Set() replaces the whole list, including those added from inside the callbacks.
  img->onClick()->Set(ui::EventCallback0([&] { calls.push_back(4); }));
  calls.clear();
  img->onClick()->Call();
  EXPECT_EQ(calls, (std::vector<int>{4}));
}

// A touch goes through capture listeners from the stage inwards, then through normal listeners
// from the hit object outwards. A click needs a begin and an end on the button, which covers x 100
// to 150 and y 100 to 120.
TEST_F(TreeTest, TouchesBubbleWithCaptureFirstAndClickAButton) {
  auto root = ui::GRoot::inst();
  auto stage = ui::Stage::inst();
  auto btn = GObject::Make<ui::GButton>();
  btn->SetXY(100, 100);
  btn->SetSize(50, 20);
  root->AddChild(btn);
  std::vector<std::string> log;
  stage->onTouchBegin()->AddCapture(ui::EventCallback1([&](const std::shared_ptr<ui::EventContext>&) { log.push_back("stage capture"); }));
  stage->onTouchBegin()->Add(ui::EventCallback0([&] { log.push_back("stage"); }));
  btn->onTouchBegin()->Add(ui::EventCallback1([&](const std::shared_ptr<ui::EventContext>& ctx) {
    log.push_back("button");
    // The event carries the stage position 110, not the 10 it would be inside the button.
    EXPECT_EQ(ctx->inputEvent().x, 110);
  }));
  int clicks = 0;
  btn->onClick()->Add(ui::EventCallback0([&] { ++clicks; }));
  stage->SimulateTouchBegin(0, 110, 105);
  EXPECT_EQ(stage->touchCount(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"stage capture", "button", "stage"}));
  stage->SimulateTouchEnd(0, 110, 105);
  EXPECT_EQ(stage->touchCount(), 0);
  EXPECT_EQ(clicks, 1);
  stage->SimulateClick(5, 5);  // outside
  EXPECT_EQ(clicks, 1);

  log.clear();
  btn->onTouchBegin()->Set(ui::EventCallback1([&](const std::shared_ptr<ui::EventContext>& ctx) {
    log.push_back("button");
    // Stops the way back up only; the stage's capture listener has already run by then.
    ctx->StopPropagation();
  }));
  stage->SimulateTouchBegin(1, 110, 105);
  EXPECT_EQ(log, (std::vector<std::string>{"stage capture", "button"}));
}

// A key goes to the focused object and bubbles to the stage; with no focus the stage alone gets
// it. So of two key presses the stage counts both and the input counts the one made while it had
// focus.
TEST_F(TreeTest, KeysGoToTheFocusAndFocusCanBeCleared) {
  auto stage = ui::Stage::inst();
  auto root = ui::GRoot::inst();
  auto input = GObject::Make<ui::GTextInput>();
  root->AddChild(input);
  int stageKeys = 0, inputKeys = 0, code = 0;
  stage->onKeyDown()->Add(ui::EventCallback1([&](const std::shared_ptr<ui::EventContext>& ctx) {
    ++stageKeys;
    code = ctx->inputEvent().keyCode;
  }));
  input->displayObject()->AddEventListener("onKeyDown", ui::EventCallback0([&] { ++inputKeys; }));
  stage->SimulateKeyDown(27);
  stage->set_focus(input->displayObject());
  EXPECT_EQ(stage->focus(), input->displayObject());
  stage->SimulateKeyDown(13);
  EXPECT_EQ(stageKeys, 2);
  EXPECT_EQ(inputKeys, 1);
  EXPECT_EQ(code, 13);
  stage->set_focus(nullptr);
  EXPECT_EQ(stage->focus(), nullptr);
}

// An empty controller has index -1, and adding the first page selects it.
TEST_F(TreeTest, ControllersSelectPagesByIndexAndName) {
  ui::Controller c;
  EXPECT_EQ(c.selectedIndex(), -1);
  c.AddPage("yes");
  c.AddPage("no");
  EXPECT_EQ(c.selectedPage(), "yes");
  auto shared = std::make_shared<ui::Controller>();
  shared->AddPage("yes");
  shared->AddPage("no");
  int changes = 0;
  shared->onChanged()->Add(ui::EventCallback0([&] { ++changes; }));
  shared->set_selectedPage("no");
  // An unknown name, an index out of range and the page already selected each leave the selection
  // alone and raise no change event, hence a single change at the end.
  shared->set_selectedPage("missing");
  shared->set_selectedIndex(7);
  shared->set_selectedIndex(1);
  EXPECT_EQ(shared->selectedIndex(), 1);
  EXPECT_EQ(shared->previousPage(), "yes");
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace uitest
