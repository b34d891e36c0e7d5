/*
 * Keeps the device facts in one process-wide state object behind a single mutex. Getters copy a
 * value out under the lock and setters replace it, so callers never hold a reference into the
 * state. Format queries look for an explicit override first and work out a default when there is
 * none. The network list differs: its provider is copied out under the lock but called after
 * release, and without a provider the machine is asked through getifaddrs and /sys/class/net. The
 * mutex is not recursive, so a function that holds it must not call another one that locks.
 */
#include "engine/Device.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace engine {
namespace {

// The member initialisers are the defaults that ResetDeviceForTests brings back, so a new field
// needs its default here.
struct DeviceState {
  NetworkInterfaces::Provider provider;
  std::vector<DisplayInfo> displays{DisplayLayout::DefaultMainDisplay()};
  std::string deviceId = "qel-headless-device";
  std::string operatingSystem = "Linux (headless)";
  std::string clipboard;
  // The four support maps hold just what a setter has stored. A missing key means "use the
  // computed default", which is not the same as a stored false.
  std::map<TextureFormat, bool> textureSupport;
  std::map<RenderTextureFormat, bool> renderSupport;
  std::map<RenderTextureFormat, bool> blendSupport;
  std::map<std::pair<GraphicsFormat, FormatUsage>, bool> graphicsSupport;
  GraphicsDeviceType deviceType = GraphicsDeviceType::OpenGLES3;
  // 31 = 1 + 2 + 4 + 8 + 16, every flag of CopyTextureSupport.
  CopyTextureSupport copySupport = CopyTextureSupport(31);
  // The literals are bits, not counts: 1 | 2 | 4 | 8 = 15 sets bits 0 to 3, which stand for 1, 2,
  // 4 and 8 samples. 16 samples would be bit 4.
  unsigned sampleCounts = 1u | 2u | 4u | 8u;  // bit n: 2^n samples
};

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

// Hands out an unguarded reference; the caller must hold Mutex() for as long as it uses it.
DeviceState& State() {
  static DeviceState s;
  return s;
}

// The optional keeps "not set" apart from "set to false": callers test it for presence and then
// return *o, so a stored false still wins over a default of true.
template <class Map, class Key>
std::optional<bool> Override(const Map& map, const Key& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool IsDepth(GraphicsFormat f) {
  return f == GraphicsFormat::D16_UNorm || f == GraphicsFormat::D24_UNorm_S8_UInt || f == GraphicsFormat::D32_SFloat;
}

// Depends on the enum's order: every value from RGBA_DXT1_UNorm upwards counts as compressed, so
// an uncompressed format must be declared before it.
bool IsCompressed(GraphicsFormat f) { return f >= GraphicsFormat::RGBA_DXT1_UNorm; }

bool DefaultGraphicsSupport(GraphicsFormat f, FormatUsage u) {
  if (f == GraphicsFormat::None) return false;
  // Must come before the compressed test, which would otherwise report the DXT formats as usable
  // for Sample and Linear.
  if (f == GraphicsFormat::RGBA_DXT1_UNorm || f == GraphicsFormat::RGBA_DXT5_UNorm) return false;
  if (IsCompressed(f)) return u == FormatUsage::Sample || u == FormatUsage::Linear;
  if (IsDepth(f)) return u == FormatUsage::Render || u == FormatUsage::Sample;
  return u != FormatUsage::LoadStore;
}

// A missing or unreadable file yields "", which LinuxType and LinuxStatus turn into Unknown.
std::string ReadFirstLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// The order of the tests decides. Wireless is looked for before the type file is read, because
// Wi-Fi interfaces commonly report type 1 as well. A point-to-point interface returns Ppp whatever
// its type file holds, so type 65534 gives Tunnel just when that flag is clear.
NetworkInterfaceType LinuxType(const std::string& name, unsigned flags) {
  const std::filesystem::path dir = std::filesystem::path("/sys/class/net") / name;
  // Passing an error_code makes exists() return false on a file-system error instead of throwing.
  std::error_code ec;
  if (flags & IFF_LOOPBACK) return NetworkInterfaceType::Loopback;
  if (std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec))
    return NetworkInterfaceType::Wireless80211;
  if (flags & IFF_POINTOPOINT) return NetworkInterfaceType::Ppp;
  const std::string type = ReadFirstLine(dir / "type");
  if (type == "1") return NetworkInterfaceType::Ethernet;
  if (type == "768" || type == "776" || type == "65534") return NetworkInterfaceType::Tunnel;
  return NetworkInterfaceType::Unknown;
}

OperationalStatus LinuxStatus(const std::string& name) {
  const std::string state = ReadFirstLine(std::filesystem::path("/sys/class/net") / name / "operstate");
  if (state == "up") return OperationalStatus::Up;
  if (state == "down") return OperationalStatus::Down;
  if (state == "testing") return OperationalStatus::Testing;
  if (state == "dormant") return OperationalStatus::Dormant;
  if (state == "notpresent") return OperationalStatus::NotPresent;
  if (state == "lowerlayerdown") return OperationalStatus::LowerLayerDown;
  return OperationalStatus::Unknown;
}

}  // namespace

