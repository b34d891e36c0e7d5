/*
 * Runs the loading screen: static entries find the single instance and forward events,
 * backgrounds, labels and alerts to it, and the instance owns the widgets, the UI package, its two
 * assets and the sub-views. Create publishes the instance first and then builds it in a coroutine,
 * so entries may arrive while widgets are still null; the methods behind them check for that.
 * Event entries apply the change and then tell the listener. Sub-views are kept in a registry by
 * component name and reused. Disposal runs in reverse: sub-views, background, root and layer,
 * package, and last the assets the package was built from.
 */
#include "core/LoadingView.h"

#include <algorithm>
#include <exception>

#include "core/GameManager.h"
#include "core/GavixUtil.h"
#include "core/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ProfilerWatcher.h"
#include "platform/SDKManager.h"
#include "resources/ResourceLoader.h"
#include "ui/GComponent.h"
#include "ui/GLoader.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/GWidgets.h"
#include "ui/UIPackage.h"
#include "ui/Vexa.h"

namespace QelGame {

// ---- LoadingUtil

engine::Ref<engine::TextAsset> LoadingUtil::LoadTextAsset(const std::string& relativePathWithoutExt) {
  QEL_HOTFIX(Hotfix0_LoadTextAsset, relativePathWithoutExt);
  return engine::Resources::LoadTextAsset(relativePathWithoutExt);
}

engine::Ref<engine::Texture2D> LoadingUtil::LoadTexture(const std::string& relativePathWithoutExt) {
  QEL_HOTFIX(Hotfix0_LoadTexture, relativePathWithoutExt);
  return engine::Resources::LoadTexture(relativePathWithoutExt);
}

void LoadingUtil::UnloadResource(const engine::Ref<engine::Object>& asset) {
  QEL_HOTFIX(Hotfix0_UnloadResource, asset);
  engine::Resources::UnloadAsset(asset);
}

// ---- static entries

namespace {

void WarnUnhandled(std::int32_t eventId) { Logger::LogWarningFormat("LoadingView 没处理的事件id：{0}", eventId); }

}  // namespace

// Both names are used by DoCreateSteps to add the package and build its component; the package
// name also forms the banner's URL, so changing it moves both.
LoadingView::LoadingView() {
  QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this);
  _packageName = "Loading";
  _componentName = "LoadingView";
}

std::shared_ptr<LoadingView> LoadingView::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  return _instance;
}

// For entries that are useless without a screen: the miss is logged and the caller gets null. Show
// and Hide use instance() instead and pass over a missing screen silently.
std::shared_ptr<LoadingView> LoadingView::Require() {
  if (auto view = instance()) return view;
  Logger::LogError("instance没有初始化！");
  return nullptr;
}

// Called after the change has been applied, so the listener can read the new state from the view.
// Unhandled events return before reaching it.
void LoadingView::Changed(std::int32_t eventId) const {
  if (s_onChanged) s_onChanged(eventId, *this);
}

engine::Routine LoadingView::Create() {
  QEL_HOTFIX(Hotfix0_Create);
  return CreateSteps();
}

engine::Routine LoadingView::CreateSteps() {
  // A second Create finishes at once, even while the first is still building; it does not wait for
  // the view to be ready.
  if (_instance) co_return;
  auto view = std::make_shared<LoadingView>();
  // Published before the build, so events that arrive during it find a view. The local share keeps
  // the view alive through the await if Dispose drops the instance meanwhile.
  _instance = view;
  co_await view->DoCreate();
}

void LoadingView::Show() {
  QEL_HOTFIX(Hotfix0_Show);
  if (auto view = instance()) view->SetVisible(true);
}

void LoadingView::Hide() {
  QEL_HOTFIX(Hotfix0_Hide);
  if (auto view = instance()) view->SetVisible(false);
}

