#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/qelpack/QelpackCommands.h"
#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/ProtectedBuffer.h"

namespace fs = std::filesystem;

namespace {

class QelpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qelpack_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    native::PackSettings::Reset();
  }
  void TearDown() override {
    native::PackSettings::Reset();
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void WriteText(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return qelpack::Run(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

}  // namespace

TEST_F(QelpackTest, ProtectAndUnprotectRoundTrip) {
  WriteText("list.txt", "a.bundle|md5|12\n");
  ASSERT_EQ(Run({"protect", "--key", "k1", Path("list.txt"), Path("list.p")}), qelpack::kExitOk) << err_.str();
  const auto data = ReadBytes("list.p");
  std::vector<uint8_t> plain;
  ASSERT_EQ(native::UnprotectBuffer(data.data(), data.size(), "k1", plain), native::kProtectOk);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "a.bundle|md5|12\n");

  EXPECT_EQ(Run({"unprotect", "--key", "k2", Path("list.p"), Path("back.txt")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("wrong key"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(Path("back.txt")));
  ASSERT_EQ(Run({"unprotect", "--key", "k1", Path("list.p"), Path("back.txt")}), qelpack::kExitOk);
  EXPECT_EQ(ReadBytes("back.txt"), ReadBytes("list.txt"));
}

TEST_F(QelpackTest, LuapackWritesASignedPackOfEverySource) {
  ASSERT_EQ(Run({"keygen", Path("priv.key"), Path("pub.key")}), qelpack::kExitOk) << err_.str();
  EXPECT_EQ(fs::status(Path("priv.key")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  WriteText("src/Main.lua", "return 'main'");
  WriteText("src/ui/login/View.lua", "return 'view'");
  WriteText("src/readme.txt", "not a source");
  ASSERT_EQ(Run({"luapack", "--key-file", Path("priv.key"), "--xxtea", "", Path("src"), Path("s1.txt")}),
            qelpack::kExitOk)
      << err_.str();

  std::string error;
  native::PackSettings::SetPublicKey(*native::ReadKeyFile(Path("pub.key"), error));
  const auto pack = ReadBytes("s1.txt");
  std::vector<native::LuaChunk> chunks;
  ASSERT_EQ(native::ReadLuaPack(pack.data(), pack.size(), "", chunks), native::kPackOk);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].name, "Main");
  EXPECT_EQ(chunks[1].name, "ui.login.View");
}

TEST_F(QelpackTest, FailuresAndUsageErrorsHaveTheirExitCodes) {
  WriteText("src/Main.lua", "return 1");
  WriteText("bad/Broken.lua", "local x = ");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{}, qelpack::kExitUsage, "usage: qelpack"},
      {{"frobnicate"}, qelpack::kExitUsage, "unknown command frobnicate"},
      {{"protect", Path("src/Main.lua")}, qelpack::kExitUsage, "expected 2 arguments"},
      {{"protect", "--colour", "x", "a", "b"}, qelpack::kExitUsage, "unknown option --colour"},
      {{"protect", "a", "b", "--key"}, qelpack::kExitUsage, "needs a value"},
      {{"luapack", Path("src"), Path("out")}, qelpack::kExitUsage, "exactly one of --key-file and --unsigned"},
      {{"protect", Path("missing"), Path("out")}, qelpack::kExitFailure, "cannot read"},
      {{"luapack", "--key-file", Path("src/Main.lua"), Path("src"), Path("out")}, qelpack::kExitFailure,
       "not a key file"},
      {{"luapack", "--unsigned", Path("bad"), Path("out")}, qelpack::kExitFailure, "cannot compile Broken.lua"},
      {{"luapack", "--unsigned", Path("nowhere"), Path("out")}, qelpack::kExitFailure, "is not a folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(Run({"help"}), qelpack::kExitOk);
  EXPECT_NE(out_.str().find("qelpack luapack"), std::string::npos);
}
