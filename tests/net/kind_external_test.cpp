// The external download kind: a URL into memory, handed over once as "resultObj".
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/BundleFormat.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "kind_fixture.h"
#include "net/DownloadTaskWebRequest.h"

namespace kindtest {
namespace {

using QelGame::DownloadTaskWebRequest;
using Kind = DownloadTaskWebRequest::RequestKind;

class ExternalKindTest : public KindTest {
 protected:
  std::shared_ptr<DownloadTaskWebRequest> Make(const std::string& path, Reports& reports) {
    auto task = std::make_shared<DownloadTaskWebRequest>();
    auto p = Params(path, "", "", reports);
    p->url = server->Url(path);
    p->key = p->url;
    task->Init(p, false);
    return task;
  }
};

TEST_F(ExternalKindTest, SuccessHandsTheBodyOverOnce) {
  for (const std::string path : {"/bytes/3000", "/gzip/3000"}) {
    SCOPED_TRACE(path);
    Reports reports;
    auto task = Make(path, reports);
    ASSERT_TRUE(RunToEnd(Launch(task)));
    ASSERT_EQ(reports.count(), 1);
    const auto& r = reports.last();
    EXPECT_EQ(KeysOf(r), (std::vector<std::string>{"status", "error", "errorType", "resultObj"}));
    EXPECT_EQ(r.GetInt32("status"), 200);
    EXPECT_EQ(r.GetString("error"), "");
    ASSERT_TRUE(r.GetBytes("resultObj"));
    const std::string body = nettest::Pattern(3000);
    EXPECT_EQ(std::string(r.GetBytes("resultObj")->begin(), r.GetBytes("resultObj")->end()), body);
    // The task keeps nothing after the report.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(task->resultObj));
    EXPECT_NE(server->lastHeader(path, "Accept-Encoding").find("gzip"), std::string::npos);
  }
}

TEST_F(ExternalKindTest, FailureIsAnHttpErrorWithTheResponseCode) {
  Reports reports;
  auto task = Make("/status/404", reports);
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  const auto& r = reports.last();
  EXPECT_EQ(KeysOf(r), (std::vector<std::string>{"status", "error", "errorType"}));
  EXPECT_EQ(r.GetInt32("status"), 500);
  EXPECT_EQ(r.GetString("errorType"), "Http");
  EXPECT_TRUE(r.GetString("error").value_or("").ends_with(": 404"));
}

TEST_F(ExternalKindTest, RequestKindFollowsTheTypeUnlessAKeyIsGiven) {
  DownloadTaskWebRequest task;
  EXPECT_EQ(task.GetRequestKind(), Kind::Bytes);
  task.SetAssetInfo(&engine::AudioClip::StaticType(), std::nullopt);
  EXPECT_EQ(task.GetRequestKind(), Kind::Audio);
  task.SetAssetInfo(&engine::AudioClip::StaticType(), std::string("key"));
  EXPECT_EQ(task.GetRequestKind(), Kind::Bytes);
  task.SetAssetInfo(&engine::Object::StaticType(), std::nullopt);
  EXPECT_EQ(task.GetRequestKind(), Kind::Bytes);
}

TEST_F(ExternalKindTest, WithoutCallbackNothingIsTakenOrReported) {
  Reports reports;
  auto task = Make("/bytes/100", reports);
  task->ClearCallback();
  ASSERT_TRUE(RunToEnd(Launch(task)));
  EXPECT_EQ(reports.count(), 0);
  EXPECT_FALSE(task->hasError());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(task->resultObj));
}

TEST_F(ExternalKindTest, CancelAbortsTheRequestAndReportsTheCancel) {
  Reports reports;
  auto task = Make("/stall", reports);
  auto h = Launch(task);
  for (int i = 0; i < 3; ++i) engine::Engine::Step(0.02f);
  task->Cancel("enough");
  ASSERT_TRUE(RunToEnd(h));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("errorType"), "Cancel");
  EXPECT_EQ(reports.last().GetString("error"), "enough");
  EXPECT_FALSE(task->ennixWebRequest);
}

