// The download front door end to end: the real task kinds, the scheduler and a loopback server.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/NetTransport.h"
#include "engine/net_test_server.h"
#include "foundation/XStringTools.h"
#include "net/DownloadHelper.h"
#include "net/NetKindsExports.h"
#include "net_fixture.h"

namespace nettest {
namespace {

namespace fs = std::filesystem;
using QelGame::DownloadHelper;
using QelGame::HttpResultPtr;

std::string Md5Of(const std::string& text) { return QelGame::XStringTools::StringToMD5(text); }

// Opens in binary so the bytes compare exactly, with no newline translation. A file that can't be
// opened reads as an empty string, so a missing download shows up as a failed comparison rather
// than an exception.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using FrontDoorEndToEnd = LiveDownloadTest;

// Two hosts are registered, the first on a port meant to refuse connections, so the download can
// only succeed by moving on to the second. The requester must see that as one ordinary success,
// with no trace of the failed attempt.
TEST_F(FrontDoorEndToEnd, FailsOverToTheSecondHostAndArrivesVerified) {
  const std::string body = Pattern(65536);
  DownloadHelper::AddDownloadHost("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  DownloadHelper::AddDownloadHost(server.Url("/"));
  // Pins every draw to its lower bound. Left random, the pick could begin at the live host, and
  // the test would pass without any failover.
  DownloadHelper::s_random = [](std::int32_t lo, std::int32_t) { return lo; };  // first host first

  int reports = 0;
  HttpResultPtr last;
  auto task = DownloadHelper::DownloadFile(3, false, "ui/abcd.png", "bytes/65536",
                                           std::string("GameAssets/ab/abcd.bin"), Md5Of(body), 65536, 30, [&](const HttpResultPtr& r) {
                                             ++reports;
                                             last = r;
                                           });
  ASSERT_TRUE(task);
  ASSERT_TRUE(RunUntil([&] { return reports > 0; }));
  EXPECT_EQ(reports, 1);  // the failed first attempt is restarted, not reported
  // Both texts are optional in the result, hence value_or. They are printed only when the status
  // is wrong, to tell which stage failed.
  EXPECT_EQ(last->GetInt32("status"), 200) << last->GetString("error").value_or("") << " / " << last->GetString("errorType").value_or("");
  const fs::path target = root_ / "update" / "GameAssets/ab/abcd.bin";
  EXPECT_EQ(last->GetString("saveFilePath"), target.string());
  EXPECT_TRUE(ReadText(target) == body);  // (not EXPECT_EQ: a mismatch would print 64 KiB)
  // The bytes are gathered under a ".downloading" name beside the target, and none of that may be
  // left once the file is in place.
  EXPECT_FALSE(fs::exists(target.string() + ".downloading"));
  // One hit means that the live host was asked once: the failed attempt went to the other host,
  // and the retry did not fetch the body twice.
  EXPECT_EQ(server.hits("/bytes/65536"), 1);
}

TEST_F(FrontDoorEndToEnd, MoreFilesThanRunAtOnceEachDownloadOnceAndVerify) {
  DownloadHelper::AddDownloadHost(server.Url("/"));
  dm->SetMaxTaskCount(4);  // fewer than the test server's workers, so no connection waits on one
  // With a limit of 4 this makes 12 files, of 4096 to 4107 bytes. Eight of them have to wait for a
  // slot, so slots must be freed and reused for the test to finish.
  const int count = 3 * dm->maxTaskCount();  // waves after the first fills the limits
  int ok = 0, failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string path = "bytes/" + std::to_string(4096 + i);  // distinct files: nothing merges
    ASSERT_TRUE(DownloadHelper::DownloadFile(3, false, "w/" + std::to_string(i), path,
                                             "GameAssets/w/" + std::to_string(i) + ".bin", Md5Of(Pattern(4096 + i)),
                                             4096 + i, 30, [&](const HttpResultPtr& r) {
                                               (r->GetInt32("status") == 200 ? ok : failed)++;
                                             }));
  }
  // Waits on the sum of both counters, so a failed download also ends the wait and is then
  // reported by the check on ok, instead of running into the time limit.
  ASSERT_TRUE(RunUntil([&] { return ok + failed == count; }, 10000));
  EXPECT_EQ(ok, count);
  for (int i = 0; i < count; ++i)  // one worker per task: a task is never started twice
    EXPECT_EQ(server.hits("/bytes/" + std::to_string(4096 + i)), 1) << i;
}

// The body has the announced 1000 bytes, so its size gives no reason to refuse it; only the MD5,
// taken from another text, is wrong. A body that fails this check must not appear under its final
// name.
TEST_F(FrontDoorEndToEnd, WrongBodyOnEveryHostFailsAndKeepsNoFile) {
  DownloadHelper::AddDownloadHost(server.Url("/"));
  int reports = 0;
  HttpResultPtr last;
  DownloadHelper::DownloadFile(3, false, "ui/cdef.png", "bytes/1000", std::string("GameAssets/cd/cdef.bin"),
                               Md5Of("other"), 1000, 30, [&](const HttpResultPtr& r) {
                                 ++reports;
                                 last = r;
                               });
  ASSERT_TRUE(RunUntil([&] { return reports > 0; }));
  EXPECT_EQ(last->GetInt32("status"), 500);
  EXPECT_FALSE(fs::exists(root_ / "update" / "GameAssets/cd/cdef.bin"));
}

// The guard compares what would be left after the download with a reserve of 209715200 bytes. With
// 100 bytes above the reserve, a file of 1000 would leave 209714300, which is 900 short, so the
// request is refused.
TEST_F(FrontDoorEndToEnd, DiskGuardRefusesADownloadThatWouldLeaveTooLittleSpace) {
  DownloadHelper::AddDownloadHost(server.Url("/"));
  QelGame::DownloadManager::SetFreeDiskSize(209715200 + 100);
  int reports = 0;
  auto task = DownloadHelper::DownloadFile(3, false, "ui/ef01.png", "bytes/1000",
                                           std::string("GameAssets/ef/ef01.bin"), "", 1000, 30,
                                           [&](const HttpResultPtr&) { ++reports; });
  // A refusal is told by the null task alone. The frames that follow give a late report or a
  // queued request the chance to show itself, and neither may come.
  EXPECT_FALSE(task);
  for (int i = 0; i < 5; ++i) Frame(dm);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(server.hits("/bytes/1000"), 0);

  // Now 209715200 + 1000 - 1000 leaves precisely the reserve, which is accepted: the limit itself
  // is allowed. The counter is still 0 here, so the wait below can only be ended by this second
  // request.
  QelGame::DownloadManager::SetFreeDiskSize(209715200 + 1000);  // exactly enough
  task = DownloadHelper::DownloadFile(3, false, "ui/ef01.png", "bytes/1000", std::string("GameAssets/ef/ef01.bin"),
                                      "", 1000, 30, [&](const HttpResultPtr&) { ++reports; });
  ASSERT_TRUE(task);
  ASSERT_TRUE(RunUntil([&] { return reports > 0; }));
  EXPECT_TRUE(fs::exists(root_ / "update" / "GameAssets/ef/ef01.bin"));
}

}  // namespace
}  // namespace nettest