std::string_view ToString(NetworkInterfaceType type) {
  switch (type) {
    case NetworkInterfaceType::Unknown: return "Unknown";
    case NetworkInterfaceType::Ethernet: return "Ethernet";
    case NetworkInterfaceType::Wireless80211: return "Wireless80211";
    case NetworkInterfaceType::Loopback: return "Loopback";
    case NetworkInterfaceType::Tunnel: return "Tunnel";
    case NetworkInterfaceType::Ppp: return "Ppp";
  }
  // Reached for a number cast to the enum that matches no enumerator.
  return "Unknown";
}

std::string_view ToString(OperationalStatus status) {
  switch (status) {
    case OperationalStatus::Up: return "Up";
    case OperationalStatus::Down: return "Down";
    case OperationalStatus::Testing: return "Testing";
    case OperationalStatus::Unknown: return "Unknown";
    case OperationalStatus::Dormant: return "Dormant";
    case OperationalStatus::NotPresent: return "NotPresent";
    case OperationalStatus::LowerLayerDown: return "LowerLayerDown";
  }
  return "Unknown";
}

// Writes the high half of each byte first and always two digits, so the bytes 0x00 0x1B 0xC4
// become "001BC4".
std::string NetworkInterface::PhysicalAddressText() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(physicalAddress.size() * 2);
  for (std::uint8_t b : physicalAddress) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

std::vector<NetworkInterface> NetworkInterfaces::GetAllNetworkInterfaces() {
  Provider provider;
  {
    // The lock ends with this block. The provider then runs unlocked and may itself call functions
    // of this file, such as SetProvider, without deadlock.
    std::lock_guard lock(Mutex());
    provider = State().provider;
  }
  return provider ? provider() : MachineInterfaces();
}

void NetworkInterfaces::SetProvider(Provider provider) {
  std::lock_guard lock(Mutex());
  State().provider = std::move(provider);
}

void NetworkInterfaces::SetInterfaces(std::vector<NetworkInterface> list) {
  // The lambda owns the list and returns a copy on each call. An empty list is still a provider,
  // so it yields no interfaces rather than the machine's.
  SetProvider([list = std::move(list)] { return list; });
}

std::vector<NetworkInterface> NetworkInterfaces::MachineInterfaces() {
  std::vector<NetworkInterface> result;
  ifaddrs* head = nullptr;
  // A failed query gives an empty list, which the caller cannot tell from a machine without
  // interfaces.
  if (getifaddrs(&head) != 0) return result;
  for (ifaddrs* it = head; it; it = it->ifa_next) {
    // getifaddrs lists an interface once per address, and ifa_addr may be null. Keeping the
    // AF_PACKET entries drops the IPv4 and IPv6 ones, which would repeat the same interface.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    NetworkInterface ni;
    ni.name = it->ifa_name;
    ni.description = it->ifa_name;
    ni.type = LinuxType(ni.name, it->ifa_flags);
    ni.operationalStatus = LinuxStatus(ni.name);
    // Caps the reported length at the size of the sll_addr array, so the loop and the copy below
    // stay inside it.
    const std::size_t len = std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr);
    // An address of zeros only, as the loopback interface has, counts as no address. With len 0
    // the flag stays true and the address stays empty too.
    bool allZero = true;
    for (std::size_t i = 0; i < len; ++i) allZero = allZero && ll->sll_addr[i] == 0;
    if (!allZero) ni.physicalAddress.assign(ll->sll_addr, ll->sll_addr + len);
    result.push_back(std::move(ni));
  }
  freeifaddrs(head);
  return result;
}