void LoadingView::Dispose() {
  QEL_HOTFIX(Hotfix0_Dispose);
  // This share outlives the guard declared below, since locals are destroyed in reverse order: the
  // static is cleared first and the view can only go after that. During DoDispose the instance is
  // still reachable; disposing_ stops a nested Dispose, and EnsureSubView then refuses to make
  // sub-views.
  auto view = _instance;
  if (!view || view->disposing_) return;
  view->disposing_ = true;
  // The instance is dropped after DoDispose, also when it raises.
  struct DropInstance {
    ~DropInstance() { _instance = nullptr; }
  } drop;
  view->DoDispose();
}

void LoadingView::OnEvent(std::int32_t eventId) {
  QEL_HOTFIX(Hotfix0_OnEvent, eventId);
  Require();
}

// SHOW_ANIM and SHOW_PROGRESS take a bool. Another id sent with a bool is logged and changes
// nothing, even if a different entry handles it, as OnEventD does with PROGRESS_UPDATE.
void LoadingView::OnEventB(std::int32_t eventId, bool value) {
  QEL_HOTFIX(Hotfix0_OnEventB, eventId, value);
  auto view = Require();
  if (!view) return;
  if (eventId == LoadingConfig::SHOW_ANIM)
    view->ShowAnim(value);
  else if (eventId == LoadingConfig::SHOW_PROGRESS)
    view->ShowProgress(value);
  else
    return WarnUnhandled(eventId);
  view->Changed(eventId);
}

void LoadingView::OnEventD(std::int32_t eventId, double value) {
  QEL_HOTFIX(Hotfix0_OnEventD, eventId, value);
  auto view = Require();
  if (!view) return;
  if (eventId != LoadingConfig::PROGRESS_UPDATE) return WarnUnhandled(eventId);
  // The true flag lets the avatar follow the bar; with false SetProgress would move the bar alone.
  view->SetProgress(value, true);
  view->Changed(eventId);
}

void LoadingView::OnEventL(std::int32_t eventId, std::int64_t value) {
  QEL_HOTFIX(Hotfix0_OnEventL, eventId, value);
  Require();
}

void LoadingView::OnEventS(std::int32_t eventId, const std::optional<std::string>& value) {
  QEL_HOTFIX(Hotfix0_OnEventS, eventId, value);
  auto view = Require();
  if (!view) return;
  if (eventId == LoadingConfig::DESC_MSG)
    view->SetDescMsg(value);
  else if (eventId == LoadingConfig::TIPS_MSG)
    view->SetTipsMsg(value);
  else if (eventId == LoadingConfig::ON_FONT_CHANGED)
    view->UpdateFont(value);
  else
    return WarnUnhandled(eventId);
  view->Changed(eventId);
}

void LoadingView::OnEventT(std::int32_t eventId, std::shared_ptr<void>& table) {
  // The parameter is a reference, so this empties the caller's own pointer. It happens before the
  // slot check, which is why a replacement receives the event id but no table.
  table.reset();
  QEL_HOTFIX(Hotfix0_OnEventT, eventId);
  Require();
}

void LoadingView::OnEventO(std::int32_t eventId, const engine::ObjectPtr& value) {
  QEL_HOTFIX(Hotfix0_OnEventO, eventId, value);
  Require();
}

// A null or empty URL means the default background, so a caller can undo an earlier choice by
// passing nothing.
void LoadingView::SetBgRes(const std::optional<std::string>& url, bool isAsyncLoading,
                           const engine::TypeInfo* assetType) {
  QEL_HOTFIX(Hotfix0_SetBgRes, url, isAsyncLoading, assetType);
  auto view = Require();
  if (!view) return;
  if (!url || url->empty())
    view->UseDefaultBg();
  else
    view->UpdateBgRes(url, isAsyncLoading, assetType);
}

void LoadingView::SetLocalBgRes(const std::optional<std::string>& relativePath) {
  QEL_HOTFIX(Hotfix0_SetLocalBgRes, relativePath);
  auto view = Require();
  if (!view) return;
  if (!relativePath || relativePath->empty())
    view->UseDefaultBg();
  else
    view->UpdateLocalBgRes(relativePath);
}

