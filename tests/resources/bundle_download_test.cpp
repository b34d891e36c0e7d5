// A bundle that is only on a loopback content host: listed in the resource list, downloaded
// through the real download stack under its MD5 name, recorded, then read and served.

#include "bundle_fixture.h"
#include "content_host_fixture.h"
#include "resources/ResourceLists.h"

namespace restest {
namespace {

class BundleDownloadTest : public WithContentHost<BundleTest> {};

TEST_F(BundleDownloadTest, ABundleOnlyOnTheHostIsDownloadedRecordedAndServed) {
  const auto bundle = Bundle(Description("remote"));
  auto layout = reslists::LayOutResources({{"d3/remote", bundle, 2}}, "cn");
  for (const auto& f : layout.files) WriteFile(cdn_ / f.path, std::string(f.bytes.begin(), f.bytes.end()));
  const auto lines = reslists::SplitLines(layout.listText);
  ResourceFileBook::instance()->LoadResourceMapFromStrings(&lines, 0);

  // No host yet: refused at once.
  auto refused = front->LoadAssetBundleAsync("d3/remote", nullptr, 2, std::nullopt);
  ASSERT_TRUE(Run([&] { return refused->isCompleted(); }));
  EXPECT_EQ(refused->error, std::optional<std::string>("cant_start_downloading"));
  front->DestroyLoader(refused);
  front->ForceCollectAssets();

  DownloadHelper::AddDownloadHost(server_->Url("/cdn/"));
  auto asset = front->LoadAssetAsync("d3/remote", "note", nullptr, 2, LoaderArgs{&engine::TextAsset::StaticType()});
  ASSERT_TRUE(Run([&] { return asset->isCompleted(); }));
  ASSERT_TRUE(asset->isSuccess()) << asset->m_bundleLoader->error.value_or("");
  EXPECT_TRUE(asset->hasDownloaded());
  EXPECT_EQ(engine::RefCast<engine::TextAsset>(asset->asset())->text(), "remote");
  std::string full;
  EXPECT_EQ(ResourceFileBook::instance()->GetAssetFullPath("d3/remote", full), EExistLocation::Update);
}

}  // namespace
}  // namespace restest