std::vector<DisplayInfo> DisplayLayout::GetDisplayLayout() {
  std::lock_guard lock(Mutex());
  return State().displays;
}

void DisplayLayout::SetDisplayLayout(std::vector<DisplayInfo> displays) {
  std::lock_guard lock(Mutex());
  State().displays = std::move(displays);
}

DisplayInfo DisplayLayout::DefaultMainDisplay() {
  // The work area ends at 1040, 40 less than the display height of 1080, so the two must not be
  // used for one another.
  return DisplayInfo{1, 1920, 1080, RefreshRate{60, 1}, RectInt{0, 0, 1920, 1040}, "Headless Display"};
}

std::string SystemInfo::deviceUniqueIdentifier() {
  std::lock_guard lock(Mutex());
  return State().deviceId;
}

void SystemInfo::SetDeviceUniqueIdentifier(std::string id) {
  std::lock_guard lock(Mutex());
  State().deviceId = std::move(id);
}

std::string SystemInfo::operatingSystem() {
  std::lock_guard lock(Mutex());
  return State().operatingSystem;
}

void SystemInfo::SetOperatingSystem(std::string text) {
  std::lock_guard lock(Mutex());
  State().operatingSystem = std::move(text);
}

// The override is asked first, so a test can switch DXT on. Without one, a value that ToString has
// no name for is unsupported.
bool SystemInfo::SupportsTextureFormat(TextureFormat format) {
  std::lock_guard lock(Mutex());
  if (auto o = Override(State().textureSupport, format)) return *o;
  return format != TextureFormat::DXT1 && format != TextureFormat::DXT5 && !ToString(format).empty();
}

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format) {
  std::lock_guard lock(Mutex());
  if (auto o = Override(State().renderSupport, format)) return *o;
  return !ToString(format).empty();
}

// Reads blendSupport alone: switching a format off with SetRenderTextureFormatSupported does not
// change the answer here.
bool SystemInfo::SupportsBlendingOnRenderTexture(RenderTextureFormat format) {
  std::lock_guard lock(Mutex());
  if (auto o = Override(State().blendSupport, format)) return *o;
  return format != RenderTextureFormat::Depth && format != RenderTextureFormat::Shadowmap &&
         !ToString(format).empty();
}

// The override key is the pair of format and usage, so setting a format for Sample leaves its
// Render answer at the default.
bool SystemInfo::IsFormatSupported(GraphicsFormat format, FormatUsage usage) {
  std::lock_guard lock(Mutex());
  if (auto o = Override(State().graphicsSupport, std::pair{format, usage})) return *o;
  return DefaultGraphicsSupport(format, usage);
}

// Stores an override even when it equals the default. Single entries cannot be taken back;
// ResetDeviceForTests clears them all.
void SystemInfo::SetTextureFormatSupported(TextureFormat format, bool supported) {
  std::lock_guard lock(Mutex());
  State().textureSupport[format] = supported;
}

void SystemInfo::SetRenderTextureFormatSupported(RenderTextureFormat format, bool supported) {
  std::lock_guard lock(Mutex());
  State().renderSupport[format] = supported;
}

void SystemInfo::SetBlendingOnRenderTextureSupported(RenderTextureFormat format, bool supported) {
  std::lock_guard lock(Mutex());
  State().blendSupport[format] = supported;
}

