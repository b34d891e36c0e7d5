// qelpack serve's content host: the files of one folder on loopback, with ranges, and nothing
// else.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RunProgram.h"
#include "app/qelpack/QelpackCommands.h"
#include "app/qelpack/StaticServer.h"

namespace {

namespace fs = std::filesystem;

// The served folder is root. The folder outside lies next to it, so a request that escapes root
// would find a real file there and not fail merely because nothing exists.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qel-serve-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir_ can be
    // set only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "root/d3");
    fs::create_directories(dir_ / "outside");
    std::ofstream(dir_ / "root/d3/a.ab", std::ios::binary) << "0123456789";
    std::ofstream(dir_ / "outside/secret.txt", std::ios::binary) << "secret";
    // This link lies in the served folder but points out of it, while inside.ab points to a file
    // within it. The pair shows that links are judged by where they lead.
    fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "root/link.txt");
    fs::create_symlink(dir_ / "root/d3/a.ab", dir_ / "root/inside.ab");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ServeTest, FilesRangesAndNothingElse) {
  qelpack::StaticServer server((dir_ / "root").string());
  // Port 0 lets the system choose a free port, and Start returns the one chosen, so the test
  // cannot clash with a port in use.
  const int port = server.Start(0);
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);

  auto r = client.Get("/d3/a.ab");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "0123456789");
  // An open range runs to the end of the file, here offsets 4 to 9. In the closed range below both
  // ends count, so 2-3 gives two bytes.
  r = client.Get("/d3/a.ab", {{"Range", "bytes=4-"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->body, "456789");
  r = client.Get("/d3/a.ab", {{"Range", "bytes=2-3"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "23");
  // The file has 10 bytes, so a range that starts at 50 cannot be met and gets 416, not an empty
  // body.
  r = client.Get("/d3/a.ab", {{"Range", "bytes=50-"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 416);
  r = client.Get("/inside.ab");  // a link that stays in the folder
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);

  // Folders, the link that leads out and unusual spellings of a path get the same 404 as a missing
  // file. Even /d3/../d3/a.ab is refused, although it would resolve to a file that is served.
  for (const char* path : {"/", "/d3", "/d3/", "/link.txt", "/../outside/secret.txt", "/d3/../d3/a.ab", "/missing",
                           "/d3//a.ab", "/d3/%2e%2e/a.ab", "/d3\\a.ab"}) {
    SCOPED_TRACE(path);
    r = client.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
  }
  r = client.Post("/d3/a.ab", "x", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 405);
  r = client.Head("/d3/a.ab");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  server.Stop();
}

TEST_F(ServeTest, TheCommandLine) {
  std::ostringstream out, err;
  EXPECT_EQ(qelpack::Run({"serve"}, out, err), 2);
  EXPECT_EQ(qelpack::Run({"serve", "--port", "70000", (dir_ / "root").string()}, out, err), 2);
  EXPECT_EQ(qelpack::Run({"serve", "--port", "x", (dir_ / "root").string()}, out, err), 2);
  // Port 0 passes the option check, so the exit code is 1 for the missing folder and not 2 for
  // usage.
  EXPECT_EQ(qelpack::Run({"serve", "--port", "0", (dir_ / "missing").string()}, out, err), 1);
  EXPECT_NE(err.str().find("is not a folder"), std::string::npos) << err.str();
  out.str("");
  EXPECT_EQ(qelpack::Run({"help"}, out, err), 0);
  EXPECT_NE(out.str().find("qelpack serve"), std::string::npos);
  // The steps that make a package from a folder of sources.
  for (const char* step : {"Making a package", "qelpack keygen", "qelpack luapack", "qelpack bundle", "qelpack reslist",
                           "qelpack pkglist", "Localization/strings.txt"})
    EXPECT_NE(out.str().find(step), std::string::npos) << step;
}

}  // namespace
