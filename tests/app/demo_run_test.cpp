// The demo as scripts/run runs it: the package the build made from demo/, its update content
// served by qelpack serve's host on loopback, launched by the qel binary from fresh data
// folders; a second run on the same data and without the host uses the installed update, and one
// without either shows the packaged content. Each run shows the model with the crate on its hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "RunProgram.h"
#include "app/qelpack/StaticServer.h"

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The model of every run, in this order: placed at x = 2, the hand's idle swing at frame 4 (x 1),
// a third of the way into the fade (the nearest frames, idle's 5 and wave's 1, weighted 2:1), and
// wave's frame 2 once the fade has ended; the crate hangs 0.5 above the hand.
constexpr const char* kModelLines =
    "demo: d3/hero.ab: model Hero with bones root, hand, clips idle (0.8 s) and wave (0.4 s)\n"
    "demo: Hero plays idle; the Crate hangs on the node hand\n"
    "demo: idle at 0.40 s: the hand at (3.00, 1.00, 0.00), the Crate at (3.00, 1.50, 0.00)\n"
    "demo: Hero cross-fades to wave in 0.2 s\n"
    "demo: fading into wave at 0.07 s: the hand at (2.50, 1.33, 0.00)\n"
    "demo: wave at 0.20 s: the hand at (2.00, 2.50, 0.00), the Crate at (2.00, 3.00, 0.00)\n"
    "demo: the crate turned 90 degrees in 60 frames\n";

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
  // Three files come down (the list, the pack, the bundle), each counted once.
  const auto lastLine = r.out.rfind("downloads: ");
  ASSERT_NE(lastLine, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(lastLine, r.out.find(',', lastLine) - lastLine), "downloads: 3/3 files") << r.out;
  for (const char* line : {"demo: Agent ready", "qel: run state Running at frame", "demo: content host http://127.0.0.1:",
                           "qel: loading: downloading the update\nqel: loading: 0%\n",
                           "qel: loading: the resource list is in\nqel: loading: 33%\n",
                           "demo: pack u9.txt verified, 1 modules added",
                           "demo: new code from the update is running", "qel: loading: 67%\n",
                           "demo: d3/demo.ab: texture logo 8x8, instance Crate with children Lid, Body",
                           "qel: loading: 100%\n", "demo: update installed, list renamed: true", kModelLines,
                           "demo: done",
                           "(the scripts quit); exit status 0\n"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;

  // Again on the same data, without a host: the installed update is used, nothing is downloaded.
  r = testapp::RunProgram(QEL_BINARY, {"run", QEL_DEMO_DIR "/package", "--data", (dir / "data").string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {"demo: no content host configured (DEMO_CONTENT_HOST): the update installed before",
                           "demo: pack u9.txt verified, 1 modules added", "demo: new code from the update is running",
                           "demo: d3/demo.ab: texture logo 8x8", kModelLines})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  EXPECT_FALSE(Has(r.out, "downloads:")) << r.out;

  // Without a host or an update the packaged bundle shows.
  r = testapp::RunProgram(QEL_BINARY, {"run", QEL_DEMO_DIR "/package", "--data", (dir / "data2").string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "demo: no content host configured (DEMO_CONTENT_HOST): the packaged content")) << r.out;
  EXPECT_TRUE(Has(r.out, "demo: d3/demo.ab: texture logo 4x4")) << r.out;
  EXPECT_TRUE(Has(r.out, kModelLines)) << r.out;
  host.Stop();
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The installed file of the update with this extension (the bundle ".ab", the pack ".txt").
fs::path InstalledFile(const fs::path& data, const std::string& ext) {
  for (const auto& e : fs::recursive_directory_iterator(data / "persistent/GameAssets"))
    if (e.is_regular_file() && e.path().extension() == ext) return e.path();
  return {};
}

// One byte changed in an installed bundle, then in an installed pack: the launch that meets the
// damage fails as before, but sets the file aside, and the next launch downloads it again from
// the list's host and runs the update as the first one did.
TEST(DemoRun, ALaunchAfterADamagedInstalledFileDownloadsItAgain) {
  std::string pattern = (fs::temp_directory_path() / "qel-demo-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  qelpack::StaticServer host(QEL_DEMO_DIR "/cdn");
  const int port = host.Start(0);
  std::ofstream(dir / "host.json") << R"({"configValues": {"DEMO_CONTENT_HOST": "http://127.0.0.1:)" << port
                                   << R"(/"}})";
  const std::vector<std::string> args{"run", QEL_DEMO_DIR "/package", "--data", (dir / "data").string(),
                                      "--host-config", (dir / "host.json").string()};
  auto r = testapp::RunProgram(QEL_BINARY, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  for (const char* ext : {".ab", ".txt"}) {
    SCOPED_TRACE(ext);
    const fs::path file = InstalledFile(dir / "data", ext);
    ASSERT_FALSE(file.empty());
    std::string bytes = testapp::ReadWhole(file);
    const std::string good = bytes;
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    r = testapp::RunProgram(QEL_BINARY, args);
    EXPECT_NE(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "is damaged")) << r.err;
    EXPECT_FALSE(fs::exists(file));

    r = testapp::RunProgram(QEL_BINARY, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("downloads: 1/1 files"))) << r.out;
    for (const char* line : {"demo: pack u9.txt verified, 1 modules added",
                             "demo: d3/demo.ab: texture logo 8x8, instance Crate with children Lid, Body", "demo: done"})
      EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
    EXPECT_EQ(testapp::ReadWhole(file), good);
  }
  host.Stop();
  fs::remove_all(dir);
}

}  // namespace
