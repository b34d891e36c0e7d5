// Device facts of the headless engine: the machine's network interfaces, the display layout,
// device identity, the system clipboard and the graphics capabilities. Every fact is
// settable from tests; the network interfaces come from the machine unless a test injects a
// list. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/GraphicsFormats.h"
#include "engine/Math.h"

namespace engine {

// ---- network interfaces

enum class NetworkInterfaceType : int {
  Unknown = 0,
  Ethernet,
  Wireless80211,
  Loopback,
  Tunnel,
  Ppp,
};

enum class OperationalStatus : int {
  Up = 0,
  Down,
  Testing,
  Unknown,
  Dormant,
  NotPresent,
  LowerLayerDown,
};

// "Ethernet", "Wireless80211", ...
std::string_view ToString(NetworkInterfaceType type);
std::string_view ToString(OperationalStatus status);

struct NetworkInterface {
  std::string name;
  std::string description;
  NetworkInterfaceType type = NetworkInterfaceType::Unknown;
  OperationalStatus operationalStatus = OperationalStatus::Unknown;
  std::vector<std::uint8_t> physicalAddress;  // empty when the interface has none

  // Upper-case hexadecimal digits of the address bytes without separators ("" when none).
  std::string PhysicalAddressText() const;
};

class NetworkInterfaces {
 public:
  using Provider = std::function<std::vector<NetworkInterface>()>;

  // The interfaces in the order the system lists them (or the injected list).
  static std::vector<NetworkInterface> GetAllNetworkInterfaces();
  // Replaces the machine's list; nullptr restores it.
  static void SetProvider(Provider provider);
  static void SetInterfaces(std::vector<NetworkInterface> list);
  // The machine's own list (Linux: interfaces with a link-layer address, kernel's order).
  static std::vector<NetworkInterface> MachineInterfaces();
};

// ---- displays

struct RefreshRate {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
  friend bool operator==(const RefreshRate&, const RefreshRate&) = default;
};

struct DisplayInfo {
  std::uint64_t handle = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  RefreshRate refreshRate;
  RectInt workArea;
  std::string name;
  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

class DisplayLayout {
 public:
  // The connected displays; by default one main display of 1920 x 1080 at 60 Hz.
  static std::vector<DisplayInfo> GetDisplayLayout();
  static void SetDisplayLayout(std::vector<DisplayInfo> displays);
  static DisplayInfo DefaultMainDisplay();
};

// ---- identity, clipboard, capabilities

// The graphics API behind the device (the engine's codes).
enum class GraphicsDeviceType : int {
  Direct3D11 = 2,
  Null = 4,
  OpenGLES2 = 8,
  OpenGLES3 = 11,
  Metal = 16,
  OpenGLCore = 17,
  Direct3D12 = 18,
  Vulkan = 21,
};
std::string_view ToString(GraphicsDeviceType type);

// What GPU texture copies the device can do (flags).
enum class CopyTextureSupport : int {
  None = 0,
  Basic = 1,
  Copy3D = 2,
  DifferentTypes = 4,
  TextureToRT = 8,
  RTToTexture = 16,
};

class SystemInfo {
 public:
  static std::string deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::string id);
  static std::string operatingSystem();
  static void SetOperatingSystem(std::string text);

  // Capabilities. Defaults: block-compressed desktop formats (DXT) cannot be sampled, every
  // other texture format can; every render-texture format can be rendered into, with
  // blending except the depth and shadow-map formats; graphics formats as their kind allows.
  static bool SupportsTextureFormat(TextureFormat format);
  static bool SupportsRenderTextureFormat(RenderTextureFormat format);
  static bool SupportsBlendingOnRenderTexture(RenderTextureFormat format);
  static bool IsFormatSupported(GraphicsFormat format, FormatUsage usage);
  static void SetTextureFormatSupported(TextureFormat format, bool supported);
  static void SetRenderTextureFormatSupported(RenderTextureFormat format, bool supported);
  static void SetBlendingOnRenderTextureSupported(RenderTextureFormat format, bool supported);
  static void SetFormatSupported(GraphicsFormat format, FormatUsage usage, bool supported);

  // The graphics API (default OpenGLES3) and its texture-copy support (default every kind).
  static GraphicsDeviceType graphicsDeviceType();
  static void SetGraphicsDeviceType(GraphicsDeviceType type);
  static CopyTextureSupport copyTextureSupport();
  static void SetCopyTextureSupport(CopyTextureSupport support);
  // Multisample counts of render targets: 1 always, by default also 2, 4 and 8.
  static bool SupportsRenderTextureSamples(int count);
  static int maxRenderTextureSamples();
  // The counts the device supports besides 1 (powers of two up to 32; others are ignored).
  static void SetRenderTextureSampleCounts(const std::vector<int>& counts);
  // The largest supported count not above `requested` (1 for anything below 2).
  static int GetRenderTextureSupportedMSAASampleCount(int requested);
};

// The system clipboard's text (the headless engine keeps it in memory).
class Clipboard {
 public:
  static std::string text();
  static void set_text(std::string value);
};

// Every fact of this header back to its default; the machine's interfaces again.
void ResetDeviceForTests();

}  // namespace engine
