// The loading screen: the first thing the application shows, built only from what ships inside
// it (the built-in UI package "Loading", its atlas and default backgrounds, and one package
// file), so that it can be shown when nothing else works yet.
//
// It shows a background, an edition banner, a progress bar with a marker that follows the
// progress, a description and a tips line, and hosts the sub-views (LoadingSubView.h), chiefly
// the alert. Everything that changes it arrives as a numbered event (LoadingConfig) through
// static operations that tolerate the absence of the view: without one they log
// "instance没有初始化！" and do nothing. At most one view exists; it lives on the layer
// "Preloading" (sort order 3901) until the scripts dispose it or a relaunch or restart clears
// the application core.
//
// Main thread only. Hotfix classes: every operation checks its slot first; LoadingUtil too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/BaseView.h"
#include "core/LoadingSubView.h"
#include "engine/Resources.h"
#include "engine/Texture.h"

namespace ui {
class Controller;
class GButton;
class GGraph;
class GGroup;
class GLoader;
class GSlider;
class GTextField;
class UIPackage;
class Vexa;
}  // namespace ui

namespace QelGame {

// The event ids of the loading screen.
struct LoadingConfig {
  static constexpr std::int32_t Event_SDK_INIT_SUCCESS = 1;
  static constexpr std::int32_t Event_LOADING_SHOW_PROGRESS = 2;
  static constexpr std::int32_t Event_LOADING_PROGRESS_UPDATE = 3;
  static constexpr std::int32_t Event_LOADING_DESC_MSG = 4;
  static constexpr std::int32_t Event_LOADING_TIPS_MSG = 5;
  static constexpr std::int32_t Event_LOADING_SHOW_ANIM = 6;
  static constexpr std::int32_t Event_LOADING_DOWNLOAD_FINISH = 99;
  static constexpr std::int32_t Event_ON_FONT_CHANGED = 10000;
  static constexpr const char* s_webSystemFontName = "WXFont";
  // Shorter names for the framework's own calls.
  static constexpr std::int32_t SHOW_PROGRESS = Event_LOADING_SHOW_PROGRESS;
  static constexpr std::int32_t PROGRESS_UPDATE = Event_LOADING_PROGRESS_UPDATE;
  static constexpr std::int32_t DESC_MSG = Event_LOADING_DESC_MSG;
  static constexpr std::int32_t TIPS_MSG = Event_LOADING_TIPS_MSG;
  static constexpr std::int32_t SHOW_ANIM = Event_LOADING_SHOW_ANIM;
  static constexpr std::int32_t ON_FONT_CHANGED = Event_ON_FONT_CHANGED;
};

// Loading and unloading of the engine's built-in assets (path without extension).
class LoadingUtil {
 public:
  static engine::Ref<engine::TextAsset> LoadTextAsset(const std::string& relativePathWithoutExt);
  static engine::Ref<engine::Texture2D> LoadTexture(const std::string& relativePathWithoutExt);
  static void UnloadResource(const engine::Ref<engine::Object>& asset);

  static inline HotfixSlot<engine::Ref<engine::TextAsset>(const std::string&)> Hotfix0_LoadTextAsset;
  static inline HotfixSlot<engine::Ref<engine::Texture2D>(const std::string&)> Hotfix0_LoadTexture;
  static inline HotfixSlot<void(const engine::Ref<engine::Object>&)> Hotfix0_UnloadResource;
};

class LoadingView final : public BaseView {
 public:
  QEL_TYPE(LoadingView, "QelGame.LoadingView", BaseView)

  static constexpr const char* kDescAsset = "ui/gavix/Loading_gvx";
  static constexpr const char* kAtlasAsset = "ui/gavix/Loading_atlas0";
  static constexpr const char* kPackageBg = "agent/loading_bg_base.jpg";
  static constexpr const char* kBuiltinBg = "ui/single/loading/loading_bg_base";
  static constexpr const char* kBuiltinBgLand = "ui/single/loading/loading_bg_base_land";
  static constexpr std::int32_t kLayerOrder = 3901;
  static constexpr const char* kLayerName = "Preloading";

  LoadingView();

  // ---- what the view holds (null when the package has no such child of that kind)
  engine::Ref<engine::TextAsset> descTxt;
  engine::Ref<engine::Texture2D> atlasTex;
  std::shared_ptr<ui::UIPackage> uiPackage;
  std::shared_ptr<ui::GGraph> bg_color;
  std::shared_ptr<ui::GLoader> bgLoader;
  std::shared_ptr<ui::GLoader> banner;
  std::shared_ptr<ui::GTextField> versionLabel;
  std::shared_ptr<ui::GButton> announceBtn;
  std::shared_ptr<ui::GSlider> progressBar;
  std::shared_ptr<ui::GTextField> desLabel;
  std::shared_ptr<ui::GTextField> tipsLabel;
  std::shared_ptr<ui::GLoader> avatar;
  std::shared_ptr<ui::Controller> showProgressCtrl;
  std::shared_ptr<ui::GGroup> copyrightG;
  std::shared_ptr<ui::GTextField> jkzgLabel;
  std::shared_ptr<ui::GTextField> jkzgLabel2;
  std::shared_ptr<ui::GTextField> testLabel;
  std::shared_ptr<ui::GButton> showTestButton;

