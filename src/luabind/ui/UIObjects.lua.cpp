// Lua exports of the UI objects: GObject and every kind, components with their controllers,
// windows and the UI root.
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "ui/Fonts.h"
#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "ui/Vexa.h"

namespace luabind::detail {
namespace {

using ui::GComponent;
using ui::GObject;
using ObjPtr = std::shared_ptr<GObject>;

// Constructors make new objects; scripts that want pooled ones ask EnsureGObject.
template <class T>
auto Maker() {
  // Calling Maker makes no object; it returns a lambda without captures that makes a new T each
  // time it is run. The static type T is fixed here, so each class below must pass its own type,
  // or its Lua constructor would build another kind.
  return [] { return GObject::Make<T>(); };
}

// Registers the root of the UI object classes. What is bound here reaches the other kinds through
// their Base chain, which is why they list only what they add.
void RegisterGObject(Registry& r) {
  // Position and size have their own one-value setters in GObject, but scale does not, so scaleX
  // and scaleY read the other factor back: at scale (1, 1), setting scaleX to 2 calls SetScale(2,
  // 1). The as properties have getters only and give the object under a more specific type. The on
  // properties also lack setters, so a function cannot be assigned to them. Center has a lambda
  // for each argument count, the shorter one leaving restraint to C++. The data property is bound
  // with its C++ type as it is, without the UIEventData wrapper that event data uses.
  r.Class<GObject>("Gavix.GObject")
      .Base<ui::EventDispatcher>()
      .CtorWith(Maker<GObject>())
      .Property("id", &GObject::id)
      .Property("name", &GObject::name, &GObject::set_name)
      .Property("data", &GObject::data, &GObject::set_data)
      .Property("x", &GObject::x, &GObject::set_x)
      .Property("y", &GObject::y, &GObject::set_y)
      .Property("width", &GObject::width, &GObject::set_width)
      .Property("height", &GObject::height, &GObject::set_height)
      .Property("initWidth", &GObject::initWidth)
      .Property("initHeight", &GObject::initHeight)
      .Property("scaleX", &GObject::scaleX, [](GObject& o, float v) { o.SetScale(v, o.scaleY()); })
      .Property("scaleY", &GObject::scaleY, [](GObject& o, float v) { o.SetScale(o.scaleX(), v); })
      .Property("rotation", &GObject::rotation, &GObject::set_rotation)
      .Property("alpha", &GObject::alpha, &GObject::set_alpha)
      .Property("visible", &GObject::visible, &GObject::set_visible)
      .Property("touchable", &GObject::touchable, &GObject::set_touchable)
      .Property("grayed", &GObject::grayed, &GObject::set_grayed)
      .Property("sortingOrder", &GObject::sortingOrder, &GObject::set_sortingOrder)
      .Property("text", &GObject::text, &GObject::set_text)
      .Property("icon", &GObject::icon, &GObject::set_icon)
      .Property("parent", &GObject::parent)
      .Property("root", &GObject::root)
      .Property("onStage", &GObject::onStage)
      .Property("displayObject", &GObject::displayObject)
      .Property("packageItem", &GObject::packageItem)
      .Property("resourceURL", &GObject::resourceURL)
      .Property("isDisposed", &GObject::isDisposed)
      .Property("onClick", &GObject::onClick)
      .Property("onTouchBegin", &GObject::onTouchBegin)
      .Property("onTouchEnd", &GObject::onTouchEnd)
      .Property("onAddedToStage", &GObject::onAddedToStage)
      .Property("onRemovedFromStage", &GObject::onRemovedFromStage)
      .Property("onSizeChanged", &GObject::onSizeChanged)
      .Property("onPositionChanged", &GObject::onPositionChanged)
      .Property("asCom", &GObject::asCom)
      .Property("asButton", &GObject::asButton)
      .Property("asLoader", &GObject::asLoader)
      .Property("asTextField", &GObject::asTextField)
      .Property("asRichTextField", &GObject::asRichTextField)
      .Property("asImage", &GObject::asImage)
      .Property("asGraph", &GObject::asGraph)
      .Property("asGroup", &GObject::asGroup)
      .Property("asSlider", &GObject::asSlider)
      .Property("asProgress", &GObject::asProgress)
      .Property("asLabel", &GObject::asLabel)
      .Property("asMovieClip", &GObject::asMovieClip)
      .Property("asList", &GObject::asList)
      .Method("SetXY", &GObject::SetXY)
      .Method("SetSize", &GObject::SetSize)
      .Method("SetScale", &GObject::SetScale)
      .Method("RemoveFromParent", &GObject::RemoveFromParent)
      .Method("AddRelation", &GObject::AddRelation)
      .Method("RemoveRelation", &GObject::RemoveRelation)
      .Method("Center", [](GObject& o) { o.Center(); })
      .Method("Center", [](GObject& o, bool restraint) { o.Center(restraint); })
      .Method("MakeFullScreen", &GObject::MakeFullScreen)
      .Method("LocalToWorld", &GObject::LocalToWorld)
      .Method("LocalToGlobal", &GObject::LocalToGlobal)
      .Method("GlobalToLocal", &GObject::GlobalToLocal)
      .Method("Dispose", &GObject::Dispose);
  // Hands over the runtime type description with the Lua name it is exported under. The name is
  // written out again here, so a rename has to change this string and the one in the Class call
  // together.
  NoteExportedType(r, GObject::StaticType(), "Gavix.GObject");
}

// GComponent has to be in place before RegisterWidgets and RegisterRoot, whose classes build on
// it.
void RegisterComponents(Registry& r) {
  using ui::Controller;
  // Built with make_shared and not Maker, because a controller derives from EventDispatcher and is
  // no GObject; for the same reason it has no NoteExportedType call. The selection can be set by
  // index or by page, while the previous index and page can only be read. The Lua name
  // previsousIndex follows the C++ member, and scripts have to use that spelling.
  r.Class<Controller>("Gavix.Controller")
      .Base<ui::EventDispatcher>()
      .CtorWith([] { return std::make_shared<Controller>(); })
      .Property("name", &Controller::name, &Controller::set_name)
      .Property("parent", &Controller::parent)
      .Property("pageCount", &Controller::pageCount)
      .Property("selectedIndex", &Controller::selectedIndex, &Controller::set_selectedIndex)
      .Property("selectedPage", &Controller::selectedPage, &Controller::set_selectedPage)
      .Property("previsousIndex", &Controller::previsousIndex)
      .Property("previousPage", &Controller::previousPage)
      .Property("onChanged", &Controller::onChanged)
      .Method("GetPageName", &Controller::GetPageName)
      .Method("HasPage", &Controller::HasPage)
      .Method("AddPage", &Controller::AddPage)
      .Method("ClearPages", &Controller::ClearPages);

  // RemoveChild and RemoveChildAt return the C++ result to Lua, with or without the dispose flag;
  // RemoveChildren returns nothing and takes no argument or all three. The lambdas add no offset
  // to an index, so a position means in Lua exactly what it means in C++, whatever the one-based
  // habit of Lua tables.
  r.Class<GComponent>("Gavix.GComponent")
      .Base<GObject>()
      .CtorWith(Maker<GComponent>())
      .Property("numChildren", &GComponent::numChildren)
      .Property("container", &GComponent::container)
      .Property("controllers", &GComponent::controllers)
      .Method("AddChild", &GComponent::AddChild)
      .Method("AddChildAt", &GComponent::AddChildAt)
      .Method("RemoveChild", [](GComponent& c, const ObjPtr& child) { return c.RemoveChild(child); })
      .Method("RemoveChild", [](GComponent& c, const ObjPtr& child, bool dispose) { return c.RemoveChild(child, dispose); })
      .Method("RemoveChildAt", [](GComponent& c, int i) { return c.RemoveChildAt(i); })
      .Method("RemoveChildAt", [](GComponent& c, int i, bool dispose) { return c.RemoveChildAt(i, dispose); })
      .Method("RemoveChildren", [](GComponent& c) { c.RemoveChildren(); })
      .Method("RemoveChildren", [](GComponent& c, int b, int e, bool dispose) { c.RemoveChildren(b, e, dispose); })
      .Method("GetChildAt", &GComponent::GetChildAt)
      .Method("GetChild", &GComponent::GetChild)
      .Method("GetChildById", &GComponent::GetChildById)
      .Method("GetChildren", &GComponent::GetChildren)
      .Method("GetChildIndex", &GComponent::GetChildIndex)
      .Method("SetChildIndex", &GComponent::SetChildIndex)
      .Method("IsAncestorOf", &GComponent::IsAncestorOf)
      .Method("AddController", &GComponent::AddController)
      .Method("GetController", &GComponent::GetController)
      .Method("GetControllerAt", &GComponent::GetControllerAt)
      .Method("RemoveController", &GComponent::RemoveController);
  // Needed for GComponent as a type object, for example where a script passes the kind it wants
  // rather than an instance.
  NoteExportedType(r, GComponent::StaticType(), "Gavix.GComponent");
}

// Covers the kinds that derive from GObject directly or through GTextField, not from GComponent.
// TextFormat comes along because GTextField takes and returns it.
void RegisterSimpleKinds(Registry& r) {
  using ui::TextFormat;
  // A plain record with a default constructor and no Base: it has no events and is not a UI
  // object. A script can fill the fields and then assign the whole format to the textFormat of a
  // GTextField.
  r.Class<TextFormat>("Gavix.TextFormat")
      .Ctor<>()
      .Field("font", &TextFormat::font)
      .Field("size", &TextFormat::size)
      .Field("color", &TextFormat::color)
      .Field("align", &TextFormat::align)
      .Field("bold", &TextFormat::bold)
      .Field("italic", &TextFormat::italic)
      .Field("underline", &TextFormat::underline)
      .Field("lineSpacing", &TextFormat::lineSpacing)
      .Field("letterSpacing", &TextFormat::letterSpacing);

  // Position, size and the other common members come from GObject; just the picture and its tint
  // are added.
  r.Class<ui::GImage>("Gavix.GImage")
      .Base<GObject>()
      .CtorWith(Maker<ui::GImage>())
      .Property("texture", &ui::GImage::texture, &ui::GImage::set_texture)
      .Property("color", &ui::GImage::color, &ui::GImage::set_color);
  // Offers the same two settings as the MovieClip display class, but can be constructed from Lua.
  r.Class<ui::GMovieClip>("Gavix.GMovieClip")
      .Base<GObject>()
      .CtorWith(Maker<ui::GMovieClip>())
      .Property("playing", &ui::GMovieClip::playing, &ui::GMovieClip::set_playing)
      .Property("frame", &ui::GMovieClip::frame, &ui::GMovieClip::set_frame);
  // The text itself is not listed because GObject already binds it. The font has a getter only; to
  // choose another, a script goes through textFormat, whose record has a font field.
  r.Class<ui::GTextField>("Gavix.GTextField")
      .Base<GObject>()
      .CtorWith(Maker<ui::GTextField>())
      .Property("textFormat", &ui::GTextField::textFormat, &ui::GTextField::set_textFormat)
      .Property("align", &ui::GTextField::align, &ui::GTextField::set_align)
      .Property("verticalAlign", &ui::GTextField::verticalAlign, &ui::GTextField::set_verticalAlign)
      .Property("color", &ui::GTextField::color, &ui::GTextField::set_color)
      .Property("font", &ui::GTextField::font);
  // Derives from GTextField, so format, alignment and color work unchanged. SimulateClickLink lets
  // a script trigger a link without touch input.
  r.Class<ui::GRichTextField>("Gavix.GRichTextField")
      .Base<ui::GTextField>()
      .CtorWith(Maker<ui::GRichTextField>())
      .Property("onClickLink", &ui::GRichTextField::onClickLink)
      .Method("SimulateClickLink", &ui::GRichTextField::SimulateClickLink);
  // Also a GTextField, so what the user typed is read through the inherited text property. The two
  // event properties are read-only, like those of GObject.
  r.Class<ui::GTextInput>("Gavix.GTextInput")
      .Base<ui::GTextField>()
      .CtorWith(Maker<ui::GTextInput>())
      .Property("promptText", &ui::GTextInput::promptText, &ui::GTextInput::set_promptText)
      .Property("displayAsPassword", &ui::GTextInput::displayAsPassword, &ui::GTextInput::set_displayAsPassword)
      .Property("maxLength", &ui::GTextInput::maxLength, &ui::GTextInput::set_maxLength)
      .Property("editable", &ui::GTextInput::editable, &ui::GTextInput::set_editable)
      .Property("onChanged", &ui::GTextInput::onChanged)
      .Property("onSubmit", &ui::GTextInput::onSubmit);
  // No members of its own: a group is handled entirely through what GObject binds.
  r.Class<ui::GGroup>("Gavix.GGroup").Base<GObject>().CtorWith(Maker<ui::GGroup>());
  // DrawRect is bound by member pointer, so Lua has to meet its full C++ argument list; no shorter
  // form is registered.
  r.Class<ui::GGraph>("Gavix.GGraph")
      .Base<GObject>()
      .CtorWith(Maker<ui::GGraph>())
      .Property("color", &ui::GGraph::color, &ui::GGraph::set_color)
      .Method("DrawRect", &ui::GGraph::DrawRect);

  using ui::GLoader;
  // assetType needs lambdas because C++ holds a TypeInfo pointer while Lua works with type
  // objects: the getter wraps the pointer in a TypeRef and the setter takes it out again through
  // info. The errorSign and component properties are results a script can read but not replace,
  // whereas texture can be assigned directly as well as loaded through url.
  r.Class<GLoader>("Gavix.GLoader")
      .Base<GObject>()
      .CtorWith(Maker<GLoader>())
      .Property("url", &GLoader::url, &GLoader::set_url)
      .Property("align", &GLoader::align, &GLoader::set_align)
      .Property("verticalAlign", &GLoader::verticalAlign, &GLoader::set_verticalAlign)
      .Property("fill", &GLoader::fill, &GLoader::set_fill)
      .Property("autoSize", &GLoader::autoSize, &GLoader::set_autoSize)
      .Property("showErrorSign", &GLoader::showErrorSign, &GLoader::set_showErrorSign)
      .Property("errorSign", &GLoader::errorSign)
      .Property("texture", &GLoader::texture, &GLoader::set_texture)
      .Property("component", &GLoader::component)
      .Property("isAsyncLoading", &GLoader::isAsyncLoading, &GLoader::set_isAsyncLoading)
      .Property("assetType", [](const GLoader& l) { return TypeRef{l.assetType()}; },
                [](GLoader& l, const TypeRef& t) { l.set_assetType(t.info); })
      .Property("taskPriority", &GLoader::taskPriority, &GLoader::set_taskPriority);
  // Builds each Lua name from the type's own name, so GImage is noted as Gavix.GImage. This works
  // only while the name in TypeInfo equals the one in the Class call. A new kind needs an entry in
  // this list besides its Class chain; TextFormat is absent because it is no UI object kind.
  for (const engine::TypeInfo* t : {&ui::GImage::StaticType(), &ui::GMovieClip::StaticType(), &ui::GTextField::StaticType(),
                                    &ui::GRichTextField::StaticType(), &ui::GTextInput::StaticType(),
                                    &ui::GGroup::StaticType(), &ui::GGraph::StaticType(), &GLoader::StaticType()})
    NoteExportedType(r, *t, std::string("Gavix.") + t->name);
}

// The kinds here are components, directly or through GLabel or GList, so their children and
// controllers are reached with the GComponent methods. GLabel stands before GButton and GList
// before GTree, since the later class names the earlier one as its Base.
void RegisterWidgets(Registry& r) {
  using ui::GButton;
  using ui::GLabel;
  // GetTextField is a method and not a property, so Lua calls it with a colon and parentheses.
  r.Class<GLabel>("Gavix.GLabel")
      .Base<GComponent>()
      .CtorWith(Maker<GLabel>())
      .Property("title", &GLabel::title, &GLabel::set_title)
      .Method("GetTextField", &GLabel::GetTextField);
  // The title comes from GLabel. FireClick lets a script click the button from code; it is bound
  // by member pointer, so every C++ argument has to be given.
  r.Class<GButton>("Gavix.GButton")
      .Base<GLabel>()
      .CtorWith(Maker<GButton>())
      .Property("selected", &GButton::selected, &GButton::set_selected)
      .Property("sound", &GButton::sound, &GButton::set_sound)
      .Property("soundVolumeScale", &GButton::soundVolumeScale, &GButton::set_soundVolumeScale)
      .Property("onChanged", &GButton::onChanged)
      .Method("FireClick", &GButton::FireClick);
  // The range and the value have separate setters, so changing all three from Lua takes three C++
  // calls, made in the order the script writes them.
  r.Class<ui::GProgressBar>("Gavix.GProgressBar")
      .Base<GComponent>()
      .CtorWith(Maker<ui::GProgressBar>())
      .Property("min", &ui::GProgressBar::min, &ui::GProgressBar::set_min)
      .Property("max", &ui::GProgressBar::max, &ui::GProgressBar::set_max)
      .Property("value", &ui::GProgressBar::value, &ui::GProgressBar::set_value);
  // Repeats min, max and value because its base is GComponent and not GProgressBar; code that
  // takes a progress bar does not accept a slider.
  r.Class<ui::GSlider>("Gavix.GSlider")
      .Base<GComponent>()
      .CtorWith(Maker<ui::GSlider>())
      .Property("min", &ui::GSlider::min, &ui::GSlider::set_min)
      .Property("max", &ui::GSlider::max, &ui::GSlider::set_max)
      .Property("value", &ui::GSlider::value, &ui::GSlider::set_value)
      .Property("wholeNumbers", &ui::GSlider::wholeNumbers, &ui::GSlider::set_wholeNumbers)
      .Property("onChanged", &ui::GSlider::onChanged);
  // The position is the one member added, and there is no change event among these entries.
  r.Class<ui::GScrollBar>("Gavix.GScrollBar")
      .Base<GComponent>()
      .CtorWith(Maker<ui::GScrollBar>())
      .Property("scrollPerc", &ui::GScrollBar::scrollPerc, &ui::GScrollBar::set_scrollPerc);
  // The value has no setter, so a script changes the selection through selectedIndex. The items
  // are assigned as a whole; no method here adds a single one.
  r.Class<ui::GComboBox>("Gavix.GComboBox")
      .Base<GComponent>()
      .CtorWith(Maker<ui::GComboBox>())
      .Property("items", &ui::GComboBox::items, &ui::GComboBox::set_items)
      .Property("selectedIndex", &ui::GComboBox::selectedIndex, &ui::GComboBox::set_selectedIndex)
      .Property("value", &ui::GComboBox::value)
      .Property("onChanged", &ui::GComboBox::onChanged);
  using ui::GList;
  // itemRenderer is a data member that holds a callback, so a script assigns a function to it,
  // whereas onClickItem has just a getter. AddItemFromPool without an argument leaves the choice
  // of item to C++, and with a url passes that on; both forms return the item. RemoveChildToPool
  // is the counterpart to use when such an item is to be handed back to the pool.
  r.Class<GList>("Gavix.GList")
      .Base<GComponent>()
      .CtorWith(Maker<GList>())
      .Property("defaultItem", &GList::defaultItem, &GList::set_defaultItem)
      .Property("numItems", &GList::numItems, &GList::set_numItems)
      .Property("selectedIndex", &GList::selectedIndex, &GList::set_selectedIndex)
      .Property("onClickItem", &GList::onClickItem)
      .Field("itemRenderer", &GList::itemRenderer)
      .Method("AddItemFromPool", [](GList& l) { return l.AddItemFromPool(); })
      .Method("AddItemFromPool", [](GList& l, const std::string& url) { return l.AddItemFromPool(url); })
      .Method("RemoveChildToPool", &GList::RemoveChildToPool);
  // Adds nothing to GList in Lua, but needs its own Maker so that the constructor yields a tree
  // and not a plain list.
  r.Class<ui::GTree>("Gavix.GTree").Base<GList>().CtorWith(Maker<ui::GTree>());
  using ui::Window;
  // isShowing can only be read; a script changes it through Show and the two hide methods. GRoot
  // has window methods of its own that take the window as an argument.
  r.Class<Window>("Gavix.Window")
      .Base<GComponent>()
      .CtorWith(Maker<Window>())
      .Property("contentPane", &Window::contentPane, &Window::set_contentPane)
      .Property("modal", &Window::modal, &Window::set_modal)
      .Property("isShowing", &Window::isShowing)
      .Method("Show", &Window::Show)
      .Method("Hide", &Window::Hide)
      .Method("HideImmediately", &Window::HideImmediately);
  // Same scheme as in RegisterSimpleKinds: Window, for instance, is noted as Gavix.Window. Each
  // widget registered above has to appear here too.
  for (const engine::TypeInfo* t :
       {&GLabel::StaticType(), &GButton::StaticType(), &ui::GProgressBar::StaticType(), &ui::GSlider::StaticType(),
        &ui::GScrollBar::StaticType(), &ui::GComboBox::StaticType(), &GList::StaticType(), &ui::GTree::StaticType(),
        &Window::StaticType()})
    NoteExportedType(r, *t, std::string("Gavix.") + t->name);
}

// Kept apart from the widgets because the root is a single shared object and not a kind that
// scripts create.
void RegisterRoot(Registry& r) {
  using ui::GRoot;
  // The one GObject kind in these files without a constructor: scripts get it from the static
  // inst. SetContentScaleFactor has three forms that differ in argument count: one number is the
  // factor itself, two are the integers x and y, and a third adds the match mode. So (1136, 640)
  // reaches the integer form and (2) the float form. soundEnabled has no setter and is switched by
  // EnableSound and DisableSound. HidePopup can be called with a certain popup or with none.
  r.Class<GRoot>("Gavix.GRoot")
      .Base<GComponent>()
      .StaticProperty("inst", &GRoot::inst)
      .StaticProperty("contentScaleFactor", &GRoot::contentScaleFactor)
      .Property("soundVolume", &GRoot::soundVolume, &GRoot::set_soundVolume)
      .Property("soundEnabled", &GRoot::soundEnabled)
      .Property("hasAnyPopup", &GRoot::hasAnyPopup)
      .Property("hasModalWindow", &GRoot::hasModalWindow)
      .Property("tooltipWin", &GRoot::tooltipWin)
      .Method("SetContentScaleFactor", [](GRoot& g, int x, int y) { g.SetContentScaleFactor(x, y); })
      .Method("SetContentScaleFactor",
              [](GRoot& g, int x, int y, ui::ScreenMatchMode m) { g.SetContentScaleFactor(x, y, m); })
      .Method("SetContentScaleFactor", [](GRoot& g, float f) { g.SetContentScaleFactor(f); })
      .Method("SetContentScaleIgnoreOrientation", &GRoot::SetContentScaleIgnoreOrientation)
      .Method("ApplyContentScaleFactor", &GRoot::ApplyContentScaleFactor)
      .Method("ShowWindow", &GRoot::ShowWindow)
      .Method("HideWindow", &GRoot::HideWindow)
      .Method("HideWindowImmediately", &GRoot::HideWindowImmediately)
      .Method("CloseAllWindows", &GRoot::CloseAllWindows)
      .Method("CloseAllExceptModals", &GRoot::CloseAllExceptModals)
      .Method("ShowPopup", &GRoot::ShowPopup)
      .Method("HidePopup", [](GRoot& g) { g.HidePopup(); })
      .Method("HidePopup", [](GRoot& g, const ObjPtr& p) { g.HidePopup(p); })
      .Method("ShowTooltips", &GRoot::ShowTooltips)
      .Method("ShowTooltipsWin", &GRoot::ShowTooltipsWin)
      .Method("HideTooltips", &GRoot::HideTooltips)
      .Method("EnableSound", &GRoot::EnableSound)
      .Method("DisableSound", &GRoot::DisableSound)
      .Method("PlayOneShotSound", [](GRoot& g, const engine::Ref<engine::AudioClip>& c) { g.PlayOneShotSound(c); })
      .Method("PlayOneShotSound", &GRoot::PlayOneShotSound);
  // Named by hand as for GObject and GComponent, since a single type needs no loop.
  NoteExportedType(r, GRoot::StaticType(), "Gavix.GRoot");
}

}  // namespace

// Runs after RegisterUIEventExports, because GObject and Controller both name EventDispatcher as
// their Base.
void RegisterUIObjectExports(Registry& r) {
  // Comes first, as the classes of the later steps, Controller and TextFormat aside, derive from
  // GObject.
  RegisterGObject(r);
  // Brings in GComponent, the base that the widgets and the root need.
  RegisterComponents(r);
  // Depends on GObject alone, so it could also stand before the components.
  RegisterSimpleKinds(r);
  RegisterWidgets(r);
  // GRoot needs GComponent, which is registered by now.
  RegisterRoot(r);
}

}  // namespace luabind::detail
