/*
 * Drives DeviceUtil's static functions against engine state that each test sets first: a list of
 * network interfaces, or support flags for texture and graphics formats. Results are checked as
 * exact text, both the returned string and the log lines taken through TakeLogLines. The format
 * reports are cut into rows by Lines, so that a row's index can be compared with the enumeration
 * order. One test swaps function bodies through hotfix slots and must clear them again, and the
 * last one checks the text form of interface addresses without going through DeviceUtil.
 */
#include "misc_fixture.h"
#include "platform/DeviceUtil.h"

using namespace QelGame;
using T = engine::NetworkInterfaceType;
using S = engine::OperationalStatus;

namespace {

class DeviceUtilTest : public platformtest::MiscTest {};

TEST_F(DeviceUtilTest, MacAddressWalk) {
  struct Case {
    const char* what;
    std::vector<engine::NetworkInterface> list;
    const char* expected;
  };
  // The walk goes in list order and ends at the first address or at en0, whichever comes first. In
  // the second case en0 has no address, so the usable one behind it is not reported. In the third,
  // lo is passed over and b is taken although it is Down, so the operational status plays no part,
  // and c is not reached.
  const Case cases[] = {
      {"no interfaces", {}, ""},
      {"en0 without address stops the walk",
       {Interface("a", "en0", T::Ethernet, S::Up, {}), Interface("b", "b", T::Ethernet, S::Up, {1, 2, 3, 4, 5, 6})},
       ""},
      {"first with an address",
       {Interface("lo", "lo", T::Loopback, S::Up, {}), Interface("b", "b", T::Ethernet, S::Down, {0xab, 2, 3, 4, 5, 6}),
        Interface("c", "c", T::Ethernet, S::Up, {9, 9, 9, 9, 9, 9})},
       "AB0203040506"},
      {"en0 with an address",
       {Interface("x", "en0", T::Wireless80211, S::Up, {0xf0, 0x0d, 0, 0, 0, 1})},
       "F00D00000001"},
      {"none has an address", {Interface("a", "a", T::Loopback, S::Up, {}), Interface("b", "b", T::Tunnel, S::Up, {})}, ""},
  };
  for (const auto& c : cases) {
    engine::NetworkInterfaces::SetInterfaces(c.list);
    EXPECT_EQ(DeviceUtil::GetMacAddress(), c.expected) << c.what;
    // One call writes exactly one log line, even when the address is empty. Taking the lines here
    // also keeps them out of the next case's comparison.
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{std::string("physicalAddress = ") + c.expected}) << c.what;
  }
}

TEST_F(DeviceUtilTest, TestDumpsEveryInterface) {
  engine::NetworkInterfaces::SetInterfaces({Interface("wlan0", "Wireless", T::Wireless80211, S::Up, {1, 2, 3, 4, 5, 0xff}),
                                            Interface("lo", "Loop", T::Loopback, S::Up, {})});
  DeviceUtil::Test();
  // The rule of 48 dashes closes each interface's block, the last one included. An interface
  // without an address still gets its address line, with nothing after the equals sign.
  const std::string rule(48, '-');
  EXPECT_EQ(TakeLogLines(), (std::vector<std::string>{"Name = wlan0", "Des = Wireless", "Type = Wireless80211",
                                                      "Mac地址 = 0102030405FF", rule, "Name = lo", "Des = Loop",
                                                      "Type = Loopback", "Mac地址 = ", rule}));
}

TEST_F(DeviceUtilTest, FixedRatings) {
  EXPECT_EQ(DeviceUtil::GetPhoneScore(), 100.0f);
  EXPECT_EQ(DeviceUtil::GetScreenScaleFactor(), 1.0);
}

// Splits a report into its lines (each ends in "\n").
std::vector<std::string> Lines(const std::string& report) {
  // For "a\nb\n" the loop finds line feeds at 1 and 3, pushes "a" and "b", and leaves start at 4,
  // the report's size. Text after the last line feed would not be pushed and would fail the check
  // below. An empty report gives no lines and passes.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = report.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(report.substr(start, at - start));
  EXPECT_EQ(start, report.size()) << "report does not end in a line feed";
  return lines;
}