  // ---- static entries (the scripts', the launch's and the resource system's)
  static std::shared_ptr<LoadingView> instance();
  // Builds the view; ends at once when one exists. Takes one frame.
  static engine::Routine Create();
  static void Show();
  static void Hide();
  static void Dispose();
  static void OnEvent(std::int32_t eventId);
  static void OnEventB(std::int32_t eventId, bool value);
  static void OnEventD(std::int32_t eventId, double value);
  static void OnEventL(std::int32_t eventId, std::int64_t value);
  static void OnEventS(std::int32_t eventId, const std::optional<std::string>& value);
  // The scripts' table reference is released in every case (`table` is reset).
  static void OnEventT(std::int32_t eventId, std::shared_ptr<void>& table);
  static void OnEventO(std::int32_t eventId, const engine::ObjectPtr& value);
  static void SetBgRes(const std::optional<std::string>& url, bool isAsyncLoading, const engine::TypeInfo* assetType);
  static void SetLocalBgRes(const std::optional<std::string>& relativePath);
  static void SetLabel(const std::string& labelName, const std::optional<std::string>& text);
  // Sub-views and alerts.
  static std::shared_ptr<LoadingSubView> GetSubView(const std::string& componentName, std::int32_t layerDepth);
  static void ReleaseSubView(const std::shared_ptr<LoadingSubView>& subView);
  static std::shared_ptr<LoadingAlertView> GetAlertView();
  static void ShowConfirmAlertView(const std::optional<std::string>& title, const std::optional<std::string>& desc,
                                   const std::optional<std::string>& okText, LoadingAlertView::CloseCallback onClose);
  static void ShowCommonAlertView(const std::optional<std::string>& title, const std::optional<std::string>& desc,
                                  const std::optional<std::string>& yesText, const std::optional<std::string>& noText,
                                  LoadingAlertView::CloseCallback onClose);

  // ---- the view's steps
  void InitUI() override;
  void AdaptScreen() override;
  void AddToParent() override;
  void SetVisible(bool visible) override;
  engine::Routine DoCreate() override;
  void DoDispose() override;
  void OnDisposed() override;
  void OnEnter() override;
  void OnExit() override;
  void BindComponents();
  void UpdateDefaultRes();
  void UseDefaultBg();
  void UpdateBanner();
  void ShowProgress(bool value);
  void ShowAnim(bool value);
  void SetProgress(double value, bool call);
  void SetDescMsg(const std::optional<std::string>& text);
  void SetTipsMsg(const std::optional<std::string>& text);
  void UpdateBgRes(const std::optional<std::string>& url, bool isAsyncLoading, const engine::TypeInfo* assetType);
  void UpdateLocalBgRes(const std::optional<std::string>& relativePath);
  void UpdateFont(const std::optional<std::string>& fontName);
  std::shared_ptr<LoadingSubView> EnsureSubView(const std::string& componentName, std::int32_t layerDepth);
  std::shared_ptr<LoadingSubView> CreateSubViewClass(const std::string& componentName);
  void DisposeSubView(const std::shared_ptr<LoadingSubView>& subView);

  // The sub-views in the order they were made.
  const std::vector<std::pair<std::string, std::shared_ptr<LoadingSubView>>>& subViews() const { return _subViews; }
  // The background wrapper this view made itself (a package or built-in picture), or null.
  const std::shared_ptr<ui::Vexa>& ownBackground() const { return ownBg_; }
  int testClickCount() const { return testClicks_; }

  // Told of every event the view handled (event id, the view after it); the headless client
  // prints the launch's lines through it.
  static inline std::function<void(std::int32_t, const LoadingView&)> s_onChanged;

  static void ResetForTests();

