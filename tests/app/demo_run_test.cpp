// The demo as scripts/run runs it: the package the build made from demo/, its update content
// served by qelpack serve's host on loopback, launched by the qel binary from fresh data
// folders; a second run on the same data starts from the installed update, and one without a
// host shows the packaged content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "RunProgram.h"
#include "app/qelpack/StaticServer.h"

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DemoRun, TheGameHotUpdatesFromALoopbackHostAndQuits) {
  std::string pattern = (fs::temp_directory_path() / "qel-demo-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  qelpack::StaticServer host(QEL_DEMO_DIR "/cdn");
  const int port = host.Start(0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  std::ofstream(dir / "host.json") << R"({"configValues": {"DEMO_CONTENT_HOST": ")" << url << R"("}})";
  const std::vector<std::string> args{"run", QEL_DEMO_DIR "/package", "--data", (dir / "data").string(),
                                      "--host-config", (dir / "host.json").string()};

  auto r = testapp::RunProgram(QEL_BINARY, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The download line counts the files it saw between frames; a fast build can fetch a file
  // between two looks, so only "every file seen is done" is certain.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("downloads: ([1-9][0-9]*)/\\1 files"))) << r.out;
  for (const char* line : {"demo: Agent ready", "qel: run state Running at frame", "demo: content host http://127.0.0.1:",
                           "demo: pack u9.txt verified, 1 modules added",
                           "demo: new code from the update is running",
                           "demo: d3/demo.ab: texture logo 8x8, instance Crate with children Lid, Body",
                           "demo: update installed, list renamed: true", "demo: done",
                           "(the scripts quit)"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;

  // Again on the same data: the update is installed, nothing is downloaded.
  r = testapp::RunProgram(QEL_BINARY, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "demo: d3/demo.ab: texture logo 8x8")) << r.out;
  EXPECT_FALSE(Has(r.out, "downloads:")) << r.out;

  // Without a host the packaged bundle shows.
  r = testapp::RunProgram(QEL_BINARY, {"run", QEL_DEMO_DIR "/package", "--data", (dir / "data2").string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "demo: d3/demo.ab: texture logo 4x4")) << r.out;
  host.Stop();
  fs::remove_all(dir);
}

}  // namespace
