// The resource system as a script uses it, run by `qel lua` as a program: raw files of a
// qelpack-made package from each location, and one downloaded from a loopback content host.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/qelpack/QelpackCommands.h"
#include "engine/net_test_server.h"
#include "foundation/XStringTools.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Spreads files over a package, an update folder and a content host, all under one temporary
// folder, and runs a script that must load every one of them. Files on the resource list are
// stored under the MD5 of their content, so the test computes the names that the loader has to
// arrive at. The qelpack commands run inside this process, while qel runs as a child that
// downloads from an HTTP server owned by the test. The steps depend on each other: reslist fills
// the host's folder, its list is copied into the package, and pkglist then runs on the package.
void Write(const fs::path& p, const std::string& text) { testfiles::WriteFile(p, text); }

// A file that cannot be opened reads as an empty string, so the comparison fails rather than the
// read.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The assertion returns from this helper only: after a failed command the test is marked failed
// but its body goes on.
void Qelpack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ASSERT_EQ(qelpack::Run(args, out, err), 0) << err.str();
}

TEST(QelLuaResources, AScriptLoadsRawFilesFromEveryLocationAndFromAContentHost) {
  const fs::path dir = fs::temp_directory_path() / ("qel_lua_res_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path package = dir / "qel-data/Assets/StreamingAssets", update = dir / "qel-data/persistent";
  const fs::path content = dir / "content", cdn = dir / "cdn";
  Write(content / "lua/s1.txt", "pack one");
  Write(content / "d3/updated.ab", "updated bundle");
  Write(content / "d3/remote.ab", "remote bundle");
  Write(dir / "paths.txt", "lua/s1.txt\n\nd3/updated.ab\n\nd3/remote.ab\n");
  // The package holds the list and the launch file; the update folder the updated file; only
  // the content host the remote one.
  Qelpack({"reslist", content.string(), (dir / "paths.txt").string(), cdn.string()});
  const std::string s1 = QelGame::XStringTools::StringToMD5("pack one");
  const std::string up = QelGame::XStringTools::StringToMD5("updated bundle");
  // A digest starting with ab is stored in GameAssets/ab/ under the whole digest plus the file's
  // extension.
  Write(package / ("GameAssets/" + s1.substr(0, 2) + "/" + s1 + ".txt"), "pack one");
  Write(update / ("GameAssets/" + up.substr(0, 2) + "/" + up + ".ab"), "updated bundle");
  Write(package / "ResList/cn_astc.txt", Slurp(cdn / "ResList/cn_astc.txt"));
  Write(package / "plain/readme.txt", "plain file");
  Qelpack({"pkglist", package.string()});

  nettest::TestServer server([&](httplib::Server& s) { s.set_mount_point("/cdn", cdn.string()); });
  const std::string cmd = "cd '" + dir.string() + "' && '" QEL_BINARY "' lua '" QEL_TEST_LUA_DIR
                          "/raw_files.lua' '" + server.Url("/cdn/") +
                          "' 'lua/s1.txt=pack one' 'd3/updated.ab=updated bundle' 'plain/readme.txt=plain file' "
                          "'d3/remote.ab=remote bundle' > out.txt 2> err.txt";
  const int raw = std::system(cmd.c_str());
  const std::string out = Slurp(dir / "out.txt"), err = Slurp(dir / "err.txt");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out << err;
  EXPECT_NE(out.find("all raw files loaded"), std::string::npos) << out << err;
  const std::string remote = QelGame::XStringTools::StringToMD5("remote bundle");
  // Nothing above wrote this file, so finding it shows that the download was kept in the update
  // folder under its digest.
  EXPECT_EQ(Slurp(update / ("GameAssets/" + remote.substr(0, 2) + "/" + remote + ".ab")), "remote bundle");
  fs::remove_all(dir);
}

}  // namespace