void LoadingView::SetLabel(const std::string& labelName, const std::optional<std::string>& text) {
  QEL_HOTFIX(Hotfix0_SetLabel, labelName, text);
  auto view = Require();
  if (!view) return;
  // Looked up by name on each call, so labels without a member of their own can be set too. A name
  // that finds no text field is ignored, and null text clears the field.
  if (auto field = ChildAs<ui::GTextField>(view->_rootGO, labelName)) field->set_text(text.value_or(""));
}

std::shared_ptr<LoadingSubView> LoadingView::GetSubView(const std::string& componentName, std::int32_t layerDepth) {
  QEL_HOTFIX(Hotfix0_GetSubView, componentName, layerDepth);
  auto view = Require();
  return view ? view->EnsureSubView(componentName, layerDepth) : nullptr;
}

void LoadingView::ReleaseSubView(const std::shared_ptr<LoadingSubView>& subView) {
  QEL_HOTFIX(Hotfix0_ReleaseSubView, subView);
  if (!subView) return;
  if (auto view = Require()) view->DisposeSubView(subView);
}

std::shared_ptr<LoadingAlertView> LoadingView::GetAlertView() {
  QEL_HOTFIX(Hotfix0_GetAlertView);
  // The cast gives null when a replacement supplied a sub-view of another class under the alert's
  // name; the callers below then show nothing and never run the callback.
  return std::dynamic_pointer_cast<LoadingAlertView>(GetSubView(LoadingAlertView::Name, LoadingAlertView::LayerDepth));
}

void LoadingView::ShowConfirmAlertView(const std::optional<std::string>& title, const std::optional<std::string>& desc,
                                       const std::optional<std::string>& okText,
                                       LoadingAlertView::CloseCallback onClose) {
  QEL_HOTFIX(Hotfix0_ShowConfirmAlertView, title, desc, okText, onClose);
  auto alert = GetAlertView();
  if (!alert) return;
  // The alert is shared, so the defaults come first: after a yes/no alert they bring back the
  // single OK button. They also show the close button, which is why it is hidden after them and
  // not before.
  alert->InitDefaultParams();
  alert->SetTitle(title);
  alert->SetDesc(desc);
  alert->SetCloseBtnVisible(false);
  // Null text falls back to string 100018, but an empty text counts as given and leaves the button
  // blank.
  alert->SetOkText(okText ? okText : Localization::GetString("100018", false));
  // If the alert was still open for someone else, that caller's callback is replaced here and is
  // never called.
  alert->SetOnCloseCallback(std::move(onClose));
  alert->Show();
}

void LoadingView::ShowCommonAlertView(const std::optional<std::string>& title, const std::optional<std::string>& desc,
                                      const std::optional<std::string>& yesText,
                                      const std::optional<std::string>& noText,
                                      LoadingAlertView::CloseCallback onClose) {
  QEL_HOTFIX(Hotfix0_ShowCommonAlertView, title, desc, yesText, noText, onClose);
  auto alert = GetAlertView();
  if (!alert) return;
  alert->InitDefaultParams();
  alert->SetTitle(title);
  alert->SetDesc(desc);
  alert->SetCloseBtnVisible(false);
  // Has to follow InitDefaultParams, which selects "ok" and would hide these two buttons again.
  alert->SetBtnType("yes_no");
  alert->SetYesText(yesText ? yesText : Localization::GetString("100018", false));
  alert->SetNoText(noText ? noText : Localization::GetString("100019", false));
  alert->SetOnCloseCallback(std::move(onClose));
  alert->Show();
}

// ---- creation

engine::Routine LoadingView::DoCreate() {
  QEL_HOTFIX(Hotfix0_DoCreate, this);
  return DoCreateSteps();
}