std::string AssetBody(const std::string& what) {
  std::vector<std::uint8_t> bytes;
  if (what == "png") {
    bytes = engine::Texture2D::Create(5, 3)->EncodeToPNG();
  } else {
    std::string error;
    engine::WriteBundle(R"({"name": "remote", "assets": [{"type": "TextAsset", "name": "t", "text": "x"}]})", nullptr,
                        bytes, error);
  }
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ExternalKindTest, TheObjectComesAsTheAssetTypeAsks) {
  server->Stop();
  server = std::make_unique<nettest::TestServer>([](httplib::Server& s) {
    for (const char* what : {"bundle", "png"})
      s.Get(std::string("/asset/") + what, [what](const httplib::Request&, httplib::Response& res) {
        res.set_content(AssetBody(what), "application/octet-stream");
      });
  });
  struct Case {
    std::string path;
    const engine::TypeInfo* type;
    std::optional<std::string> key;
    const engine::TypeInfo* expected;  // null: bytes
  };
  const Case cases[] = {
      {"/asset/bundle", &engine::AssetBundle::StaticType(), std::nullopt, &engine::AssetBundle::StaticType()},
      {"/asset/png", &engine::Texture2D::StaticType(), std::nullopt, &engine::Texture2D::StaticType()},
      {"/bytes/64", &engine::AudioClip::StaticType(), std::nullopt, &engine::AudioClip::StaticType()},
      {"/asset/png", &engine::Texture2D::StaticType(), std::string("k"), nullptr},
      {"/asset/bundle", &engine::TextAsset::StaticType(), std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " as " + c.type->name);
    Reports reports;
    auto task = Make(c.path, reports);
    task->SetAssetInfo(c.type, c.key);
    ASSERT_TRUE(RunToEnd(Launch(task)));
    ASSERT_EQ(reports.count(), 1);
    const auto* value = reports.last().Find("resultObj");
    ASSERT_TRUE(value);
    if (!c.expected) {
      EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(*value));
      continue;
    }
    const auto* obj = std::get_if<engine::ObjectPtr>(value);
    ASSERT_TRUE(obj && *obj);
    EXPECT_EQ(&(*obj)->GetType(), c.expected);
    if (auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(*obj)) bundle->Unload(true);
  }
}

TEST_F(ExternalKindTest, ABodyThatDoesNotDecodeIsAnHttpFailure) {
  Reports reports;
  auto task = Make("/bytes/100", reports);
  task->SetAssetInfo(&engine::AssetBundle::StaticType(), std::nullopt);
  engine::Debug::Capture cap;
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("errorType"), "Http");
  EXPECT_FALSE(reports.last().Find("resultObj"));
}

TEST_F(ExternalKindTest, AnUnclaimedObjectIsReleasedWithItsWarning) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(engine::WriteBundle(R"({"name": "held", "assets": [{"type": "TextAsset", "name": "t", "text": "x"}]})",
                                  nullptr, bytes, error));
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  auto text = bundle->LoadAsset("t");
  auto tex = engine::Texture2D::Create(2, 2);
  auto clip = engine::AudioClip::FromEncodedData("c", 10);
  const std::pair<engine::Ref<engine::Object>, const char*> cases[] = {
      {bundle, "- WXUnload "}, {tex, "- DestroyTexture "}, {clip, "- DestroyAudioClip "}};
  for (const auto& [object, warning] : cases) {
    Reports reports;
    auto task = Make("/bytes/1", reports);
    task->ClearCallback();
    task->resultObj = engine::ObjectPtr(object.shared());
    engine::Debug::Capture cap;
    task->OnFinish();
    EXPECT_TRUE(cap.Contains(engine::LogType::Warning, warning)) << warning;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(task->resultObj));
  }
  engine::Engine::Step(0.02f);  // the deferred destroys
  EXPECT_FALSE(bundle);
  EXPECT_FALSE(text);  // unloaded with every object loaded from it
  EXPECT_FALSE(tex);
  EXPECT_FALSE(clip);
}

}  // namespace
}  // namespace kindtest
