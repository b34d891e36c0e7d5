// Device facts and diagnostic reports that need no host bridge: the hardware network
// address, a dump of the network interfaces, fixed device ratings, and text reports of the
// graphics formats the device supports. Static; an instance can be made but holds nothing.
// Main thread.
#pragma once

#include <string>

#include "engine/GraphicsFormats.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class DeviceUtil {
 public:
  DeviceUtil();

  // The address of the first interface described as "en0" (even when empty), else of the
  // first with an address; logged at information level.
  static std::string GetMacAddress();
  // Logs name, description, type and address of every interface (information level).
  static void Test();
  static double GetScreenScaleFactor();
  static float GetPhoneScore();
  static bool IsSupportedTextureFormat(engine::TextureFormat textureFormat);
  // One line "<usage>.<format>,<True|False>\n" per graphics format, in value order.
  static std::string GetSupportedGraphicsFormatInfo(engine::FormatUsage formatUsage);
  // One line "BlendingOnRT.<format>,<True|False>\n" per render-texture format.
  static std::string GetSupportedBlendingOnRenderTextureFormatInfo();
  // One line "SupportRT.<format>,<True|False>\n" per render-texture format.
  static std::string GetSupportedRenderTextureFormatInfo();
  // One line "SupportTex.<format>,<True|False>\n" per texture format.
  static std::string GetSupportedTextureFormatInfo();

  static inline HotfixSlot<void(DeviceUtil*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::string()> Hotfix0_GetMacAddress;
  static inline HotfixSlot<void()> Hotfix0_Test;
  static inline HotfixSlot<double()> Hotfix0_GetScreenScaleFactor;
  static inline HotfixSlot<float()> Hotfix0_GetPhoneScore;
  static inline HotfixSlot<bool(engine::TextureFormat)> Hotfix0_IsSupportedTextureFormat;
  static inline HotfixSlot<std::string(engine::FormatUsage)> Hotfix0_GetSupportedGraphicsFormatInfo;
  static inline HotfixSlot<std::string()> Hotfix0_GetSupportedBlendingOnRenderTextureFormatInfo;
  static inline HotfixSlot<std::string()> Hotfix0_GetSupportedRenderTextureFormatInfo;
  static inline HotfixSlot<std::string()> Hotfix0_GetSupportedTextureFormatInfo;

 private:
  void RunCtorHotfix();
};

}  // namespace QelGame