engine::Routine LoadingView::DoCreateSteps() {
  // Holds the view through the suspension below, whoever drops their share in the meantime.
  auto keep = std::static_pointer_cast<LoadingView>(shared_from_this());
  ProfilerWatcher::Begin("加载Loading资源包");
  descTxt = LoadingUtil::LoadTextAsset(kDescAsset);
  atlasTex = LoadingUtil::LoadTexture(kAtlasAsset);
  ProfilerWatcher::EndAndPrint(engine::LogType::Warning);

  ProfilerWatcher::Begin("创建Loading界面");
  // The package needs both assets. If one is missing nothing is added, and the code below ends
  // with an empty view instead of a failure for the caller.
  if (!descTxt || !atlasTex) {
    Logger::LogErrorFormat("LoadingView: the built-in asset {0} is missing", !descTxt ? kDescAsset : kAtlasAsset);
  } else {
    std::weak_ptr<LoadingView> weak = keep;
    // The package asks for its resources through this callback. Names are ignored and the wanted
    // type decides; the test runs both ways, so a request for a base type is answered as well, and
    // the text asset wins when both would fit. The weak pointer keeps the registered package from
    // holding the view alive.
    ui::UIPackage::LoadResource answer = [weak](const std::string&, const std::string&, const engine::TypeInfo* type,
                                                ui::DestroyMethod& method) -> engine::ObjectPtr {
      // The toolkit must not destroy these assets: the view owns them and unloads them itself in
      // OnDisposed.
      method = ui::DestroyMethod::None;
      auto self = weak.lock();
      if (!self || !type) return nullptr;
      if (type->IsSubclassOf(engine::TextAsset::StaticType()) || engine::TextAsset::StaticType().IsSubclassOf(*type))
        return self->descTxt ? engine::ObjectPtr(self->descTxt.shared()) : nullptr;
      if (type->IsSubclassOf(ui::NativeTextureType()) || ui::NativeTextureType().IsSubclassOf(*type))
        return self->atlasTex ? engine::ObjectPtr(self->atlasTex.shared()) : nullptr;
      return nullptr;
    };
    try {
      uiPackage = ui::UIPackage::AddPackage(_packageName, answer);
    } catch (const std::exception& e) {
      // A failed package is logged and leaves uiPackage null, so creation goes on to the
      // empty-view branch rather than raising out of the coroutine.
      Logger::LogException(e);
    }
  }
  auto obj = uiPackage ? uiPackage->CreateObject(_componentName) : nullptr;
  _rootGO = obj ? obj->asCom() : nullptr;
  if (obj && !_rootGO) obj->Dispose();
  if (!_rootGO) {
    // Nothing to show: the view stays empty (its disposal releases what was made).
    if (uiPackage)
      Logger::LogErrorFormat("LoadingView: the UI package {0} has no component {1}", _packageName, _componentName);
    ProfilerWatcher::EndAndPrint(engine::LogType::Warning);
    // The empty view waits one frame as the built one does, so awaiting Create behaves the same on
    // both paths.
    co_await engine::NextFrame{};
    co_return;
  }
  // InitUI must come before UpdateDefaultRes, which needs the background and banner loaders it
  // looks up.
  InitUI();
  UpdateDefaultRes();
  std::weak_ptr<LoadingView> weak = keep;
  // The handlers are kept in members because DoDispose must pass the same ones to Remove.
  enterHandler_ = ui::EventCallback0([weak] {
    if (auto self = weak.lock()) self->OnEnter();
  });
  exitHandler_ = ui::EventCallback0([weak] {
    if (auto self = weak.lock()) self->OnExit();
  });
  // Attached before AddToParent, so that the view's first arrival on the stage already reaches
  // OnEnter.
  _rootGO->onAddedToStage()->Add(enterHandler_);
  _rootGO->onRemovedFromStage()->Add(exitHandler_);
  AddToParent();
  AdaptScreen();
  ProfilerWatcher::EndAndPrint(engine::LogType::Warning);
  co_await engine::NextFrame{};
}

