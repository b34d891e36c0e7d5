// Lua exports of the loading screen: LoadingConfig's event ids; BaseView's parent, root,
// DoCreate, DoDispose and SetVisible; LoadingView's static entries except the three alert
// entries, and DoCreate, DoDispose and SetVisible of the instance; LoadingSubView's DoCreate,
// DoDispose and SetVisible; LoadingAlertView's construction only. Every hotfix slot of the
// five classes, and the base-call entries of the overridden operations.
#include "core/CoreExports.h"
#include "core/LoadingView.h"
#include "luabind/Convert.h"
#include "luabind/Registry.h"
#include "ui/GComponent.h"
#include "ui/GObjects.h"
#include "ui/UIPackage.h"

namespace QelGame {
namespace {
// The table argument of OnEventT: taken (a table or nil) and not kept.
struct EventTable {};
}  // namespace
}  // namespace QelGame

namespace luabind {
// Declared ahead of RegisterLoadingViewExports because the OnEventT lambda there takes an
// EventTable, and an explicit specialization has to come before the first use that would
// instantiate the template. EventTable sits in an unnamed namespace, so this conversion belongs to
// this source file alone. The struct has no fields: an argument is judged by its Lua type and its
// contents go no further.
template <>
struct Converter<QelGame::EventTable> {
  static constexpr bool kValue = true;
  // Describes the kinds Get accepts, so the two have to change together.
  static constexpr const char* kLuaName = "table or nil";
  // There is no data to give back, so nil stands for every EventTable. Exactly one value is
  // pushed.
  static void Push(lua_State* L, const QelGame::EventTable&) { lua_pushnil(L); }
  // Only inspects the slot at idx: nothing is pushed, popped or stored in the registry, so the Lua
  // stack is unchanged and the table stays under Lua's own garbage collection. The output
  // parameter is unnamed because an empty struct has nothing to fill in.
  static bool Get(lua_State* L, int idx, QelGame::EventTable&) {
    // For an acceptable index above the stack top lua_type gives LUA_TNONE, which differs from
    // LUA_TNIL, so an argument left out and an explicit nil have to be tested separately.
    const int type = lua_type(L, idx);
    // With the second argument {} the type is LUA_TTABLE and the result true; nil and an omitted
    // argument pass as well. The string "x" gives LUA_TSTRING and the result false. The raw type
    // decides, so a userdata is refused even when its metatable makes it behave like a table.
    return type == LUA_TTABLE || type == LUA_TNIL || type == LUA_TNONE;
  }
};
}  // namespace luabind