  // ---- hotfix slots: the static entries, then the instance operations
  static inline HotfixSlot<void(LoadingView*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<LoadingView>()> Hotfix0_get_instance;
  static inline HotfixSlot<engine::Routine()> Hotfix0_Create;
  static inline HotfixSlot<void()> Hotfix0_Show;
  static inline HotfixSlot<void()> Hotfix0_Hide;
  static inline HotfixSlot<void()> Hotfix0_Dispose;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_OnEvent;
  static inline HotfixSlot<void(std::int32_t, bool)> Hotfix0_OnEventB;
  static inline HotfixSlot<void(std::int32_t, double)> Hotfix0_OnEventD;
  static inline HotfixSlot<void(std::int32_t, std::int64_t)> Hotfix0_OnEventL;
  static inline HotfixSlot<void(std::int32_t, const std::optional<std::string>&)> Hotfix0_OnEventS;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_OnEventT;
  static inline HotfixSlot<void(std::int32_t, const engine::ObjectPtr&)> Hotfix0_OnEventO;
  static inline HotfixSlot<void(const std::optional<std::string>&, bool, const engine::TypeInfo*)> Hotfix0_SetBgRes;
  static inline HotfixSlot<void(const std::optional<std::string>&)> Hotfix0_SetLocalBgRes;
  static inline HotfixSlot<void(const std::string&, const std::optional<std::string>&)> Hotfix0_SetLabel;
  static inline HotfixSlot<std::shared_ptr<LoadingSubView>(const std::string&, std::int32_t)> Hotfix0_GetSubView;
  static inline HotfixSlot<void(const std::shared_ptr<LoadingSubView>&)> Hotfix0_ReleaseSubView;
  static inline HotfixSlot<std::shared_ptr<LoadingAlertView>()> Hotfix0_GetAlertView;
  static inline HotfixSlot<void(const std::optional<std::string>&, const std::optional<std::string>&,
                                const std::optional<std::string>&, LoadingAlertView::CloseCallback)>
      Hotfix0_ShowConfirmAlertView;
  static inline HotfixSlot<void(const std::optional<std::string>&, const std::optional<std::string>&,
                                const std::optional<std::string>&, const std::optional<std::string>&,
                                LoadingAlertView::CloseCallback)>
      Hotfix0_ShowCommonAlertView;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_InitUI;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_AdaptScreen;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_AddToParent;
  static inline HotfixSlot<void(LoadingView*, bool)> Hotfix0_SetVisible;
  static inline HotfixSlot<engine::Routine(LoadingView*)> Hotfix0_DoCreate;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_DoDispose;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_OnDisposed;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_OnEnter;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_OnExit;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_BindComponents;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_UpdateDefaultRes;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_UseDefaultBg;
  static inline HotfixSlot<void(LoadingView*)> Hotfix0_UpdateBanner;
  static inline HotfixSlot<void(LoadingView*, bool)> Hotfix0_ShowProgress;
  static inline HotfixSlot<void(LoadingView*, bool)> Hotfix0_ShowAnim;
  static inline HotfixSlot<void(LoadingView*, double, bool)> Hotfix0_SetProgress;
  static inline HotfixSlot<void(LoadingView*, const std::optional<std::string>&)> Hotfix0_SetDescMsg;
  static inline HotfixSlot<void(LoadingView*, const std::optional<std::string>&)> Hotfix0_SetTipsMsg;
  static inline HotfixSlot<void(LoadingView*, const std::optional<std::string>&, bool, const engine::TypeInfo*)>
      Hotfix0_UpdateBgRes;
  static inline HotfixSlot<void(LoadingView*, const std::optional<std::string>&)> Hotfix0_UpdateLocalBgRes;
  static inline HotfixSlot<void(LoadingView*, const std::optional<std::string>&)> Hotfix0_UpdateFont;
  static inline HotfixSlot<std::shared_ptr<LoadingSubView>(LoadingView*, const std::string&, std::int32_t)>
      Hotfix0_EnsureSubView;
  static inline HotfixSlot<std::shared_ptr<LoadingSubView>(LoadingView*, const std::string&)>
      Hotfix0_CreateSubViewClass;
  static inline HotfixSlot<void(LoadingView*, const std::shared_ptr<LoadingSubView>&)> Hotfix0_DisposeSubView;

 private:
  // The view, or null after logging "instance没有初始化！".
  static std::shared_ptr<LoadingView> Require();
  static engine::Routine CreateSteps();
  engine::Routine DoCreateSteps();
  void Changed(std::int32_t eventId) const;
  // Shows a picture the view made itself; the wrapper it made before is released.
  void SetOwnBackground(std::shared_ptr<ui::Vexa> wrapper);
  void ReleaseOwnBackground();
  void OnTestClick();

  std::vector<std::pair<std::string, std::shared_ptr<LoadingSubView>>> _subViews;
  std::shared_ptr<ui::Vexa> ownBg_;
  int testClicks_ = 0;
  // Set while Dispose runs DoDispose: a second Dispose and new sub-views are refused meanwhile.
  bool disposing_ = false;
  ui::EventCallback0 enterHandler_;
  ui::EventCallback0 exitHandler_;

  static inline std::shared_ptr<LoadingView> _instance;
};

}  // namespace QelGame