void SystemInfo::SetFormatSupported(GraphicsFormat format, FormatUsage usage, bool supported) {
  std::lock_guard lock(Mutex());
  State().graphicsSupport[{format, usage}] = supported;
}

std::string_view ToString(GraphicsDeviceType type) {
  switch (type) {
    case GraphicsDeviceType::Direct3D11: return "Direct3D11";
    case GraphicsDeviceType::Null: return "Null";
    case GraphicsDeviceType::OpenGLES2: return "OpenGLES2";
    case GraphicsDeviceType::OpenGLES3: return "OpenGLES3";
    case GraphicsDeviceType::Metal: return "Metal";
    case GraphicsDeviceType::OpenGLCore: return "OpenGLCore";
    case GraphicsDeviceType::Direct3D12: return "Direct3D12";
    case GraphicsDeviceType::Vulkan: return "Vulkan";
  }
  // An unlisted value gives "" here, not "Unknown" as the network enums do.
  return "";
}

GraphicsDeviceType SystemInfo::graphicsDeviceType() {
  std::lock_guard lock(Mutex());
  return State().deviceType;
}

void SystemInfo::SetGraphicsDeviceType(GraphicsDeviceType type) {
  std::lock_guard lock(Mutex());
  State().deviceType = type;
}

CopyTextureSupport SystemInfo::copyTextureSupport() {
  std::lock_guard lock(Mutex());
  return State().copySupport;
}

void SystemInfo::SetCopyTextureSupport(CopyTextureSupport support) {
  std::lock_guard lock(Mutex());
  State().copySupport = support;
}

namespace {
// The bit of a sample count, -1 for a count that is not a power of two in 1..32.
int SampleBit(int count) {
  // 8 matches at bit 3; 6, 0 and negative counts match nothing and end at -1.
  for (int bit = 0; bit <= 5; ++bit)
    if (count == (1 << bit)) return bit;
  return -1;
}
}  // namespace

bool SystemInfo::SupportsRenderTextureSamples(int count) {
  const int bit = SampleBit(count);
  std::lock_guard lock(Mutex());
  // The sign test must come first, as shifting by -1 is undefined. With the default mask 15, a
  // count of 8 gives 15 >> 3 & 1 = 1 and a count of 16 gives 15 >> 4 & 1 = 0.
  return bit >= 0 && (State().sampleCounts >> bit & 1u) != 0;
}

int SystemInfo::maxRenderTextureSamples() {
  std::lock_guard lock(Mutex());
  int max = 1;
  // Goes upwards, so the highest set bit wins; the default mask 15 gives 8.
  for (int bit = 0; bit <= 5; ++bit)
    if (State().sampleCounts >> bit & 1u) max = 1 << bit;
  return max;
}

void SystemInfo::SetRenderTextureSampleCounts(const std::vector<int>& counts) {
  // Starts with bit 0 set, so 1 sample stays supported even for an empty list. The result replaces
  // the old mask: {2, 3, 8} gives 1 + 2 + 8 = 11, with 3 ignored.
  unsigned mask = 1u;
  for (int c : counts)
    if (const int bit = SampleBit(c); bit >= 0) mask |= 1u << bit;
  std::lock_guard lock(Mutex());
  State().sampleCounts = mask;
}

int SystemInfo::GetRenderTextureSupportedMSAASampleCount(int requested) {
  std::lock_guard lock(Mutex());
  int best = 1;
  // For 6 the loop tests 1, 2 and 4 and returns 4. For 16 under the default mask it returns 8. For
  // 0 or less it does not run and best stays 1.
  for (int bit = 0; bit <= 5 && (1 << bit) <= requested; ++bit)
    if (State().sampleCounts >> bit & 1u) best = 1 << bit;
  return best;
}

std::string Clipboard::text() {
  std::lock_guard lock(Mutex());
  return State().clipboard;
}

void Clipboard::set_text(std::string value) {
  std::lock_guard lock(Mutex());
  State().clipboard = std::move(value);
}

void ResetDeviceForTests() {
  std::lock_guard lock(Mutex());
  State() = DeviceState{};
}

}  // namespace engine
