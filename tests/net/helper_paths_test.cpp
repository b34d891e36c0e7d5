// Where downloads are saved (never outside the save root) and the network log.
#include "net_fixture.h"

namespace nettest {
namespace {

// A host is registered up front because a download without one is also answered with null. With it
// in place, a null result in these tests comes from the path and not from a missing host.
class PathsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    dm = MakeManager();
    DownloadHelper::AddDownloadHost("http://a/");
  }
  engine::Ref<DownloadManager> dm;
};

TEST_F(PathsTest, SavePathStaysUnderTheSaveRoot) {
  // The verdict depends on where the whole path ends, not on whether ".." appears.
  // "ab/../cd.bundle" goes one down and one up and stays inside, while "ab/../../x.txt" goes one
  // down and two up and leaves. The root itself, ".", is no file target and is refused too. The
  // last entry passes its length, 10, because a string built from the bare literal would end at
  // the NUL and hold just "a".
  struct Case {
    std::string save;
    bool allowed;
  } cases[] = {
      {"ab/cd.bundle", true},
      {"ab/../cd.bundle", true},  // still inside
      {"./x.txt", true},
      {"../x.txt", false},
      {"ab/../../x.txt", false},
      {"/etc/passwd", false},
      {"..", false},
      {".", false},
      {std::string("a\0/../../x", 10), false},
  };
  for (const auto& c : cases) {
    auto target = DownloadHelper::ResolveSavePath(c.save);
    EXPECT_EQ(target.has_value(), c.allowed) << c.save;
    if (target) {
      EXPECT_EQ(*target, Update(c.save));
    }
  }
}

TEST_F(PathsTest, DownloadWithAnEscapingPathFromAListIsRefused) {
  Reports reports;
  // An MD5 name or extension from a downloaded list that climbs out of the folder.
  for (std::string physical : {"../../escape.bin", "/tmp/escape.bin"}) {
    EXPECT_EQ(DownloadHelper::DownloadFileAuto(3, "l", physical, "", 0, reports.Callback(), std::nullopt), nullptr)
        << physical;
  }
  // Here the physical name is harmless and the explicit save path climbs out, so the check must
  // cover that argument as well.
  EXPECT_EQ(DownloadHelper::DownloadFileAuto(3, "l", "ok.bin", "", 0, reports.Callback(), std::string("../up.bin")),
            nullptr);
  EXPECT_TRUE(LoggedLine("refused to save"));
  // Frames are run before the two checks so that a late start or callback would show up.
  Frames(dm, 3);
  EXPECT_TRUE(reports.got.empty());
  EXPECT_TRUE(FakeTask::starts.empty());
}

TEST_F(PathsTest, NetworkLogWritesFailuresByDefault) {
  // This success must leave no line at the default level.
  DownloadHelper::LogToFile(true, "k", "http://a/", "", "", "p");
  DownloadHelper::LogToFile(false, "ui/x", "http://a/", "Web", "Web Status 7", "ab/cd");
  DownloadHelper::CloseLogger();
  const std::string path = DownloadHelper::GetLogPath();
  EXPECT_EQ(path, (root_ / "persistent" / "logs/network/download.txt").string());
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.find("k=p"), std::string::npos);
  EXPECT_NE(all.find("  ui/x=ab/cd,  host:http://a/,  errorType:Web,  error:Web Status 7\n"), std::string::npos);
  EXPECT_EQ(all[4], '-');  // "yyyy-MM-dd HH:mm:ss" first
}

TEST_F(PathsTest, NetworkLogLevelsAndExpiry) {
  DownloadHelper::logLevel = DownloadHelper::LogLevel::None;
  DownloadHelper::LogToFile(false, "k", "h", "t", "e", "p");
  EXPECT_FALSE(std::filesystem::exists(DownloadHelper::GetLogPath()));

  // An old file is started afresh at the first line of the run.
  {
    std::ofstream(DownloadHelper::GetLogPath()) << "old line\n";
  }
  // The age is set after the stream has closed, since writing would renew the time stamp. 24 * 31
  // hours makes the file 31 days old.
  std::filesystem::last_write_time(DownloadHelper::GetLogPath(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
  DownloadHelper::logLevel = DownloadHelper::LogLevel::All;
  DownloadHelper::LogToFile(true, "k", "h", "", "", "p");
  DownloadHelper::CloseLogger();
  std::ifstream in(DownloadHelper::GetLogPath());
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.find("old line"), std::string::npos);
  EXPECT_NE(all.find("k=p"), std::string::npos);
}

}  // namespace
}  // namespace nettest