// A child missing from the component leaves its member null, and the methods that use it check for
// that. BindComponents runs last because it works on the members found here.
void LoadingView::InitUI() {
  QEL_HOTFIX(Hotfix0_InitUI, this);
  const auto& r = _rootGO;
  bg_color = ChildAs<ui::GGraph>(r, "bg_color");
  bgLoader = ChildAs<ui::GLoader>(r, "bg");
  banner = ChildAs<ui::GLoader>(r, "banner");
  versionLabel = ChildAs<ui::GTextField>(r, "versionLabel");
  announceBtn = ChildAs<ui::GButton>(r, "announceBtn");
  progressBar = ChildAs<ui::GSlider>(r, "progressBar");
  desLabel = ChildAs<ui::GTextField>(r, "desLabel");
  tipsLabel = ChildAs<ui::GTextField>(r, "tipsLabel");
  avatar = ChildAs<ui::GLoader>(r, "avatar");
  showProgressCtrl = r ? r->GetController("showProgress") : nullptr;
  copyrightG = ChildAs<ui::GGroup>(r, "copyright");
  jkzgLabel = ChildAs<ui::GTextField>(r, "jkzgLabel");
  jkzgLabel2 = ChildAs<ui::GTextField>(r, "jkzgLabel2");
  testLabel = ChildAs<ui::GTextField>(r, "testLabel");
  showTestButton = ChildAs<ui::GButton>(r, "showTestButton");
  BindComponents();
}

void LoadingView::BindComponents() {
  QEL_HOTFIX(Hotfix0_BindComponents, this);
  if (progressBar) {
    // The bar's range becomes 0 to 1, which lets SetProgress hand over its clamped value without
    // scaling it.
    progressBar->set_max(1);
    progressBar->set_value(0);
  }
  if (testLabel) {
    testLabel->set_text("");
    testLabel->set_visible(false);
  }
  testClicks_ = 0;
  if (showTestButton) {
    std::weak_ptr<LoadingView> weak = std::static_pointer_cast<LoadingView>(shared_from_this());
    showTestButton->onClick()->Set(ui::EventCallback0([weak] {
      if (auto self = weak.lock()) self->OnTestClick();
    }));
  }
}

void LoadingView::OnTestClick() {
  // Clicks one to five only count; the sixth makes the counter 6, passes the test and starts again
  // from 0, so six more are needed for the next time.
  if (++testClicks_ > 5) {
    testClicks_ = 0;
    Logger::LogError("TODO: 测试按钮的功能待实现。。。");
  }
}

void LoadingView::UpdateDefaultRes() {
  QEL_HOTFIX(Hotfix0_UpdateDefaultRes, this);
  UseDefaultBg();
  UpdateBanner();
}

// Tries the local texture first and then the built-in ones. The destroy method must match the
// source: a texture loaded from the local path is destroyed with its wrapper, while a built-in one
// is a shared resource and is unloaded instead.
void LoadingView::UseDefaultBg() {
  QEL_HOTFIX(Hotfix0_UseDefaultBg, this);
  engine::Ref<engine::Texture> texture;
  ui::DestroyMethod method = ui::DestroyMethod::Destroy;
  if (auto loader = ResourceLoader::instance()) texture = loader->LoadLocalTexture(kPackageBg, nullptr);
  if (!texture) {
    auto sdk = SDKManager::instance();
    const auto fullscreen = sdk ? sdk->GetConfigValue("enableFullscreen") : std::nullopt;
    Logger::LogWarningFormat("enableFullscreen={0}", fullscreen.value_or(""));
    // A missing setting matches neither value. If the first built-in texture cannot be loaded, the
    // next line still falls back to the general one.
    if (fullscreen == "1" || fullscreen == "2") texture = LoadingUtil::LoadTexture(kBuiltinBgLand);
    if (!texture) texture = LoadingUtil::LoadTexture(kBuiltinBg);
    method = ui::DestroyMethod::Unload;
  }
  // When no texture was found at all, an empty wrapper still takes the place of the earlier
  // background.
  auto wrapper = texture ? std::make_shared<ui::Vexa>(texture) : std::make_shared<ui::Vexa>();
  wrapper->set_destroyMethod(method);
  SetOwnBackground(std::move(wrapper));
}

