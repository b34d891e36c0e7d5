// Lua exports of the display tree: DisplayObject, Container, Shape, Image, TextField,
// RichTextField, MovieClip and the Stage.
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "ui/Fonts.h"
#include "ui/GObject.h"
#include "ui/Stage.h"
#include "ui/Vexa.h"

namespace luabind::detail {

using ui::Container;
using ui::DisplayObject;
using ui::Stage;
using DisplayPtr = std::shared_ptr<DisplayObject>;

// Every class is registered after the class its Base names: DisplayObject first, then the classes
// built on it, and Stage after Container. EventDispatcher, the base of DisplayObject, comes from
// RegisterUIEventExports, which RegisterUIExports runs before this step. Keep that order when
// adding a class.
void RegisterUIDisplayExports(Registry& r) {
  // The setters for x, y, width, height and the two scales change one half of a pair: each reads
  // the other half back and passes both on. With an object at (10, 20), setting x to 5 calls
  // SetXY(5, 20). A script that changes both halves makes one call instead of two by using SetXY,
  // SetSize or SetScale. Properties given a getter alone, such as parent and stage, cannot be
  // assigned, and the chain names no constructor.
  r.Class<DisplayObject>("Gavix.DisplayObject")
      .Base<ui::EventDispatcher>()
      .Property("name", &DisplayObject::name, &DisplayObject::set_name)
      .Property("gameObject", &DisplayObject::gameObject)
      .Property("cachedTransform", &DisplayObject::cachedTransform)
      .Property("parent", &DisplayObject::parent)
      .Property("gOwner", &DisplayObject::gOwner)
      .Property("x", &DisplayObject::x, [](DisplayObject& d, float v) { d.SetXY(v, d.y()); })
      .Property("y", &DisplayObject::y, [](DisplayObject& d, float v) { d.SetXY(d.x(), v); })
      .Property("width", &DisplayObject::width, [](DisplayObject& d, float v) { d.SetSize(v, d.height()); })
      .Property("height", &DisplayObject::height, [](DisplayObject& d, float v) { d.SetSize(d.width(), v); })
      .Property("scaleX", &DisplayObject::scaleX, [](DisplayObject& d, float v) { d.SetScale(v, d.scaleY()); })
      .Property("scaleY", &DisplayObject::scaleY, [](DisplayObject& d, float v) { d.SetScale(d.scaleX(), v); })
      .Property("rotation", &DisplayObject::rotation, &DisplayObject::set_rotation)
      .Property("visible", &DisplayObject::visible, &DisplayObject::set_visible)
      .Property("touchable", &DisplayObject::touchable, &DisplayObject::set_touchable)
      .Property("alpha", &DisplayObject::alpha, &DisplayObject::set_alpha)
      .Property("onStage", &DisplayObject::onStage)
      .Property("stage", &DisplayObject::stage)
      .Property("isDisposed", &DisplayObject::isDisposed)
      .Property("poolable", &DisplayObject::poolable, &DisplayObject::set_poolable)
      .Method("SetXY", &DisplayObject::SetXY)
      .Method("SetSize", &DisplayObject::SetSize)
      .Method("SetScale", &DisplayObject::SetScale)
      .Method("RemoveFromParent", &DisplayObject::RemoveFromParent)
      .Method("LocalToWorld", &DisplayObject::LocalToWorld)
      .Method("WorldToLocal", &DisplayObject::WorldToLocal)
      .Method("LocalToGlobal", &DisplayObject::LocalToGlobal)
      .Method("GlobalToLocal", &DisplayObject::GlobalToLocal)
      .Method("TransformRect", &DisplayObject::TransformRect)
      .Method("Dispose", &DisplayObject::Dispose);

  // Construction goes through DisplayObject::Make, as for Shape and Image below. A member pointer
  // carries no default arguments, so the shorter forms of the remove methods are lambdas that let
  // C++ fill in what is left out. RemoveChildren takes either no argument or all three. The remove
  // lambdas return nothing to Lua, unlike those of GComponent.
  r.Class<Container>("Gavix.Container")
      .Base<DisplayObject>()
      .CtorWith([] { return DisplayObject::Make<Container>(); })
      .Property("numChildren", &Container::numChildren)
      .Method("AddChild", &Container::AddChild)
      .Method("AddChildAt", &Container::AddChildAt)
      .Method("Contains", &Container::Contains)
      .Method("GetChildAt", &Container::GetChildAt)
      .Method("GetChild", &Container::GetChild)
      .Method("GetChildIndex", &Container::GetChildIndex)
      .Method("SetChildIndex", &Container::SetChildIndex)
      .Method("RemoveChild", [](Container& c, const DisplayPtr& child) { c.RemoveChild(child); })
      .Method("RemoveChild", [](Container& c, const DisplayPtr& child, bool dispose) { c.RemoveChild(child, dispose); })
      .Method("RemoveChildAt", [](Container& c, int i) { c.RemoveChildAt(i); })
      .Method("RemoveChildAt", [](Container& c, int i, bool dispose) { c.RemoveChildAt(i, dispose); })
      .Method("RemoveChildren", [](Container& c) { c.RemoveChildren(); })
      .Method("RemoveChildren", [](Container& c, int b, int e, bool dispose) { c.RemoveChildren(b, e, dispose); })
      .Method("HitTest", &Container::HitTest);

  // Both properties have getters alone, so DrawRect and Clear are the members here that change the
  // shape.
  r.Class<ui::Shape>("Gavix.Shape")
      .Base<DisplayObject>()
      .CtorWith([] { return DisplayObject::Make<ui::Shape>(); })
      .Property("isEmpty", &ui::Shape::isEmpty)
      .Property("fillColor", &ui::Shape::fillColor)
      .Method("DrawRect", &ui::Shape::DrawRect)
      .Method("Clear", &ui::Shape::Clear);

  // The base is DisplayObject and not Container, so an image has no child methods in Lua.
  r.Class<ui::Image>("Gavix.Image")
      .Base<DisplayObject>()
      .CtorWith([] { return DisplayObject::Make<ui::Image>(); })
      .Property("texture", &ui::Image::texture, &ui::Image::set_texture)
      .Property("color", &ui::Image::color, &ui::Image::set_color)
      .Property("scale9Grid", &ui::Image::scale9Grid, &ui::Image::set_scale9Grid);

  // Scripts can only read the text and font here, and no constructor is named. The writable text
  // properties are those of GTextField and its base GObject.
  r.Class<ui::TextField>("Gavix.TextField")
      .Base<DisplayObject>()
      .Property("text", &ui::TextField::text)
      .Property("font", &ui::TextField::font);
  // Adds no members, but gives the type its own Lua class, with text and font coming from
  // TextField.
  r.Class<ui::RichTextField>("Gavix.RichTextField").Base<ui::TextField>();

  // A script can set the frame and the playing state of a clip it is given, but the chain names no
  // constructor to make one.
  r.Class<ui::MovieClip>("Gavix.MovieClip")
      .Base<DisplayObject>()
      .Property("frame", &ui::MovieClip::frame, &ui::MovieClip::set_frame)
      .Property("playing", &ui::MovieClip::playing, &ui::MovieClip::set_playing);

  // The stage is reached through the static inst, as no constructor is named. Its own width and
  // height entries have no setter, so its size is changed as a pair with SetSize. PlayOneShotSound
  // is registered twice: the lambda takes the clip alone and leaves the rest to the C++ default,
  // while the member pointer takes the full argument list. SimulateTouchBegin and SimulateClick
  // exist only in the short form their lambdas spell out.
  r.Class<Stage>("Gavix.Stage")
      .Base<Container>()
      .StaticProperty("inst", &Stage::inst)
      .Property("width", &Stage::width)
      .Property("height", &Stage::height)
      .Property("focus", &Stage::focus, &Stage::set_focus)
      .Property("touchCount", &Stage::touchCount)
      .Property("onTouchBegin", &Stage::onTouchBegin)
      .Property("onTouchEnd", &Stage::onTouchEnd)
      .Property("onTouchMove", &Stage::onTouchMove)
      .Property("onKeyDown", &Stage::onKeyDown)
      .Property("onStageResized", &Stage::onStageResized)
      .Method("SetSize", &Stage::SetSize)
      .Method("SimulateTouchBegin", [](Stage& s, int id, float x, float y) { s.SimulateTouchBegin(id, x, y); })
      .Method("SimulateTouchMove", &Stage::SimulateTouchMove)
      .Method("SimulateTouchEnd", &Stage::SimulateTouchEnd)
      .Method("SimulateClick", [](Stage& s, float x, float y) { s.SimulateClick(x, y); })
      .Method("SimulateKeyDown", &Stage::SimulateKeyDown)
      .Method("PlayOneShotSound", [](Stage& s, const engine::Ref<engine::AudioClip>& c) { s.PlayOneShotSound(c); })
      .Method("PlayOneShotSound", &Stage::PlayOneShotSound)
      .Method("Reset", &Stage::Reset);
}

}  // namespace luabind::detail
