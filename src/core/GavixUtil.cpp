/*
 * Gives scripts single-call access to the UI stage, the UI root, packages, pools and translations.
 * A call passes its hotfix slot first and only then reaches the toolkit. The stage and the root
 * are fetched anew in each call through two small accessors, so no pointer to either outlives the
 * call. Most members forward one request. The longer ones build a layer, walk a component tree,
 * resolve a sound or replace the translated strings, and they check each intermediate result
 * before using it.
 */
#include "core/GavixUtil.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/LoadingView.h"
#include "engine/Debug.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "ui/FObjectPool.h"
#include "ui/GObjects.h"
#include "ui/GRoot.h"
#include "ui/HtmlPageContext.h"
#include "ui/Stage.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "ui/XML.h"

namespace QelGame {
namespace {

// Truncation toward zero as a cast would do, defined for every float: NaN gives 0, values
// beyond the int32 range give its ends.
std::int32_t Truncate(float v) {
  // NaN compares false with both bounds below, so without this test it would reach the cast, which
  // is undefined for it.
  if (std::isnan(v)) return 0;
  // The constant has no exact float form and becomes 2147483648.0f. The next smaller float is
  // 2147483520, which the cast can hold, so this comparison stops just the values that do not fit.
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::shared_ptr<ui::Stage> TheStage() { return ui::Stage::inst(); }
std::shared_ptr<ui::GRoot> TheRoot() { return ui::GRoot::inst(); }

// A null object or one without a transform gives 0, so a caller that divides by the scale has to
// allow for zero.
float LossyScaleX(const std::shared_ptr<ui::DisplayObject>& obj) {
  auto t = obj ? obj->cachedTransform() : nullptr;
  return t ? t->lossyScale().x : 0.0f;
}

}  // namespace

// ---- stage

std::shared_ptr<ui::DisplayObject> GavixUtil::stageFocus() {
  QEL_HOTFIX(Hotfix0_get_stageFocus);
  return TheStage()->focus();
}

void GavixUtil::set_stageFocus(const std::shared_ptr<ui::DisplayObject>& value) {
  QEL_HOTFIX(Hotfix0_set_stageFocus, value);
  TheStage()->set_focus(value);
}

std::int32_t GavixUtil::touchCount() {
  QEL_HOTFIX(Hotfix0_get_touchCount);
  return TheStage()->touchCount();
}

void GavixUtil::AddStageOnTouchBegin(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_AddStageOnTouchBegin, handler);
  TheStage()->onTouchBegin()->Add(handler);
}

void GavixUtil::RemoveStageOnTouchBegin(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_RemoveStageOnTouchBegin, handler);
  TheStage()->onTouchBegin()->Remove(handler);
}

void GavixUtil::AddStageOnTouchBeginCapture(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_AddStageOnTouchBeginCapture, handler);
  TheStage()->onTouchBegin()->AddCapture(handler);
}

// Uses RemoveCapture to match the AddCapture of the adding member; the plain pair above goes
// through Add and Remove instead.
void GavixUtil::RemoveStageOnTouchBeginCapture(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_RemoveStageOnTouchBeginCapture, handler);
  TheStage()->onTouchBegin()->RemoveCapture(handler);
}

void GavixUtil::AddStageOnTouchEndCapture(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_AddStageOnTouchEndCapture, handler);
  TheStage()->onTouchEnd()->AddCapture(handler);
}

void GavixUtil::RemoveStageOnTouchEndCapture(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_RemoveStageOnTouchEndCapture, handler);
  TheStage()->onTouchEnd()->RemoveCapture(handler);
}

void GavixUtil::SetStageOnKeyDown(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_SetStageOnKeyDown, handler);
  TheStage()->onKeyDown()->Set(handler);
}

void GavixUtil::AddStageOnKeyDown(const ui::EventCallback1& handler) {
  QEL_HOTFIX(Hotfix0_AddStageOnKeyDown, handler);
  TheStage()->onKeyDown()->Add(handler);
}

void GavixUtil::ClearStageOnKeyDown() {
  QEL_HOTFIX(Hotfix0_ClearStageOnKeyDown);
  TheStage()->onKeyDown()->Clear();
}

void GavixUtil::GetStageWidthAndHeight(std::int32_t& width, std::int32_t& height) {
  QEL_HOTFIX(Hotfix0_GetStageWidthAndHeight, width, height);
  auto stage = TheStage();
  // The fraction is dropped, not rounded: a stage 1333.6 wide reports 1333.
  width = Truncate(stage->width());
  height = Truncate(stage->height());
}

