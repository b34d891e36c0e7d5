// The external download kind: a URL into memory, handed over once as "resultObj".
#include "engine/AudioClip.h"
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

}  // namespace
}  // namespace kindtest