// Takes over the wrapper. The loader gets the new one before the old one is disposed, so it never
// points at a disposed texture; without a loader nothing could show the wrapper, so it is disposed
// at once.
void LoadingView::SetOwnBackground(std::shared_ptr<ui::Vexa> wrapper) {
  if (!bgLoader) {
    wrapper->Dispose();
    return;
  }
  auto previous = std::move(ownBg_);
  ownBg_ = std::move(wrapper);
  bgLoader->set_texture(ownBg_);
  if (previous) previous->Dispose();
}

void LoadingView::ReleaseOwnBackground() {
  if (!ownBg_) return;
  // The loader may have moved on to another texture by now; it is emptied only while it still
  // shows the view's own one.
  if (bgLoader && bgLoader->texture() == ownBg_) bgLoader->set_texture(nullptr);
  auto wrapper = std::move(ownBg_);
  ownBg_ = nullptr;
  wrapper->Dispose();
}

void LoadingView::UpdateBanner() {
  QEL_HOTFIX(Hotfix0_UpdateBanner, this);
  if (!banner) return;
  std::string branch;
  try {
    if (auto gm = GameManager::instance()) branch = gm->defaultBranch();
  } catch (const std::exception&) {
    return;  // no platform branch: the banner stays as the package made it
  }
  // A prefix test: "kq" and "kq_1" pass, while "akq" and an empty branch leave the banner alone.
  if (branch.rfind("kq", 0) != 0) return;
  banner->set_isAsyncLoading(false);
  banner->set_taskPriority(1);
  banner->set_url("ui://" + _packageName + "/l_wenzi_tsdlqsbg_kq");
}

void LoadingView::UpdateBgRes(const std::optional<std::string>& url, bool isAsyncLoading,
                              const engine::TypeInfo* assetType) {
  QEL_HOTFIX(Hotfix0_UpdateBgRes, this, url, isAsyncLoading, assetType);
  if (!url || url->empty()) return UseDefaultBg();
  if (!bgLoader) return;
  // The loading mode and asset type are set before the URL, so that the load it starts uses them.
  bgLoader->set_isAsyncLoading(isAsyncLoading);
  bgLoader->set_assetType(assetType);
  // The view's own wrapper is detached and disposed before the URL takes over; left in ownBg_, it
  // would stay in memory behind the new image.
  ReleaseOwnBackground();
  bgLoader->set_url(*url);
}

void LoadingView::UpdateLocalBgRes(const std::optional<std::string>& relativePath) {
  QEL_HOTFIX(Hotfix0_UpdateLocalBgRes, this, relativePath);
  auto loader = ResourceLoader::instance();
  auto texture = loader && relativePath ? loader->LoadLocalTexture(*relativePath, nullptr) : nullptr;
  // A texture that cannot be loaded leaves the current background in place; the default is used
  // only when SetLocalBgRes gets no path.
  if (!texture) return;
  auto wrapper = std::make_shared<ui::Vexa>(engine::Ref<engine::Texture>(texture));
  wrapper->set_destroyMethod(ui::DestroyMethod::Destroy);
  SetOwnBackground(std::move(wrapper));
}

void LoadingView::AddToParent() {
  QEL_HOTFIX(Hotfix0_AddToParent, this);
  // An existing layer is reused, so calling this again does not leave a second one behind.
  if (!_parent) _parent = GavixUtil::CreateLayerObject(kLayerOrder, kLayerName);
  if (_rootGO) _parent->AddChild(_rootGO);
}

void LoadingView::AdaptScreen() {
  QEL_HOTFIX(Hotfix0_AdaptScreen, this);
  if (!_rootGO || !_parent) return;
  // Needs AddToParent first, since the size comes from the layer. The size is copied once, and the
  // relation then makes the root follow later changes of the layer.
  _rootGO->SetSize(_parent->width(), _parent->height());
  _rootGO->AddRelation(_parent, ui::RelationType::Size);
}

void LoadingView::SetVisible(bool visible) {
  QEL_HOTFIX(Hotfix0_SetVisible, this, visible);
  if (_rootGO) _rootGO->set_visible(visible);
}

