// Helpers through which scripts reach the UI toolkit: the stage's focus, touches, key and touch
// listeners; the UI root's size, design size, sound and scale; layers; UI sounds and their
// mixer group; font refresh; safe disposal; translated strings. Each member is one small
// operation that would take several toolkit calls from Lua.
//
// The members that dispose, play sounds, route audio and load translations check their
// arguments (a log line or false, never an exception); the others hand their arguments to the
// toolkit and raise std::invalid_argument for a null object where one is required.
//
// No state of its own. Main thread only. Hotfix class: every member checks its slot first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/AudioClip.h"
#include "foundation/Hotfix.h"
#include "resources/BinaryAssetLoader.h"
#include "ui/DisplayObject.h"
#include "ui/EventDispatcher.h"
#include "ui/GComponent.h"

namespace QelGame {

class GavixUtil {
 public:
  // The name of the package PlayUISound looks in when it is given none.
  static constexpr const char* kDefaultSoundPackage = "UISound";

  // ---- stage
  static std::shared_ptr<ui::DisplayObject> stageFocus();
  static void set_stageFocus(const std::shared_ptr<ui::DisplayObject>& value);
  static std::int32_t touchCount();
  static void AddStageOnTouchBegin(const ui::EventCallback1& handler);
  static void RemoveStageOnTouchBegin(const ui::EventCallback1& handler);
  static void AddStageOnTouchBeginCapture(const ui::EventCallback1& handler);
  static void RemoveStageOnTouchBeginCapture(const ui::EventCallback1& handler);
  static void AddStageOnTouchEndCapture(const ui::EventCallback1& handler);
  static void RemoveStageOnTouchEndCapture(const ui::EventCallback1& handler);
  // The handler becomes the only key-down listener (null: none).
  static void SetStageOnKeyDown(const ui::EventCallback1& handler);
  static void AddStageOnKeyDown(const ui::EventCallback1& handler);
  static void ClearStageOnKeyDown();
  // The stage's size, each side truncated to an integer.
  static void GetStageWidthAndHeight(std::int32_t& width, std::int32_t& height);
  // The toolkit's stage reset, which keeps the UI root; the loading screen is disposed first.
  static void ClearStage();

  // ---- UI root
  // Design size width x height, matching the screen's width or height (whichever gives the
  // smaller scale); with ignoreOrientation the design size is kept when the screen turns.
  static void SetRootContentScaleFactor(std::int32_t width, std::int32_t height, bool ignoreOrientation);
  static void AddRootOnSizeChanged(const ui::EventCallback0& handler);
  static void RemoveRootOnSizeChanged(const ui::EventCallback0& handler);
  static float GetRootWidth();
  static float GetRootHeight();
  // The same two values as GetRootWidth and GetRootHeight.
  static void GetScreenSize(float& width, float& height);
  static void SetRootSoundVolume(float value);
  static void EnableSound();
  static void DisableSound();
  static float GetRootLossyScaleX();
  static float GetLossyScaleX(const std::shared_ptr<ui::DisplayObject>& displayObject);

  // ---- objects, layers, pools
  // A full-size component under the UI root that keeps the root's size, with that sort order;
  // its display container's engine object is named layerName unless that is empty. Taken
  // from the UI-object pool when it has one. The caller owns and disposes it.
  static std::shared_ptr<ui::GComponent> CreateLayerObject(std::int32_t sortingOrder, const std::string& layerName);
  // Re-assigns each text field's own format in the component's tree (child order, depth
  // first), so fonts are resolved by name again. Null does nothing.
  static void UpdateFontAll(const std::shared_ptr<ui::GComponent>& component);
  // Disposes the object (back to the UI-object pool when its kind is pooled). Null logs an
  // error; a failure of the disposal goes to the engine's error log.
  static void DisposeGObject(const std::shared_ptr<ui::GObject>& obj);
  static void SetEnableFObjectPool(bool enable);
  // Trims each of the five rich-text element pools to at most count objects.
  static void ClearHtmlObjectPool(std::int32_t count);