void GavixUtil::ClearStage() {
  QEL_HOTFIX(Hotfix0_ClearStage);
  // The reset pools the loading screen's layer: the screen goes first, or its later disposal
  // would dispose whatever layer the scripts are handed next from the pool.
  if (LoadingView::instance()) LoadingView::Dispose();
  TheStage()->Reset();
}

// ---- UI root

void GavixUtil::SetRootContentScaleFactor(std::int32_t width, std::int32_t height, bool ignoreOrientation) {
  QEL_HOTFIX(Hotfix0_SetRootContentScaleFactor, width, height, ignoreOrientation);
  auto root = TheRoot();
  // The orientation flag goes in before the factor, so it is already in place when the new design
  // size is handed over.
  root->SetContentScaleIgnoreOrientation(ignoreOrientation);
  root->SetContentScaleFactor(width, height, ui::ScreenMatchMode::MatchWidthOrHeight);
}

void GavixUtil::AddRootOnSizeChanged(const ui::EventCallback0& handler) {
  QEL_HOTFIX(Hotfix0_AddRootOnSizeChanged, handler);
  TheRoot()->onSizeChanged()->Add(handler);
}

void GavixUtil::RemoveRootOnSizeChanged(const ui::EventCallback0& handler) {
  QEL_HOTFIX(Hotfix0_RemoveRootOnSizeChanged, handler);
  TheRoot()->onSizeChanged()->Remove(handler);
}

float GavixUtil::GetRootWidth() {
  QEL_HOTFIX(Hotfix0_GetRootWidth);
  return TheRoot()->width();
}

float GavixUtil::GetRootHeight() {
  QEL_HOTFIX(Hotfix0_GetRootHeight);
  return TheRoot()->height();
}

void GavixUtil::GetScreenSize(float& width, float& height) {
  QEL_HOTFIX(Hotfix0_GetScreenSize, width, height);
  auto root = TheRoot();
  width = root->width();
  height = root->height();
}

void GavixUtil::SetRootSoundVolume(float value) {
  QEL_HOTFIX(Hotfix0_SetRootSoundVolume, value);
  TheRoot()->set_soundVolume(value);
}

void GavixUtil::EnableSound() {
  QEL_HOTFIX(Hotfix0_EnableSound);
  TheRoot()->EnableSound();
}

void GavixUtil::DisableSound() {
  QEL_HOTFIX(Hotfix0_DisableSound);
  TheRoot()->DisableSound();
}

float GavixUtil::GetRootLossyScaleX() {
  QEL_HOTFIX(Hotfix0_GetRootLossyScaleX);
  // A root without a display object yields 0 here, while GetLossyScaleX throws when it is handed a
  // null object.
  return LossyScaleX(TheRoot()->displayObject());
}

float GavixUtil::GetLossyScaleX(const std::shared_ptr<ui::DisplayObject>& displayObject) {
  QEL_HOTFIX(Hotfix0_GetLossyScaleX, displayObject);
  if (!displayObject) throw std::invalid_argument("GavixUtil.GetLossyScaleX: the display object is null");
  return LossyScaleX(displayObject);
}

// ---- objects, layers, pools

std::shared_ptr<ui::GComponent> GavixUtil::CreateLayerObject(std::int32_t sortingOrder, const std::string& layerName) {
  QEL_HOTFIX(Hotfix0_CreateLayerObject, sortingOrder, layerName);
  auto layer = ui::UIObjectFactory::EnsureGObject<ui::GComponent>();
  // Set before the layer joins the root, so AddChild already sees the final sorting order.
  layer->set_sortingOrder(sortingOrder);
  auto root = TheRoot();
  // The relation added next carries later changes of the root's size to the layer; the starting
  // size has to be given explicitly.
  layer->SetSize(root->width(), root->height());
  layer->AddRelation(root, ui::RelationType::Size);
  root->AddChild(layer);
  // Naming is optional: if the container or its engine object is absent, the layer is still
  // returned, just unnamed.
  if (!layerName.empty())
    if (auto container = layer->displayObject())
      if (auto go = container->gameObject()) go->set_name(layerName);
  return layer;
}

