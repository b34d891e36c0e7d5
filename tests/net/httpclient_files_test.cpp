/*
 * Runs the HTTP client's downloads to disk and uploads from disk against a test server, and checks
 * both the reported dictionary and the bytes left in the files. A response body may carry a text
 * head, then the marker "|{&&}|", then the file content: the head is reported as "data" and the
 * rest is saved by an IO task. A request moves on only as frames are run, so the tests start it
 * and then run frames until its Inbox holds a report. A failed MD5 check or save is reported as a
 * JSON body with code -1, and what stood at the target before remains.
 */
#include <nlohmann/json.hpp>

#include "foundation/XStringTools.h"
#include "httpclient_server.h"

namespace hctest {
namespace {

using Keys = std::vector<std::string>;

std::string Md5(const std::string& s) {
  return QelGame::XStringTools::ToMD5(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

TEST_F(HttpClientTest, DownloadWritesOnlyTheBytesAfterTheHead) {
  struct Case {
    std::string path;
    std::string head;
    std::string file;
  };
  // "/split" has a plain head and "/utf8head" one with multi-byte characters, which must not shift
  // the point where the file begins. "/abc" has no marker, so "data" is empty and the whole body
  // goes to the file.
  const std::vector<Case> cases = {
      {"/split", "abc", kFileBody},
      {"/utf8head", "h\xc3\xa9\xe4\xb8\xad", kFileBody},
      {"/abc", "", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path target = dir / "sub" / ("out" + c.path.substr(1));
    fs::create_directories(target.parent_path());
    // If the new content were written over the old in place, the tail of the 200 characters would
    // remain and the comparison would fail.
    WriteFile(target, std::string(200, 'x'));  // a longer former file
    Inbox in;
    client->DownloadFile(Url(c.path), target.string(), false, 0, in.cb(), false, std::nullopt);
    ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
    // Two more frames give a wrong second report the time to arrive.
    Frames(2);
    ASSERT_EQ(in.count(), 1);
    EXPECT_EQ(in.all[0]->Keys(), (Keys{"status", "size", "speed", "data"}));
    EXPECT_EQ(in.str("data"), c.head);
    EXPECT_EQ(ReadFile(target), c.file);
  }
  EXPECT_TRUE(client->mainRequestList().empty());
}

TEST_F(HttpClientTest, DownloadMd5MustMatchInLowerCase) {
  // The hash is taken over the whole body, head and marker included, not just over the part that
  // is saved.
  const std::string body = "abc|{&&}|" + kFileBody;
  const fs::path target = dir / "m.bin";
  WriteFile(target, "old");
  std::string upper = Md5(body);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Inbox bad, good;
  client->DownloadFile(Url("/split"), target.string(), false, 0, bad.cb(), false, upper);
  ASSERT_TRUE(FrameUntil([&] { return bad.count() > 0; }));
  EXPECT_EQ(bad.str("data"), HttpClient::GenHttpReturnJson("md5 not match", -1));
  // The hash is checked before the target is replaced, so a mismatch leaves the old content.
  EXPECT_EQ(ReadFile(target), "old");
  // The finished task must leave the list first. A request for the same address would otherwise
  // join it and never be answered.
  Frames(2);
  client->DownloadFile(Url("/split"), target.string(), false, 0, good.cb(), false, Md5(body));
  ASSERT_TRUE(FrameUntil([&] { return good.count() > 0; }));
  EXPECT_EQ(good.str("data"), "abc");
  EXPECT_EQ(ReadFile(target), kFileBody);
}

TEST_F(HttpClientTest, FailedSaveGivesErrorBodyAndKeepsTheFormerFile) {
  // A folder that cannot be made (its parent is a file), and a target that cannot be replaced.
  WriteFile(dir / "plain", "p");
  const fs::path blocked = dir / "plain" / "sub" / "x.bin";
  // This target is a folder with content, which a file cannot replace. The first target fails
  // earlier, when its parent folder is to be made.
  const fs::path occupied = dir / "occupied";
  fs::create_directories(occupied / "inner");
  WriteFile(occupied / "inner" / "keep", "keep");
  for (const fs::path& target : {blocked, occupied}) {
    SCOPED_TRACE(target.string());
    Inbox in;
    client->DownloadFile(Url("/split"), target.string(), false, 0, in.cb(), false, std::nullopt);
    ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
    const auto body = nlohmann::json::parse(in.str("data"));
    EXPECT_EQ(body["code"], -1);
    EXPECT_FALSE(body["message"].get<std::string>().empty());
  }
  EXPECT_EQ(ReadFile(dir / "plain"), "p");
  EXPECT_EQ(ReadFile(occupied / "inner" / "keep"), "keep");
  for (const auto& e : fs::directory_iterator(dir))  // no temporary file left behind
    EXPECT_EQ(e.path().filename().string().find(".saving"), std::string::npos);
}

TEST_F(HttpClientTest, SaveRunsOnARealPoolThreadAndSurvivesCancel) {
  engine::ThreadPool::SetInline(false);
  const fs::path target = dir / "t.bin";
  Inbox in;
  auto task = client->DownloadFile(Url("/split"), target.string(), false, 0, in.cb(), false, std::nullopt);
  // An IO task exists once the response has arrived and saving has begun. Cancelling from this
  // point on no longer stops anything: the report still comes and the file is complete. A download
  // cancelled while waiting or transferring reports nothing.
  ASSERT_TRUE(FrameUntil([&] { return task->ioTask() != nullptr; }));
  EXPECT_EQ(task->state(), QelGame::BaseNetworkTask::ETaskState::Running);
  client->CancelDownload(task);
  ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
  EXPECT_EQ(in.str("data"), "abc");
  EXPECT_EQ(ReadFile(target), kFileBody);
}

TEST_F(HttpClientTest, UploadMissingEmptyAndRealFiles) {
  Inbox missing;
  client->UploadFile(Url("/echo"), (dir / "none").string(), false, 0, missing.cb(), false);
  ASSERT_EQ(missing.count(), 1);  // inside the call
  EXPECT_EQ(missing.all[0]->Keys(), (Keys{"data", "status"}));
  EXPECT_EQ(missing.str("data"), HttpClient::GenHttpReturnJson("file not exists!", -1));
  EXPECT_EQ(missing.status(), -1);

  WriteFile(dir / "empty", "");
  Inbox empty;
  client->UploadFile(Url("/echo"), (dir / "empty").string(), false, 0, empty.cb(), false);
  // Unlike the missing file, an empty one is not reported inside the call. The failure comes with
  // a later frame.
  EXPECT_EQ(empty.count(), 0);
  ASSERT_TRUE(FrameUntil([&] { return empty.count() > 0; }));
  EXPECT_EQ(empty.str("data"), HttpClient::GenHttpReturnJson("file data is null or reading it failed!", -1));
  EXPECT_EQ(empty.status(), -1);

  WriteFile(dir / "real", "payload");
  Inbox real;
  client->UploadFile(Url("/echo"), (dir / "real").string(), false, 0, real.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return real.count() > 0; }));
  EXPECT_EQ(real.status(), 200);
  EXPECT_EQ(real.str("data"), "payload");
}

}  // namespace
}  // namespace hctest