TEST_F(DeviceUtilTest, FormatReportsWalkEachEnumerationInOrder) {
  // One entry is switched off in each table, so a row that ignored its own flag or stood in the
  // wrong place would show up below.
  engine::SystemInfo::SetTextureFormatSupported(engine::TextureFormat::ARGB4444, false);
  engine::SystemInfo::SetRenderTextureFormatSupported(engine::RenderTextureFormat::Depth, false);
  engine::SystemInfo::SetBlendingOnRenderTextureSupported(engine::RenderTextureFormat::ARGB32, false);
  engine::SystemInfo::SetFormatSupported(engine::GraphicsFormat::R8_UNorm, engine::FormatUsage::Blend, false);

  const auto tex = Lines(DeviceUtil::GetSupportedTextureFormatInfo());
  ASSERT_EQ(tex.size(), engine::AllTextureFormats().size());
  EXPECT_EQ(tex[0], "SupportTex.Alpha8,True");
  EXPECT_EQ(tex[1], "SupportTex.ARGB4444,False");
  EXPECT_FALSE(DeviceUtil::IsSupportedTextureFormat(engine::TextureFormat::ARGB4444));
  EXPECT_TRUE(DeviceUtil::IsSupportedTextureFormat(engine::TextureFormat::RGBA32));

  const auto rt = Lines(DeviceUtil::GetSupportedRenderTextureFormatInfo());
  ASSERT_EQ(rt.size(), engine::AllRenderTextureFormats().size());
  EXPECT_EQ(rt[0], "SupportRT.ARGB32,True");
  EXPECT_EQ(rt[1], "SupportRT.Depth,False");

  const auto blend = Lines(DeviceUtil::GetSupportedBlendingOnRenderTextureFormatInfo());
  EXPECT_EQ(blend[0], "BlendingOnRT.ARGB32,False");
  EXPECT_EQ(blend.size(), rt.size());

  const auto gfx = Lines(DeviceUtil::GetSupportedGraphicsFormatInfo(engine::FormatUsage::Blend));
  ASSERT_EQ(gfx.size(), engine::AllGraphicsFormats().size());
  // None reads False although this test did not switch it off. Only the R8_UNorm row is False
  // because of the setup above.
  EXPECT_EQ(gfx[0], "Blend.None,False");
  EXPECT_EQ(gfx[1], "Blend.R8_UNorm,False");
  EXPECT_EQ(gfx[2], "Blend.R8G8_UNorm,True");
}

TEST_F(DeviceUtilTest, HotfixSlotsOfStaticsAndConstructor) {
  int ctorCalls = 0;
  // The slot's lambda refers to a local counter, so it has to be cleared before this test returns.
  DeviceUtil::c_Hotfix0_ctor.Set([&](DeviceUtil*) { ++ctorCalls; });
  DeviceUtil::Hotfix0_GetPhoneScore.Set([] { return 7.0f; });
  DeviceUtil made;
  EXPECT_EQ(ctorCalls, 1);
  EXPECT_EQ(DeviceUtil::GetPhoneScore(), 7.0f);
  DeviceUtil::c_Hotfix0_ctor.Clear();
  DeviceUtil::Hotfix0_GetPhoneScore.Clear();
  // With the slot cleared the built-in body answers again, which shows that Set did not replace it
  // for good.
  EXPECT_EQ(DeviceUtil::GetPhoneScore(), 100.0f);
}

}  // namespace

namespace {

TEST_F(DeviceUtilTest, MachineInterfacesAreListedWithTheirAddresses) {
  for (const auto& ni : engine::NetworkInterfaces::MachineInterfaces()) {
    EXPECT_FALSE(ni.name.empty());
    const std::string mac = ni.PhysicalAddressText();
    // Two hex digits are expected for each byte, so an interface without an address must give an
    // empty text, which also passes the digit check.
    EXPECT_EQ(mac.size(), ni.physicalAddress.size() * 2);
    EXPECT_EQ(mac.find_first_not_of("0123456789ABCDEF"), std::string::npos) << mac;
  }
}

}  // namespace