void GavixUtil::UpdateFontAll(const std::shared_ptr<ui::GComponent>& component) {
  QEL_HOTFIX(Hotfix0_UpdateFontAll, component);
  if (!component) return;
  // Depth first in child order, without recursion: code can nest components deeply. Each
  // component's children are copied before any is touched.
  std::vector<std::shared_ptr<ui::GObject>> pending;
  // Children go in reversed because the vector is used as a stack. With children A and B, where A
  // holds A1, the stack becomes B, A; A is popped and pushes A1, so the visits run A, A1, B.
  auto pushChildren = [&pending](const ui::GComponent& com) {
    const auto& children = com.GetChildren();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  };
  // Only the children are queued; the component passed in is the starting point and is not itself
  // tested for being a text field.
  pushChildren(*component);
  while (!pending.empty()) {
    auto child = std::move(pending.back());
    pending.pop_back();
    // The stack's shared pointers keep a queued object in memory but do not stop it from being
    // disposed before its turn, so the state is checked when it is popped.
    if (!child || child->isDisposed()) continue;
    // A component contributes its children only; the text field branch is for objects that are not
    // components.
    if (auto com = child->asCom()) {
      pushChildren(*com);
    } else if (auto text = child->asTextField()) {
      text->set_textFormat(text->textFormat());
    }
  }
}

void GavixUtil::DisposeGObject(const std::shared_ptr<ui::GObject>& obj) {
  QEL_HOTFIX(Hotfix0_DisposeGObject, obj);
  if (!obj) {
    Logger::LogError("DisposeGObject() null参数，请检查代码");
    return;
  }
  // A std::exception from the disposal ends here as a log line, so a caller disposing several
  // objects in a row can carry on with the next.
  try {
    obj->Dispose();
  } catch (const std::exception& e) {
    engine::Debug::LogError(Format("GavixUtil.DisposeGObject()都报错？！\n{0}", e.what()));
  }
}

void GavixUtil::SetEnableFObjectPool(bool enable) {
  QEL_HOTFIX(Hotfix0_SetEnableFObjectPool, enable);
  ui::FObjectPool::set_s_enable(enable);
}

void GavixUtil::ClearHtmlObjectPool(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_ClearHtmlObjectPool, count);
  ui::HtmlPageContext::inst().Trim(count);
}

// ---- sounds, keyboard, translations

void GavixUtil::PlayUISound(const std::optional<std::string>& soundName, const std::optional<std::string>& pkgName) {
  QEL_HOTFIX(Hotfix0_PlayUISound, soundName, pkgName);
  if (!soundName || soundName->empty()) return;
  // Only a null package name selects the default. An empty string counts as given and is looked up
  // as it stands.
  auto pkg = ui::UIPackage::GetByName(pkgName ? *pkgName : std::string(kDefaultSoundPackage));
  if (!pkg) return;
  auto item = pkg->GetItemByName(*soundName);
  // The type is checked before the audio clip is requested, so an image that shares the name is
  // ignored.
  if (!item || item->type != ui::PackageItemType::Sound) return;
  auto clip = pkg->GetItemAudioClip(item);
  // The toolkit's clip is a wrapper that can exist without an engine clip, hence both tests.
  if (clip && clip->nativeClip()) TheStage()->PlayOneShotSound(clip->nativeClip());
}

bool GavixUtil::SetAudioMixerGroup(const engine::Ref<engine::AudioMixer>& mixer, const std::string& groupName) {
  QEL_HOTFIX(Hotfix0_SetAudioMixerGroup, mixer, groupName);
  if (!mixer) return false;
  auto source = TheStage()->audioSource();
  if (!source) return false;
  auto groups = mixer->FindMatchingGroups(groupName);
  if (groups.empty()) {
    // Clears any group set by an earlier call. This false result therefore changes the routing,
    // while the two false returns above leave it untouched.
    source->set_outputAudioMixerGroup(nullptr);
    return false;
  }
  // When several groups match, the first in the order the mixer returns them is taken.
  source->set_outputAudioMixerGroup(groups.front());
  return true;
}

bool GavixUtil::UseCustomKeyboard() {
  QEL_HOTFIX(Hotfix0_UseCustomKeyboard);
  Logger::LogWarning("无法设置自定义键盘！");
  return false;
}

bool GavixUtil::SetTranslation(const BinaryAssetLoaderPtr& loader) {
  QEL_HOTFIX(Hotfix0_SetTranslation, loader);
  if (!loader) return false;
  // Decoding sits inside the guard together with parsing, so an exception from either is logged
  // and turned into false. A missing or empty text returns false without a log line.
  try {
    const std::optional<std::string> text = loader->decodeAsUtf8String();
    if (!text || text->empty()) return false;
    // Parsed whole before anything changes: a bad document leaves the strings in use.
    const auto xml = ui::XML::Parse(*text);
    ui::TranslationHelper::LoadFromXML(*xml);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

}  // namespace QelGame