  // ---- sounds, keyboard, translations
  // Plays the sound item soundName of the package pkgName ("UISound" when null) once through
  // the stage; an empty name, a missing package or an item that is not a sound plays nothing.
  static void PlayUISound(const std::optional<std::string>& soundName, const std::optional<std::string>& pkgName);
  // Routes the UI sound source to the mixer's first group matching groupName (true), or to no
  // group when none matches (false); false for a null mixer or a stage without a source.
  static bool SetAudioMixerGroup(const engine::Ref<engine::AudioMixer>& mixer, const std::string& groupName);
  // Logs a warning and returns false: only a script's replacement installs a keyboard.
  static bool UseCustomKeyboard();
  // Makes the loader's text, read as XML, the toolkit's source of translated strings. False for
  // a null loader, an empty text, or a text that does not parse (reported; the strings in use
  // stay).
  static bool SetTranslation(const BinaryAssetLoaderPtr& loader);

  // ---- hotfix slots
  static inline HotfixSlot<std::shared_ptr<ui::DisplayObject>()> Hotfix0_get_stageFocus;
  static inline HotfixSlot<void(const std::shared_ptr<ui::DisplayObject>&)> Hotfix0_set_stageFocus;
  static inline HotfixSlot<std::int32_t()> Hotfix0_get_touchCount;
  static inline HotfixSlot<bool(const engine::Ref<engine::AudioMixer>&, const std::string&)> Hotfix0_SetAudioMixerGroup;
  static inline HotfixSlot<std::shared_ptr<ui::GComponent>(std::int32_t, const std::string&)> Hotfix0_CreateLayerObject;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_AddStageOnTouchBegin;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_RemoveStageOnTouchBegin;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_AddStageOnTouchBeginCapture;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_RemoveStageOnTouchBeginCapture;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_AddStageOnTouchEndCapture;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_RemoveStageOnTouchEndCapture;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_SetStageOnKeyDown;
  static inline HotfixSlot<void(const ui::EventCallback1&)> Hotfix0_AddStageOnKeyDown;
  static inline HotfixSlot<void()> Hotfix0_ClearStageOnKeyDown;
  static inline HotfixSlot<void(std::int32_t&, std::int32_t&)> Hotfix0_GetStageWidthAndHeight;
  static inline HotfixSlot<void(std::int32_t, std::int32_t, bool)> Hotfix0_SetRootContentScaleFactor;
  static inline HotfixSlot<void(const ui::EventCallback0&)> Hotfix0_AddRootOnSizeChanged;
  static inline HotfixSlot<void(const ui::EventCallback0&)> Hotfix0_RemoveRootOnSizeChanged;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_ClearHtmlObjectPool;
  static inline HotfixSlot<float()> Hotfix0_GetRootWidth;
  static inline HotfixSlot<float()> Hotfix0_GetRootHeight;
  static inline HotfixSlot<void(float&, float&)> Hotfix0_GetScreenSize;
  static inline HotfixSlot<void(float)> Hotfix0_SetRootSoundVolume;
  static inline HotfixSlot<void()> Hotfix0_EnableSound;
  static inline HotfixSlot<void()> Hotfix0_DisableSound;
  static inline HotfixSlot<void(const std::shared_ptr<ui::GComponent>&)> Hotfix0_UpdateFontAll;
  static inline HotfixSlot<float()> Hotfix0_GetRootLossyScaleX;
  static inline HotfixSlot<float(const std::shared_ptr<ui::DisplayObject>&)> Hotfix0_GetLossyScaleX;
  static inline HotfixSlot<void()> Hotfix0_ClearStage;
  static inline HotfixSlot<void(const std::optional<std::string>&, const std::optional<std::string>&)>
      Hotfix0_PlayUISound;
  static inline HotfixSlot<bool()> Hotfix0_UseCustomKeyboard;
  static inline HotfixSlot<void(bool)> Hotfix0_SetEnableFObjectPool;
  static inline HotfixSlot<void(const std::shared_ptr<ui::GObject>&)> Hotfix0_DisposeGObject;
  static inline HotfixSlot<bool(const BinaryAssetLoaderPtr&)> Hotfix0_SetTranslation;
};

}  // namespace QelGame
