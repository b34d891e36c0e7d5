// qelpack reslist and pkglist: what they write, and what they refuse.
#include <gtest/gtest.h>

#include "RunProgram.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/qelpack/QelpackCommands.h"
#include "native/ProtectedBuffer.h"
#include "resources/ResourceLists.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with a small source tree and a list of paths into it. The commands run in this
// process through Run, and what they write is read back from the same temporary folder.
class QelpackListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qelpack_lists_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    Write("src/ui/a.png", "png bytes");
    Write("src/lua/s1.txt", "pack");
    Write("src/d3/b.ab", "bundle");
    // The list mixes CRLF and LF line ends on purpose. Its blank lines split the three paths into
    // three sections, and both kinds of line end must give the same split.
    Write("paths.txt", "ui/a.png\r\n\r\nlua/s1.txt\n\nd3/b.ab\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
  void Write(const std::string& rel, const std::string& text) {
    // Making the parent first lets a test write nested names directly. It also creates dir_
    // itself, which SetUp has just removed.
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // A file that cannot be opened gives an empty string and no error, so a missing output shows up
  // as a failed comparison in the caller.
  std::string Read(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return qelpack::Run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(QelpackListsTest, ResourcesUnderTheirMd5NamesAndBothLists) {
  ASSERT_EQ(Run({"reslist", P("src"), P("paths.txt"), P("pkg")}), qelpack::kExitOk) << err_.str();
  const std::string data = Read("pkg/ResList/cn_astc.txt");
  std::vector<uint8_t> plain;
  ASSERT_EQ(native::UnprotectBuffer(reinterpret_cast<const uint8_t*>(data.data()), data.size(), "", plain),
            native::kProtectOk);
  const std::string text(plain.begin(), plain.end());
  const auto lines = QelGame::reslists::SplitLines(text);
  ASSERT_EQ(lines.size(), 5u);  // three records, two section ends
  // Records stand at indexes 0, 2 and 4. The blank lines at 1 and 3 come from the blank lines in
  // paths.txt, so the sections survive the conversion.
  EXPECT_TRUE(lines[1].empty());
  EXPECT_TRUE(lines[3].empty());
  QelGame::reslists::ResListRecord r;
  ASSERT_EQ(QelGame::reslists::ParseResListRecord(lines[0], r), QelGame::reslists::RecordParse::Ok);
  EXPECT_EQ(r.logicalPath, "ui/a.png");
  // The size is that of the content: "png bytes" has 9 characters.
  EXPECT_EQ(r.size, 9);
  EXPECT_EQ(r.ext, ".png");
  // A resource is stored by its content: the first two digits of its MD5 name the folder, and the
  // full MD5 with the original extension names the file.
  EXPECT_EQ(Read("pkg/GameAssets/" + r.md5.substr(0, 2) + "/" + r.md5 + ".png"), "png bytes");
  const auto md5At = out_.str().find("list md5 ");
  ASSERT_NE(md5At, std::string::npos) << out_.str();
  // The label "list md5 " is 9 characters long and an MD5 is written as 32 hex digits, which gives
  // the offset and the length cut out here.
  const std::string listMd5 = out_.str().substr(md5At + 9, 32);
  // The list is written twice with the same bytes, once under its fixed name and once under its
  // own MD5, in a folder named by the first two digits.
  EXPECT_EQ(Read("pkg/ResList/" + listMd5.substr(0, 2) + "/" + listMd5 + "_cn_astc.txt"), data);

  ASSERT_EQ(Run({"pkglist", P("pkg")}), qelpack::kExitOk) << err_.str();
  const std::string pkg = Read("pkg/AssetOptimize/ttttt.txt");
  // Searching with rfind from position 0 can match only at the start, so this is a prefix test. A
  // line pairs the stored path with the logical one, and the section's blank line follows it.
  EXPECT_EQ(pkg.rfind("GameAssets/" + r.md5.substr(0, 2) + "/" + r.md5 + ".png=ui/a.png\n\n", 0), 0u) << pkg;
  EXPECT_NE(pkg.find("ResList/cn_astc.txt\n"), std::string::npos);
  ASSERT_EQ(Run({"pkglist", "--language", "EN", P("pkg")}), qelpack::kExitOk) << err_.str();
  // The language becomes a suffix of the file name, so this list stands beside ttttt.txt and does
  // not replace it.
  EXPECT_TRUE(fs::exists(P("pkg/AssetOptimize/ttttt_EN.txt")));
}

TEST_F(QelpackListsTest, BadArgumentsAndHostileInputs) {
  Write("up.txt", "../outside.txt\n");
  Write("abs.txt", "/etc/hostname\n");
  Write("twice.txt", "ui/a.png\nui/a.png\n");
  Write("comma.txt", "a,b.txt\n");
  Write("quote.txt", "it's.txt\n");
  Write("empty.txt", "\n\n");
  Write("ext.txt", "file.anextensionoversixteen\n");
  // The file really exists, so the refusal must come from its long extension and not from a failed
  // read.
  Write("src/file.anextensionoversixteen", "x");
  // Package list lines use = between the stored and the logical path, so a file name that holds
  // one could not be split again.
  Write("named/a=b.txt", "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // Faults in the command line give the usage code, while faults found in folders, lists or files
  // give the failure code. Each row holds one fault, so the message shows which check stopped it.
  const Case cases[] = {
      {{"reslist", P("src"), P("paths.txt")}, qelpack::kExitUsage, "expected 3 arguments"},
      {{"reslist", "--language", "../x", P("src"), P("paths.txt"), P("o")}, qelpack::kExitUsage, "a language is"},
      {{"reslist", "--language", "", P("src"), P("paths.txt"), P("o")}, qelpack::kExitUsage, "a language is"},
      {{"reslist", P("nowhere"), P("paths.txt"), P("o")}, qelpack::kExitFailure, "is not a folder"},
      {{"reslist", P("src"), P("up.txt"), P("o")}, qelpack::kExitFailure, "is not a relative path"},
      {{"reslist", P("src"), P("abs.txt"), P("o")}, qelpack::kExitFailure, "is not a relative path"},
      {{"reslist", P("src"), P("twice.txt"), P("o")}, qelpack::kExitFailure, "is given twice"},
      {{"reslist", P("src"), P("comma.txt"), P("o")}, qelpack::kExitFailure, "holds a comma or a quote"},
      {{"reslist", P("src"), P("quote.txt"), P("o")}, qelpack::kExitFailure, "holds a comma or a quote"},
      {{"reslist", P("src"), P("missing.txt"), P("o")}, qelpack::kExitFailure, "cannot read"},
      {{"reslist", P("src"), P("ext.txt"), P("o")}, qelpack::kExitFailure, "an extension the list cannot carry"},
      {{"reslist", P("src"), P("src"), P("o")}, qelpack::kExitFailure, "not a regular file"},
      {{"pkglist", P("nowhere")}, qelpack::kExitFailure, "is not a folder"},
      {{"pkglist", P("named")}, qelpack::kExitFailure, "cannot list the file name a=b.txt"},
      {{"pkglist"}, qelpack::kExitUsage, "expected 1 argument"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.message << ": " << err_.str();
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.message << ": " << err_.str();
  }
  // The refused reslist rows that name an output all use o, so one check after the loop shows that
  // none of them left a partial package.
  EXPECT_FALSE(fs::exists(P("o")));
  // An empty list of paths makes an empty resource list, which the package list reads.
  const auto empty = testapp::RunProgram(QELPACK_BINARY, {"reslist", P("src"), P("empty.txt"), P("e")});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_TRUE(fs::is_regular_file(P("e/ResList/cn_astc.txt"))) << empty.out;
  EXPECT_EQ(testapp::RunProgram(QELPACK_BINARY, {"pkglist", P("e")}).status, 0);
  // A resource list that is no protected buffer.
  Write("junk/ResList/cn_astc.txt", "not protected");
  // The file has the right name and place but plain text inside, so pkglist has to stop when it
  // opens the buffer and not list the package without its resources.
  EXPECT_EQ(Run({"pkglist", P("junk")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("cannot read"), std::string::npos) << err_.str();
}

}  // namespace