// Has no effect of its own: this and OnExit are places for a script to hook into the stage events.
void LoadingView::OnEnter() { QEL_HOTFIX(Hotfix0_OnEnter, this); }
void LoadingView::OnExit() { QEL_HOTFIX(Hotfix0_OnExit, this); }

// ---- what the events change

void LoadingView::ShowProgress(bool value) {
  QEL_HOTFIX(Hotfix0_ShowProgress, this, value);
  // Pages are chosen by name, so the component's controller must have pages called "yes" and "no".
  if (showProgressCtrl) showProgressCtrl->set_selectedPage(value ? "yes" : "no");
}

void LoadingView::ShowAnim(bool value) {
  QEL_HOTFIX(Hotfix0_ShowAnim, this, value);
  // Hiding the avatar also stops SetProgress from moving it; shown again, it stays where it was
  // until the next progress event.
  if (avatar) avatar->set_visible(value);
}

void LoadingView::SetProgress(double value, bool call) {
  QEL_HOTFIX(Hotfix0_SetProgress, this, value, call);
  // NaN reads as 0: it would otherwise pass both comparisons.
  const double v = !(value > 0) ? 0 : value > 1 ? 1 : value;
  if (progressBar) progressBar->set_value(v);
  if (!call || !avatar || !avatar->visible() || !progressBar) return;
  const float f = std::clamp(static_cast<float>(v), 0.0f, 1.0f);
  // The bar's x is taken as its centre, so half the width leads to its left end. With x 500, width
  // 400 and progress 0.25 the avatar goes to 500 - 200 + 100 = 400.
  const float x = progressBar->x() - 0.5f * progressBar->width() + f * progressBar->width();
  auto uiRoot = ui::GRoot::instIfCreated();
  const float maxX = uiRoot ? uiRoot->width() : 0.0f;
  // Without a UI root maxX is 0 and the avatar goes to the left edge. The inner max keeps the
  // upper bound from falling below the lower one, for which std::clamp is undefined.
  avatar->set_x(std::clamp(x, 0.0f, std::max(0.0f, maxX)));
}

void LoadingView::SetDescMsg(const std::optional<std::string>& text) {
  QEL_HOTFIX(Hotfix0_SetDescMsg, this, text);
  if (desLabel) desLabel->set_text(text.value_or(""));
}

void LoadingView::SetTipsMsg(const std::optional<std::string>& text) {
  QEL_HOTFIX(Hotfix0_SetTipsMsg, this, text);
  if (tipsLabel) tipsLabel->set_text(text.value_or(""));
}

void LoadingView::UpdateFont(const std::optional<std::string>& fontName) {
  QEL_HOTFIX(Hotfix0_UpdateFont, this, fontName);
  Logger::LogFormat("字体变了，刷新{0}", _componentName);
  UpdateFontAll(_rootGO);
  // A copy: a refresh that calls out may change the registry.
  const auto subViews = _subViews;
  for (const auto& [name, sub] : subViews) sub->UpdateFont(fontName.value_or(""));
}

// ---- sub-views

std::shared_ptr<LoadingSubView> LoadingView::EnsureSubView(const std::string& componentName, std::int32_t layerDepth) {
  // The name alone is the key: asking for an existing sub-view with another layerDepth returns it
  // on the layer it already has.
  QEL_HOTFIX(Hotfix0_EnsureSubView, this, componentName, layerDepth);
  if (disposing_) return nullptr;
  for (const auto& [name, sub] : _subViews)
    if (name == componentName) return sub;
  auto sub = CreateSubViewClass(componentName);
  // The class maker can be replaced by a script and may answer null.
  if (!sub) return nullptr;
  // The sub-view is registered only after this call, so a lookup by name while it is being created
  // does not find it yet.
  sub->DoCreate(uiPackage, componentName, layerDepth);
  // The creation may have made the same sub-view (through a hotfix): the first one stays.
  for (const auto& [name, existing] : _subViews)
    if (name == componentName) {
      sub->DoDispose();
      return existing;
    }
  _subViews.emplace_back(componentName, sub);
  return sub;
}