namespace QelGame {

// Each base is registered before the classes that name it in Base: BaseView, then LoadingView and
// LoadingSubView, then LoadingAlertView. Hotfix entries hand over the address of a static slot, so
// a script's replacement lands in the very object the C++ class owns. The quoted names are the
// contract with the scripts: renaming a C++ member stops the build, while a changed string
// compiles and breaks the scripts that use the old name.
void RegisterLoadingViewExports(luabind::Registry& r) {
  using C = LoadingConfig;
  // Only the long Event_ names are given to scripts; the short aliases such as SHOW_PROGRESS stay
  // in C++. The numbers come from the constexpr members, so a changed id reaches both sides with
  // one build. The font name is wrapped in a std::string, so it is registered as a string value
  // and not as a bare pointer.
  r.Class<C>("QelGame.LoadingConfig")
      .Constant("Event_SDK_INIT_SUCCESS", C::Event_SDK_INIT_SUCCESS)
      .Constant("Event_LOADING_SHOW_PROGRESS", C::Event_LOADING_SHOW_PROGRESS)
      .Constant("Event_LOADING_PROGRESS_UPDATE", C::Event_LOADING_PROGRESS_UPDATE)
      .Constant("Event_LOADING_DESC_MSG", C::Event_LOADING_DESC_MSG)
      .Constant("Event_LOADING_TIPS_MSG", C::Event_LOADING_TIPS_MSG)
      .Constant("Event_LOADING_SHOW_ANIM", C::Event_LOADING_SHOW_ANIM)
      .Constant("Event_LOADING_DOWNLOAD_FINISH", C::Event_LOADING_DOWNLOAD_FINISH)
      .Constant("Event_ON_FONT_CHANGED", C::Event_ON_FONT_CHANGED)
      .Constant("s_webSystemFontName", std::string(C::s_webSystemFontName));

  using U = LoadingUtil;
  // The loaders return references to two different asset types, and UnloadResource accepts the
  // common engine::Object reference, so one entry serves both. Paths are passed without an
  // extension, as in C++.
  r.Class<U>("QelGame.LoadingUtil")
      .StaticMethod("LoadTextAsset", &U::LoadTextAsset)
      .StaticMethod("LoadTexture", &U::LoadTexture)
      .StaticMethod("UnloadResource", &U::UnloadResource)
      .Hotfix("__Hotfix0_LoadTextAsset", &U::Hotfix0_LoadTextAsset)
      .Hotfix("__Hotfix0_LoadTexture", &U::Hotfix0_LoadTexture)
      .Hotfix("__Hotfix0_UnloadResource", &U::Hotfix0_UnloadResource);

  using B = BaseView;
  // The method lambdas call through a BaseView reference without qualification, so virtual
  // dispatch applies: SetVisible called here on a LoadingView runs LoadingView::SetVisible. The
  // properties have a getter only. The package and component name accessors appear just as slots,
  // so a script can replace them but gets no property for them from this class.
  r.Class<B>("QelGame.BaseView")
      .Property("parent", [](const B& v) { return v.parent(); })
      .Property("root", [](const B& v) { return v.root(); })
      .Method("DoCreate", [](B& v) { return v.DoCreate(); })
      .Method("DoDispose", [](B& v) { v.DoDispose(); })
      .Method("SetVisible", [](B& v, bool visible) { v.SetVisible(visible); })
      .Hotfix("_c__Hotfix0_ctor", &B::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_packageName", &B::Hotfix0_get_packageName)
      .Hotfix("__Hotfix0_set_packageName", &B::Hotfix0_set_packageName)
      .Hotfix("__Hotfix0_get_componentName", &B::Hotfix0_get_componentName)
      .Hotfix("__Hotfix0_set_componentName", &B::Hotfix0_set_componentName)
      .Hotfix("__Hotfix0_get_parent", &B::Hotfix0_get_parent)
      .Hotfix("__Hotfix0_get_root", &B::Hotfix0_get_root)
      .Hotfix("__Hotfix0_InitUI", &B::Hotfix0_InitUI)
      .Hotfix("__Hotfix0_InitEvents", &B::Hotfix0_InitEvents)
      .Hotfix("__Hotfix0_AdaptScreen", &B::Hotfix0_AdaptScreen)
      .Hotfix("__Hotfix0_AddToParent", &B::Hotfix0_AddToParent)
      .Hotfix("__Hotfix0_UpdateFontAll", &B::Hotfix0_UpdateFontAll)
      .Hotfix("__Hotfix0_UpdateLabelFont", &B::Hotfix0_UpdateLabelFont)
      .Hotfix("__Hotfix0_SetVisible", &B::Hotfix0_SetVisible)
      .Hotfix("__Hotfix0_DoDispose", &B::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_OnDisposed", &B::Hotfix0_OnDisposed)
      .Hotfix("__Hotfix0_OnEnter", &B::Hotfix0_OnEnter)
      .Hotfix("__Hotfix0_OnExit", &B::Hotfix0_OnExit);

  using V = LoadingView;
  // Method entries dispatch virtually, while BaseCall entries name BaseView explicitly and so
  // bypass the override. A script that replaces OnEnter needs that second route: a plain
  // v.OnEnter() would enter LoadingView::OnEnter again, and through its slot the replacement
  // itself, without end. The instance getter runs at each read, so the result is not frozen at
  // registration. The OnEvent family keeps a distinct name per argument type, since a Lua number
  // alone would not settle the choice between double and int64.
  r.Class<V>("QelGame.LoadingView")
      .Base<B>()
      .StaticProperty("instance", [] { return V::instance(); })
      .StaticMethod("Create", &V::Create)
      .StaticMethod("Show", &V::Show)
      .StaticMethod("Hide", &V::Hide)
      .StaticMethod("Dispose", &V::Dispose)
      .StaticMethod("OnEvent", &V::OnEvent)
      .StaticMethod("OnEventB", &V::OnEventB)
      .StaticMethod("OnEventD", &V::OnEventD)
      .StaticMethod("OnEventL", &V::OnEventL)
      .StaticMethod("OnEventS", &V::OnEventS)
      // The table argument is not kept: nothing holds the scripts' table afterwards.
      .StaticMethod("OnEventT",
                    [](std::int32_t id, EventTable) {
                      // OnEventT takes its table by non-const reference, so a named variable is
                      // required; a temporary would not bind.
                      std::shared_ptr<void> table;
                      // The pointer is empty whatever the script passed: OnEventT(2, {x = 1})
                      // arrives as event 2 with a null table. The hotfix slot for this operation
                      // has only the id as its parameter, so a replacement does not receive the
                      // table either.
                      V::OnEventT(id, table);
                    })
      .StaticMethod("OnEventO", &V::OnEventO)
      .StaticMethod("SetBgRes", &V::SetBgRes)
      .StaticMethod("SetLocalBgRes", &V::SetLocalBgRes)
      .StaticMethod("SetLabel", &V::SetLabel)
      .StaticMethod("GetSubView", &V::GetSubView)
      .StaticMethod("ReleaseSubView", &V::ReleaseSubView)
      .Method("DoCreate", [](V& v) { return v.DoCreate(); })
      .Method("DoDispose", [](V& v) { v.DoDispose(); })
      .Method("SetVisible", [](V& v, bool visible) { v.SetVisible(visible); })
      .BaseCall("InitUI", [](V& v) { v.BaseView::InitUI(); })
      .BaseCall("AdaptScreen", [](V& v) { v.BaseView::AdaptScreen(); })
      .BaseCall("AddToParent", [](V& v) { v.BaseView::AddToParent(); })
      .BaseCall("SetVisible", [](V& v, bool visible) { v.BaseView::SetVisible(visible); })
      .BaseCall("DoDispose", [](V& v) { v.BaseView::DoDispose(); })
      .BaseCall("OnDisposed", [](V& v) { v.BaseView::OnDisposed(); })
      .BaseCall("OnEnter", [](V& v) { v.BaseView::OnEnter(); })
      .BaseCall("OnExit", [](V& v) { v.BaseView::OnExit(); })
      .Hotfix("_c__Hotfix0_ctor", &V::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &V::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_Create", &V::Hotfix0_Create)
      .Hotfix("__Hotfix0_Show", &V::Hotfix0_Show)
      .Hotfix("__Hotfix0_Hide", &V::Hotfix0_Hide)
      .Hotfix("__Hotfix0_Dispose", &V::Hotfix0_Dispose)
      .Hotfix("__Hotfix0_OnEvent", &V::Hotfix0_OnEvent)
      .Hotfix("__Hotfix0_OnEventB", &V::Hotfix0_OnEventB)
      .Hotfix("__Hotfix0_OnEventD", &V::Hotfix0_OnEventD)
      .Hotfix("__Hotfix0_OnEventL", &V::Hotfix0_OnEventL)
      .Hotfix("__Hotfix0_OnEventS", &V::Hotfix0_OnEventS)
      .Hotfix("__Hotfix0_OnEventT", &V::Hotfix0_OnEventT)
      .Hotfix("__Hotfix0_OnEventO", &V::Hotfix0_OnEventO)
      .Hotfix("__Hotfix0_SetBgRes", &V::Hotfix0_SetBgRes)
      .Hotfix("__Hotfix0_SetLocalBgRes", &V::Hotfix0_SetLocalBgRes)
      .Hotfix("__Hotfix0_SetLabel", &V::Hotfix0_SetLabel)
      .Hotfix("__Hotfix0_GetSubView", &V::Hotfix0_GetSubView)
      .Hotfix("__Hotfix0_ReleaseSubView", &V::Hotfix0_ReleaseSubView)
      .Hotfix("__Hotfix0_GetAlertView", &V::Hotfix0_GetAlertView)
      .Hotfix("__Hotfix0_ShowConfirmAlertView", &V::Hotfix0_ShowConfirmAlertView)
      .Hotfix("__Hotfix0_ShowCommonAlertView", &V::Hotfix0_ShowCommonAlertView)
      .Hotfix("__Hotfix0_InitUI", &V::Hotfix0_InitUI)
      .Hotfix("__Hotfix0_AdaptScreen", &V::Hotfix0_AdaptScreen)
      .Hotfix("__Hotfix0_AddToParent", &V::Hotfix0_AddToParent)
      .Hotfix("__Hotfix0_SetVisible", &V::Hotfix0_SetVisible)
      .Hotfix("__Hotfix0_DoCreate", &V::Hotfix0_DoCreate)
      .Hotfix("__Hotfix0_DoDispose", &V::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_OnDisposed", &V::Hotfix0_OnDisposed)
      .Hotfix("__Hotfix0_OnEnter", &V::Hotfix0_OnEnter)
      .Hotfix("__Hotfix0_OnExit", &V::Hotfix0_OnExit)
      .Hotfix("__Hotfix0_BindComponents", &V::Hotfix0_BindComponents)
      .Hotfix("__Hotfix0_UpdateDefaultRes", &V::Hotfix0_UpdateDefaultRes)
      .Hotfix("__Hotfix0_UseDefaultBg", &V::Hotfix0_UseDefaultBg)
      .Hotfix("__Hotfix0_UpdateBanner", &V::Hotfix0_UpdateBanner)
      .Hotfix("__Hotfix0_ShowProgress", &V::Hotfix0_ShowProgress)
      .Hotfix("__Hotfix0_ShowAnim", &V::Hotfix0_ShowAnim)
      .Hotfix("__Hotfix0_SetProgress", &V::Hotfix0_SetProgress)
      .Hotfix("__Hotfix0_SetDescMsg", &V::Hotfix0_SetDescMsg)
      .Hotfix("__Hotfix0_SetTipsMsg", &V::Hotfix0_SetTipsMsg)
      .Hotfix("__Hotfix0_UpdateBgRes", &V::Hotfix0_UpdateBgRes)
      .Hotfix("__Hotfix0_UpdateLocalBgRes", &V::Hotfix0_UpdateLocalBgRes)
      .Hotfix("__Hotfix0_UpdateFont", &V::Hotfix0_UpdateFont)
      .Hotfix("__Hotfix0_EnsureSubView", &V::Hotfix0_EnsureSubView)
      .Hotfix("__Hotfix0_CreateSubViewClass", &V::Hotfix0_CreateSubViewClass)
      .Hotfix("__Hotfix0_DisposeSubView", &V::Hotfix0_DisposeSubView);

  using S = LoadingSubView;
  // DoCreate is registered twice under one name, and the argument lists tell the two apart:
  // package, component name and layer depth for the first, none for the second. Only the second
  // hands a result back to the script. Lambdas are used because the address of an overloaded
  // member is ambiguous without a cast. The two overloads have separate slots, numbered Hotfix0
  // and Hotfix1, so replacing one leaves the other as it was.
  r.Class<S>("QelGame.LoadingSubView")
      .Base<B>()
      .Method("DoCreate", [](S& v, const std::shared_ptr<ui::UIPackage>& package, const std::string& componentName,
                             std::int32_t layerDepth) { v.DoCreate(package, componentName, layerDepth); })
      .Method("DoCreate", [](S& v) { return v.DoCreate(); })
      .Method("DoDispose", [](S& v) { v.DoDispose(); })
      .Method("SetVisible", [](S& v, bool visible) { v.SetVisible(visible); })
      .BaseCall("AdaptScreen", [](S& v) { v.BaseView::AdaptScreen(); })
      .BaseCall("DoDispose", [](S& v) { v.BaseView::DoDispose(); })
      .BaseCall("OnDisposed", [](S& v) { v.BaseView::OnDisposed(); })
      .BaseCall("SetVisible", [](S& v, bool visible) { v.BaseView::SetVisible(visible); })
      .Hotfix("_c__Hotfix0_ctor", &S::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_componentName", &S::Hotfix0_get_componentName)
      .Hotfix("__Hotfix0_DoCreate", &S::Hotfix0_DoCreate)
      .Hotfix("__Hotfix1_DoCreate", &S::Hotfix1_DoCreate)
      .Hotfix("__Hotfix0_AdaptScreen", &S::Hotfix0_AdaptScreen)
      .Hotfix("__Hotfix0_DoDispose", &S::Hotfix0_DoDispose)
      .Hotfix("__Hotfix0_OnDisposed", &S::Hotfix0_OnDisposed)
      .Hotfix("__Hotfix0_SetVisible", &S::Hotfix0_SetVisible)
      .Hotfix("__Hotfix0_UpdateFont", &S::Hotfix0_UpdateFont);

  using A = LoadingAlertView;
  // The constructor entry takes no arguments; package, component name and depth go in later
  // through the DoCreate of LoadingSubView. Base calls here go one level up, to LoadingSubView and
  // not straight to BaseView, so a replaced OnDisposed can still run the sub-view's own step. The
  // setters, Show and Hide are listed as slots alone: scripts can replace them, but this
  // registration gives no method entry for calling them.
  r.Class<A>("QelGame.LoadingAlertView")
      .Base<S>()
      .Ctor<>()
      .BaseCall("InitUI", [](A& v) { v.LoadingSubView::InitUI(); })
      .BaseCall("OnDisposed", [](A& v) { v.LoadingSubView::OnDisposed(); })
      .Hotfix("_c__Hotfix0_ctor", &A::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_InitUI", &A::Hotfix0_InitUI)
      .Hotfix("__Hotfix0_OnDisposed", &A::Hotfix0_OnDisposed)
      .Hotfix("__Hotfix0_InitDefaultParams", &A::Hotfix0_InitDefaultParams)
      .Hotfix("__Hotfix0_SetTitle", &A::Hotfix0_SetTitle)
      .Hotfix("__Hotfix0_SetFrameHeight", &A::Hotfix0_SetFrameHeight)
      .Hotfix("__Hotfix0_SetWhiteBgHeight", &A::Hotfix0_SetWhiteBgHeight)
      .Hotfix("__Hotfix0_SetDesc", &A::Hotfix0_SetDesc)
      .Hotfix("__Hotfix0_SetLabelAlign", &A::Hotfix0_SetLabelAlign)
      .Hotfix("__Hotfix0_SetLabelVerticalAlign", &A::Hotfix0_SetLabelVerticalAlign)
      .Hotfix("__Hotfix0_SetClickLinkCallback", &A::Hotfix0_SetClickLinkCallback)
      .Hotfix("__Hotfix0_SetCloseBtnVisible", &A::Hotfix0_SetCloseBtnVisible)
      .Hotfix("__Hotfix0_SetOnCloseCallback", &A::Hotfix0_SetOnCloseCallback)
      .Hotfix("__Hotfix0_SetBtnType", &A::Hotfix0_SetBtnType)
      .Hotfix("__Hotfix0_SetOkText", &A::Hotfix0_SetOkText)
      .Hotfix("__Hotfix0_SetNoText", &A::Hotfix0_SetNoText)
      .Hotfix("__Hotfix0_SetYesText", &A::Hotfix0_SetYesText)
      .Hotfix("__Hotfix0_Show", &A::Hotfix0_Show)
      .Hotfix("__Hotfix0_Hide", &A::Hotfix0_Hide);
}

}  // namespace QelGame
