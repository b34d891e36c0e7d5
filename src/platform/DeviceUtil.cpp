/*
 * Answers device questions by asking the engine's network and graphics queries, or with fixed
 * ratings. Each static operation passes its hotfix slot first, before any query or log line. The
 * four format reports share one pattern: walk a complete format list, ask SystemInfo about each
 * entry and append one line, so unsupported formats are listed too, with False.
 */
#include "platform/DeviceUtil.h"

#include <vector>

#include "engine/Device.h"
#include "foundation/Logger.h"

namespace QelGame {
namespace {

const char* BoolText(bool b) { return b ? "True" : "False"; }

}  // namespace

// The slot call sits in a function of its own, which the constructor runs as its last step.
DeviceUtil::DeviceUtil() { RunCtorHotfix(); }

// The constructor slot is read after the whole body and called with the new instance.
void DeviceUtil::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

std::string DeviceUtil::GetMacAddress() {
  QEL_HOTFIX(Hotfix0_GetMacAddress);
  std::string address;
  for (const engine::NetworkInterface& ni : engine::NetworkInterfaces::GetAllNetworkInterfaces()) {
    address = ni.PhysicalAddressText();
    // The test reads the description, not the name. An en0 without an address still ends the
    // search: with "lo" (empty), "en0" (empty) and "wlan0" (with an address), the result is empty.
    // If the loop runs out, the result is empty as well, because every interface passed over had
    // no address.
    if (ni.description == "en0" || !address.empty()) break;
  }
  Logger::LogFormat("physicalAddress = {0}", address);
  return address;
}

void DeviceUtil::Test() {
  QEL_HOTFIX(Hotfix0_Test);
  for (const engine::NetworkInterface& ni : engine::NetworkInterfaces::GetAllNetworkInterfaces()) {
    Logger::LogFormat("Name = {0}", ni.name);
    Logger::LogFormat("Des = {0}", ni.description);
    Logger::LogFormat("Type = {0}", std::string(engine::ToString(ni.type)));
    Logger::LogFormat("Mac地址 = {0}", ni.PhysicalAddressText());
    // A rule of 48 dashes closes each interface's block, so that blocks stay apart in the log.
    Logger::Log(std::string(48, '-'));
  }
}

double DeviceUtil::GetScreenScaleFactor() {
  QEL_HOTFIX(Hotfix0_GetScreenScaleFactor);
  return 1;
}

float DeviceUtil::GetPhoneScore() {
  QEL_HOTFIX(Hotfix0_GetPhoneScore);
  return 100;
}

bool DeviceUtil::IsSupportedTextureFormat(engine::TextureFormat textureFormat) {
  QEL_HOTFIX(Hotfix0_IsSupportedTextureFormat, textureFormat);
  return engine::SystemInfo::SupportsTextureFormat(textureFormat);
}

std::string DeviceUtil::GetSupportedGraphicsFormatInfo(engine::FormatUsage formatUsage) {
  QEL_HOTFIX(Hotfix0_GetSupportedGraphicsFormatInfo, formatUsage);
  std::string report;
  // The usage is the same for the whole report, so its text is made once before the loop.
  const std::string usage(engine::ToString(formatUsage));
  for (engine::GraphicsFormat f : engine::AllGraphicsFormats()) {
    report += usage + "." + std::string(engine::ToString(f)) + "," +
              BoolText(engine::SystemInfo::IsFormatSupported(f, formatUsage)) + "\n";
  }
  return report;
}

std::string DeviceUtil::GetSupportedBlendingOnRenderTextureFormatInfo() {
  QEL_HOTFIX(Hotfix0_GetSupportedBlendingOnRenderTextureFormatInfo);
  std::string report;
  // This walks the same list as GetSupportedRenderTextureFormatInfo, so line n of both reports is
  // about the same format; the prefix tells them apart.
  for (engine::RenderTextureFormat f : engine::AllRenderTextureFormats()) {
    report += "BlendingOnRT." + std::string(engine::ToString(f)) + "," +
              BoolText(engine::SystemInfo::SupportsBlendingOnRenderTexture(f)) + "\n";
  }
  return report;
}

std::string DeviceUtil::GetSupportedRenderTextureFormatInfo() {
  QEL_HOTFIX(Hotfix0_GetSupportedRenderTextureFormatInfo);
  std::string report;
  for (engine::RenderTextureFormat f : engine::AllRenderTextureFormats()) {
    report += "SupportRT." + std::string(engine::ToString(f)) + "," +
              BoolText(engine::SystemInfo::SupportsRenderTextureFormat(f)) + "\n";
  }
  return report;
}

// Asks SystemInfo directly and not through IsSupportedTextureFormat, so a handler in that
// operation's slot does not change this report.
std::string DeviceUtil::GetSupportedTextureFormatInfo() {
  QEL_HOTFIX(Hotfix0_GetSupportedTextureFormatInfo);
  std::string report;
  for (engine::TextureFormat f : engine::AllTextureFormats()) {
    report += "SupportTex." + std::string(engine::ToString(f)) + "," +
              BoolText(engine::SystemInfo::SupportsTextureFormat(f)) + "\n";
  }
  return report;
}

}  // namespace QelGame