std::shared_ptr<LoadingSubView> LoadingView::CreateSubViewClass(const std::string& componentName) {
  // The alert's name gets the class that knows its buttons; other names get the plain sub-view,
  // which shows the component and can be centred, hidden and refreshed.
  QEL_HOTFIX(Hotfix0_CreateSubViewClass, this, componentName);
  if (componentName == LoadingAlertView::Name) return std::make_shared<LoadingAlertView>();
  return std::make_shared<LoadingSubView>();
}

void LoadingView::DisposeSubView(const std::shared_ptr<LoadingSubView>& subView) {
  QEL_HOTFIX(Hotfix0_DisposeSubView, this, subView);
  if (!subView) return;
  const std::string name = subView->componentName();
  auto it = std::find_if(_subViews.begin(), _subViews.end(), [&](const auto& e) { return e.first == name; });
  // Unregistered before it is disposed, so a lookup made during the disposal cannot hand out a
  // sub-view that is going away. One that was not registered is disposed all the same.
  if (it != _subViews.end()) _subViews.erase(it);
  subView->DoDispose();
}

// ---- disposal

void LoadingView::DoDispose() {
  QEL_HOTFIX(Hotfix0_DoDispose, this);
  if (!_rootGO) {
    Logger::LogWarning("LoadingView._rootGO为空，但是Dispose()");
  } else {
    // Removed while the handlers are still attached, so leaving the stage can still reach OnExit;
    // they are detached afterwards.
    _rootGO->RemoveFromParent();
    _rootGO->onAddedToStage()->Remove(enterHandler_);
    _rootGO->onRemovedFromStage()->Remove(exitHandler_);
  }
  // What was made is released also when there is no root (a view whose package did not build).
  OnDisposed();
}

void LoadingView::OnDisposed() {
  QEL_HOTFIX(Hotfix0_OnDisposed, this);
  // Sub-view disposals call out and might drop the last outside share, so the view holds itself
  // until the end.
  auto keep = shared_from_this();
  // Taken out first: a sub-view's disposal may call back into the registry.
  auto subViews = std::move(_subViews);
  _subViews.clear();
  for (const auto& [name, sub] : subViews) {
    // Caught one by one: a sub-view that raises must not keep the others, or the view's own
    // package and assets, from being released.
    try {
      sub->DoDispose();
    } catch (const std::exception& e) {
      Logger::LogException(e);
    }
  }
  // Must run while bgLoader is still set, as it takes the texture off the loader before disposing
  // it.
  ReleaseOwnBackground();
  if (showTestButton) showTestButton->onClick()->Clear();
  bg_color = nullptr;
  bgLoader = nullptr;
  banner = nullptr;
  versionLabel = nullptr;
  announceBtn = nullptr;
  progressBar = nullptr;
  desLabel = nullptr;
  tipsLabel = nullptr;
  avatar = nullptr;
  showProgressCtrl = nullptr;
  copyrightG = nullptr;
  jkzgLabel = nullptr;
  jkzgLabel2 = nullptr;
  testLabel = nullptr;
  showTestButton = nullptr;
  // The root goes before the package, because its widgets still show the package's images.
  DisposeRootAndLayer();
  if (uiPackage) {
    uiPackage->UnloadAssets();
    // Removed too: the package's resource callback answers with this view's assets, which go
    // now, and a later view adds the package afresh.
    ui::UIPackage::RemovePackage(uiPackage->id());
    uiPackage = nullptr;
  }
  // Unloaded last, after the package that was built from them has been removed. The references are
  // dropped only after the unload, which needs them.
  if (descTxt) LoadingUtil::UnloadResource(descTxt);
  if (atlasTex) LoadingUtil::UnloadResource(atlasTex);
  descTxt = nullptr;
  atlasTex = nullptr;
}

void LoadingView::ResetForTests() {
  // Drops the view without running DoDispose, so its sub-views, layer and package are not taken
  // down by this call; a test that built them calls Dispose first.
  _instance = nullptr;
  s_onChanged = nullptr;
}

}  // namespace QelGame
