/*
 * Runs the qelpack commands that protect files, make keys, pack Lua sources, and verify or inspect
 * the results, and checks exit codes, messages and the files left on disk. The tests call
 * qelpack::Run in this process with string streams, apart from one that starts the real program
 * and one that drives OutputFile directly. Output of one command is fed to the next or read back
 * through the native functions, and damaged inputs are made by editing such output. The public key
 * that packs are checked against is shared process state in PackSettings, so the fixture clears it
 * before and after a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/qelpack/Files.h"
#include "app/qelpack/QelpackCommands.h"
#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/ProtectedBuffer.h"
#include "native/Signing.h"
#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

// The folder name joins the process id and the test name, so test processes running side by side
// keep their files apart. Tests rely on starting with an empty folder, because several compare its
// complete contents.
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

  // Parent folders are made as needed, so a test can write src/ui/View.lua without preparing
  // src/ui.
  void WriteText(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // A file that cannot be opened gives an empty vector and no error, so tests that depend on a
  // missing file check fs::exists or the exit code instead.
  std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The streams are cleared before the command runs, so a message must be checked before the next
  // call to Run.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return qelpack::Run(args, out_, err_);
  }

  // The names in the test folder (left-over temporary files show up here).
  std::set<std::string> Names() const {
    // Names are compared as a set because directory_iterator gives them in no fixed order.
    // Subfolders appear by name and are not entered.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // A pack of one module, signed with a new key pair written as priv.key / pub.key.
  void MakeSignedPack(const std::string& name, const std::vector<std::string>& extra = {}) {
    // The pair is made once per test and then reused, so several packs made in one test verify
    // under the same pub.key. A failed ASSERT here returns from this helper only, and the calling
    // test goes on.
    if (!fs::exists(Path("priv.key"))) {
      ASSERT_EQ(Run({"keygen", Path("priv.key"), Path("pub.key")}), qelpack::kExitOk);
    }
    // The two sources become the modules Main and ui.View, which is why tests that use this helper
    // expect 2 chunks.
    WriteText("src/Main.lua", "return 'main'");
    WriteText("src/ui/View.lua", "return 'view'");
    std::vector<std::string> args = {"luapack", "--key-file", Path("priv.key")};
    // Extra options go between the key option and the two paths, so a caller can add a pair such
    // as --xxtea and its value.
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {Path("src"), Path(name)});
    ASSERT_EQ(Run(args), qelpack::kExitOk) << err_.str();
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

  // A wrong key must be noticed and reported, not turned into garbage output. The check on
  // back.txt shows that nothing is written in that case, and the next call then uses the same path
  // with the right key.
  EXPECT_EQ(Run({"unprotect", "--key", "k2", Path("list.p"), Path("back.txt")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("wrong key"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(Path("back.txt")));
  ASSERT_EQ(Run({"unprotect", "--key", "k1", Path("list.p"), Path("back.txt")}), qelpack::kExitOk);
  EXPECT_EQ(ReadBytes("back.txt"), ReadBytes("list.txt"));
}

TEST_F(QelpackTest, LuapackWritesASignedPackOfEverySource) {
  ASSERT_EQ(Run({"keygen", Path("priv.key"), Path("pub.key")}), qelpack::kExitOk) << err_.str();
  // The private key file must be readable and writable by its owner and by nobody else, which is
  // mode 0600.
  EXPECT_EQ(fs::status(Path("priv.key")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  WriteText("src/Main.lua", "return 'main'");
  WriteText("src/ui/login/View.lua", "return 'view'");
  // This file lies in the source folder but is no Lua source, so the pack must still hold exactly
  // two chunks.
  WriteText("src/readme.txt", "not a source");
  ASSERT_EQ(Run({"luapack", "--key-file", Path("priv.key"), "--xxtea", "", Path("src"), Path("s1.txt")}),
            qelpack::kExitOk)
      << err_.str();

  std::string error;
  // ReadLuaPack has no argument for the public key, so the key is installed in PackSettings before
  // the call. The fixture removes it again after the test.
  native::PackSettings::SetPublicKey(*native::ReadKeyFile(Path("pub.key"), native::KeyHalf::kPublic, error));
  const auto pack = ReadBytes("s1.txt");
  std::vector<native::LuaChunk> chunks;
  // The name passed here must match the output name given to luapack, since a signed pack records
  // the name it was made for.
  ASSERT_EQ(native::ReadLuaPack(pack.data(), pack.size(), "s1.txt", "", chunks), native::kPackOk);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].name, "Main");
  // A module name is the path below the source folder without its extension, with dots for
  // slashes: ui/login/View.lua becomes ui.login.View.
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
  // The usage rows show that arguments are checked before files are touched: a and b do not exist,
  // yet the bad option is what gets reported. The failure rows have a well-formed command line and
  // fail on an input instead.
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
  // The rows that name an output of their own share out, so a single check shows that no failed
  // command left one behind.
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(Run({"help"}), qelpack::kExitOk);
  EXPECT_NE(out_.str().find("qelpack luapack"), std::string::npos);
}

// Outputs that exist and are not regular files are refused and left exactly as they were. (A
// device is reached through a link only: a broken check must never replace a real one.)
TEST_F(QelpackTest, NonRegularOutputsAreNeverReplaced) {
  WriteText("plain.txt", "hello");
  fs::create_directory(Path("folder"));
  // Opening a FIFO for writing normally blocks until a reader comes, so the command has to decide
  // from the file type before it opens the path; otherwise this test would hang.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  fs::create_symlink(Path("folder"), Path("link-to-folder"));
  fs::create_symlink("/dev/null", Path("link-to-null"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  struct Case {
    std::string out;
    std::string message;
  };
  // The message tells a thing itself apart from a link to it, and the dangling link is refused
  // too, because there is no regular file behind it to replace.
  const Case cases[] = {
      {Path("folder"), Path("folder") + " is a folder, not a regular file; not replaced"},
      {Path("fifo"), Path("fifo") + " is a FIFO, not a regular file; not replaced"},
      {Path("link-to-folder"), Path("link-to-folder") + " is a link to a folder; not replaced"},
      {Path("link-to-null"), Path("link-to-null") + " is a link to a character device; not replaced"},
      {Path("dangling"), Path("dangling") + " is a link to nothing"},
  };
  for (const Case& c : cases) {
    // lstat describes the link itself and not its target. Comparing mode and inode therefore shows
    // both a changed type and a replacement by a new file of the same type.
    struct stat before {}, after {};
    ASSERT_EQ(::lstat(c.out.c_str(), &before), 0);
    EXPECT_EQ(Run({"protect", Path("plain.txt"), c.out}), qelpack::kExitFailure) << c.out;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    ASSERT_EQ(::lstat(c.out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.out;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.out;
  }
  EXPECT_TRUE(fs::is_empty(Path("folder")));
  // The complete set of names is compared, so a temporary file left beside a refused output would
  // fail the test as well.
  EXPECT_EQ(Names(), (std::set<std::string>{"dangling", "fifo", "folder", "link-to-folder", "link-to-null",
                                            "plain.txt"}));

  // A link to a regular file is followed: the file changes, the link stays.
  WriteText("real.p", "old");
  fs::create_symlink(Path("real.p"), Path("link.p"));
  ASSERT_EQ(Run({"protect", Path("plain.txt"), Path("link.p")}), qelpack::kExitOk) << err_.str();
  EXPECT_TRUE(fs::is_symlink(Path("link.p")));
  // Both calls to ReadBytes give temporaries that live until the whole expression ends, so the
  // pointer from the first stays valid during the check.
  EXPECT_TRUE(native::LooksProtected(ReadBytes("real.p").data(), ReadBytes("real.p").size()));
}

// Inputs must be regular files; one over the command's limit is refused from its size alone
// (the files here are sparse: reading them whole would take the limit in memory).
TEST_F(QelpackTest, InputsAreRegularFilesWithinTheLimit) {
  fs::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  // Extending an empty file with resize_file sets its size without writing data, so a file of
  // hundreds of MiB costs almost no time or disk space where the file system supports holes.
  const auto sparse = [&](const std::string& name, uintmax_t size) {
    std::ofstream(Path(name)).close();
    fs::resize_file(Path(name), size);
    return Path(name);
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Sizes are one byte over the limit: 256 << 20 is 268435456, so the first file has 268435457
  // bytes, and 257 << 20 plus 1 gives 269484033. Rows are built in order before the loop starts,
  // so the inspect row can use big.p from the row above it. In the last row the key file does not
  // exist yet, and that is reported before the size of the pack.
  const Case cases[] = {
      {{"protect", Path("folder"), Path("out")}, Path("folder") + " is a folder, not a regular file"},
      {{"protect", Path("fifo"), Path("out")}, Path("fifo") + " is a FIFO, not a regular file"},
      {{"protect", sparse("big.txt", (256u << 20) + 1), Path("out")},
       Path("big.txt") + " is 268435457 bytes, over the limit of 256 MiB"},
      {{"unprotect", sparse("big.p", (257u << 20) + 1), Path("out")},
       Path("big.p") + " is 269484033 bytes, over the limit of 257 MiB"},
      {{"inspect", Path("big.p")}, "over the limit of 257 MiB"},
      {{"verify", "--key-file", Path("k"), sparse("big.pack", (129u << 20) + 1)}, "cannot read " + Path("k")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), qelpack::kExitFailure) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  // With the key file now in place, the same verify command gets past the key and reaches the size
  // check on big.pack, which the table above created.
  ASSERT_EQ(Run({"keygen", Path("k.priv"), Path("k")}), qelpack::kExitOk);
  EXPECT_EQ(Run({"verify", "--key-file", Path("k"), Path("big.pack")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("over the limit of 129 MiB"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(QelpackTest, KeygenNeverLosesAKey) {
  ASSERT_EQ(Run({"keygen", Path("a.key"), Path("a.pub")}), qelpack::kExitOk) << err_.str();
  // The bytes of both halves are kept so that later checks can prove the old pair is unchanged
  // after refused or failed runs.
  const auto privateKey = ReadBytes("a.key"), publicKey = ReadBytes("a.pub");

  // Existing files stay unless --force is given; one path cannot hold both halves.
  EXPECT_EQ(Run({"keygen", Path("a.key"), Path("b.pub")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find(Path("a.key") + " exists; give --force to replace it"), std::string::npos);
  // The public half is guarded in the same way as the private one. The refusal must also leave no
  // b.key, which the comparison of names further down confirms.
  EXPECT_EQ(Run({"keygen", Path("b.key"), Path("a.pub")}), qelpack::kExitFailure);
  fs::create_symlink(Path("a.key"), Path("alias.key"));
  // These are three ways to name one file twice: the same text, a path with a dot component, and a
  // link. c.key does not exist yet, so the second pair has to be recognised from its path, while
  // the third has to be recognised through the file system. --force does not lift this rule.
  for (const auto& [priv, pub] : std::vector<std::pair<std::string, std::string>>{
           {Path("c.key"), Path("c.key")},
           {Path("c.key"), (dir_ / "." / "c.key").string()},
           {Path("a.key"), Path("alias.key")}}) {
    EXPECT_EQ(Run({"keygen", "--force", priv, pub}), qelpack::kExitUsage) << priv << " " << pub;
    EXPECT_NE(err_.str().find("need two different files"), std::string::npos) << err_.str();
  }
  EXPECT_EQ(ReadBytes("a.key"), privateKey);
  EXPECT_EQ(ReadBytes("a.pub"), publicKey);

  // The second half cannot be written: nothing is left behind, the old pair is untouched.
  EXPECT_EQ(Run({"keygen", "--force", Path("a.key"), Path("missing/a.pub")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("cannot write " + Path("missing/a.pub")), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"keygen", Path("new.key"), Path("missing/new.pub")}), qelpack::kExitFailure);
  // The list also proves that new.key is gone: its folder could be written, but a private key
  // without its public half must not remain. No file from the refused runs above may appear
  // either.
  EXPECT_EQ(Names(), (std::set<std::string>{"a.key", "a.pub", "alias.key"}));
  EXPECT_EQ(ReadBytes("a.key"), privateKey);

  // --force replaces both halves with a new pair; the private file stays private.
  ASSERT_EQ(Run({"keygen", "--force", Path("a.key"), Path("a.pub")}), qelpack::kExitOk) << err_.str();
  // A replaced key must differ from the old one, which shows that a new pair was made and the
  // existing one was not just written again.
  EXPECT_NE(ReadBytes("a.key"), privateKey);
  EXPECT_EQ(fs::status(Path("a.key")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.key", "a.pub", "alias.key"}));
}

// Key files name their half; each command takes only the half it needs.
TEST_F(QelpackTest, KeyFilesNameTheirHalf) {
  ASSERT_EQ(Run({"keygen", Path("k.key"), Path("k.pub")}), qelpack::kExitOk);
  const auto text = [&](const std::string& name) {
    const auto b = ReadBytes(name);
    return std::string(b.begin(), b.end());
  };
  // The first line is a label. It has 19 characters for the private half and 18 for the public
  // one, and the line feed makes the lengths 20 and 19.
  EXPECT_EQ(text("k.key").substr(0, 20), "qel-ed25519-private\n");
  EXPECT_EQ(text("k.pub").substr(0, 19), "qel-ed25519-public\n");
  std::string error;
  const auto pub = native::ReadKeyFile(Path("k.pub"), native::KeyHalf::kPublic, error);
  const auto priv = native::ReadKeyFile(Path("k.key"), native::KeyHalf::kPrivate, error);
  // Both results are checked before *priv is used below, because dereferencing an empty optional
  // is undefined behaviour.
  ASSERT_TRUE(pub && priv) << error;
  // Deriving the public key from the private one shows that the two files hold halves of the same
  // pair.
  EXPECT_EQ(native::DeriveEd25519PublicKey(*priv), pub);

  WriteText("src/Main.lua", "return 1");
  // Both halves are written in the same form, so the label is what lets the command notice the
  // mix-up and say which half it was given.
  EXPECT_EQ(Run({"luapack", "--key-file", Path("k.pub"), Path("src"), Path("s1.txt")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find(Path("k.pub") + " holds the public key, not the private key"), std::string::npos)
      << err_.str();
  EXPECT_FALSE(fs::exists(Path("s1.txt")));

  // A key file of the digits alone (as keygen wrote them before) is still read.
  WriteText("old.key", native::KeyToHex(*priv) + "\n");
  EXPECT_EQ(Run({"luapack", "--key-file", Path("old.key"), Path("src"), Path("s1.txt")}), qelpack::kExitOk)
      << err_.str();
  // This is the opposite mix-up: verify wants the public half and gets the private one. The pack
  // itself is good, having just been made with old.key, so the key file is the sole reason to
  // fail.
  EXPECT_EQ(Run({"verify", "--key-file", Path("k.key"), Path("s1.txt")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("holds the private key, not the public key"), std::string::npos) << err_.str();
  WriteText("label.key", "qel-ed25519-secret\n" + native::KeyToHex(*priv) + "\n");
  // The digits are the same ones accepted from old.key, so the refusal comes from the unknown
  // label. A label that is present has to be a known one.
  EXPECT_EQ(Run({"luapack", "--key-file", Path("label.key"), Path("src"), Path("s1.txt")}), qelpack::kExitFailure);
  EXPECT_NE(err_.str().find("names no key half"), std::string::npos) << err_.str();
}

TEST_F(QelpackTest, VerifyChecksTheSignatureAsTheClientDoes) {
  MakeSignedPack("s1.txt");
  ASSERT_EQ(Run({"verify", "--key-file", Path("pub.key"), Path("s1.txt")}), qelpack::kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("signature verified with " + Path("pub.key") + " for pack s1.txt, 2 chunks"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("  Main ("), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("  ui.View ("), std::string::npos) << out_.str();
  // The command ran in this process, so a key that it left in PackSettings would be visible here
  // and would affect later reads.
  EXPECT_FALSE(native::PackSettings::PublicKey().has_value()) << "verify leaves the trust settings as they were";

  // This pack has an outer encrypted layer over the signed data and uses the same key pair as
  // s1.txt. Verify therefore needs both the public key and the --xxtea value.
  MakeSignedPack("s2.txt", {"--xxtea", "outer"});
  ASSERT_EQ(Run({"keygen", Path("other.key"), Path("other.pub")}), qelpack::kExitOk);
  ASSERT_EQ(Run({"luapack", "--unsigned", Path("src"), Path("unsigned.txt")}), qelpack::kExitOk);
  auto damaged = ReadBytes("s1.txt");
  // One bit is flipped and the length stays the same. The byte lies beyond the six letters of
  // s1.txt that follow the header, so the name still matches and the signature check is what
  // fails.
  damaged[native::kPackHeaderSize + 8] ^= 1;
  std::ofstream(Path("damaged.txt"), std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                            std::streamsize(damaged.size()));
  fs::copy_file(Path("s1.txt"), Path("u1.txt"));  // a signed pack standing in for another
  // A signed pack of the first version, which carried no name: the same bytes with version 1.
  auto v1 = ReadBytes("s1.txt");
  // Byte 4 of the header holds the version.
  v1[4] = 1;
  std::ofstream(Path("v1.txt"), std::ios::binary).write(reinterpret_cast<const char*>(v1.data()),
                                                        std::streamsize(v1.size()));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // The expected pack name comes from the file name unless --name is given. That is why u1.txt, a
  // plain copy of s1.txt, fails under its own name and passes with --name s1.txt. The s2.txt pack
  // without its --xxtea value is reported as a wrong key or damaged data, before any signature can
  // be judged.
  const Case cases[] = {
      {{"--key-file", Path("pub.key"), "--xxtea", "outer", Path("s2.txt")}, qelpack::kExitOk, "2 chunks"},
      {{"--key-file", Path("pub.key"), Path("s2.txt")}, qelpack::kExitFailure, "wrong key or damaged data"},
      {{"--key-file", Path("other.pub"), Path("s1.txt")}, qelpack::kExitFailure, "pack signature does not verify"},
      {{"--key-file", Path("pub.key"), Path("damaged.txt")}, qelpack::kExitFailure, "pack signature does not verify"},
      {{"--key-file", Path("pub.key"), Path("unsigned.txt")}, qelpack::kExitFailure, "pack is not signed"},
      {{"--key-file", Path("pub.key"), Path("u1.txt")}, qelpack::kExitFailure,
       "pack was made to be added under another name"},
      {{"--key-file", Path("pub.key"), "--name", "s1.txt", Path("u1.txt")}, qelpack::kExitOk, "for pack s1.txt"},
      {{"--key-file", Path("pub.key"), Path("v1.txt")}, qelpack::kExitFailure, "unsupported pack version"},
      {{"--key-file", Path("pub.key"), Path("src/Main.lua")}, qelpack::kExitFailure, "malformed pack"},
      {{Path("s1.txt")}, qelpack::kExitUsage, "--key-file PUBLIC is required"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.code) << c.message << "\n" << err_.str();
    // Success is reported on the output stream and refusals on the error stream, so joining the
    // two lets one check serve both kinds of row.
    EXPECT_NE((out_.str() + err_.str()).find(c.message), std::string::npos) << out_.str() << err_.str();
  }
}

TEST_F(QelpackTest, InspectShowsTheHeaders) {
  MakeSignedPack("s1.txt");
  MakeSignedPack("s2.txt", {"--xxtea", ""});
  WriteText("plain.txt", "hello");
  ASSERT_EQ(Run({"protect", "--key", "k", Path("plain.txt"), Path("plain.p")}), qelpack::kExitOk);
  auto truncated = ReadBytes("plain.p");
  // Cutting 4 bytes from the end leaves the header whole, so inspect can still read the plain size
  // from it before it finds that data is missing.
  truncated.resize(truncated.size() - 4);
  std::ofstream(Path("cut.p"), std::ios::binary).write(reinterpret_cast<const char*>(truncated.data()),
                                                       std::streamsize(truncated.size()));
  // Version 1 had no name field; a name with a control byte is shown escaped and refused.
  auto v1 = ReadBytes("s1.txt");
  v1[4] = 1;
  std::ofstream(Path("v1.txt"), std::ios::binary).write(reinterpret_cast<const char*>(v1.data()),
                                                        std::streamsize(v1.size()));
  auto badName = ReadBytes("s1.txt");
  // The pack name starts right after the header, so this replaces the second letter: s1.txt turns
  // into an s, a line feed and .txt.
  badName[native::kPackHeaderSize + 1] = '\n';
  std::ofstream(Path("badname.txt"), std::ios::binary).write(reinterpret_cast<const char*>(badName.data()),
                                                             std::streamsize(badName.size()));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> lines;
  };
  // Inspect prints what it can read and then judges it, so refused rows still expect header lines
  // beside the error. A protected file whose content does not open without its key is no failure,
  // because the header alone answers the question. When a pack lies inside a protected buffer, its
  // lines are indented two spaces further.
  const Case cases[] = {
      {{Path("s1.txt")},
       qelpack::kExitOk,
       {": compiled-Lua pack", "  flags 0x0001 (signed)", "  chunks 2", "  pack name s1.txt"}},
      {{Path("s2.txt")},
       qelpack::kExitOk,
       {": protected buffer", "  content: compiled-Lua pack", "    chunks 2", "    flags 0x0001 (signed)"}},
      {{Path("v1.txt")}, qelpack::kExitFailure, {"  version 1", "bad header: unsupported pack version"}},
      {{Path("badname.txt")}, qelpack::kExitFailure, {"  pack name s\\x0a.txt", "bad header: malformed pack"}},
      {{Path("plain.p")},
       qelpack::kExitOk,
       {": protected buffer", "  plain size 5 bytes", "  content: not readable with the empty key"}},
      {{"--key", "k", Path("plain.p")}, qelpack::kExitOk, {"  content: 5 plain bytes (not a compiled-Lua pack)"}},
      {{Path("cut.p")}, qelpack::kExitFailure, {"  plain size 5 bytes", "bad header: protected buffer truncated"}},
      {{Path("plain.txt")}, qelpack::kExitFailure, {"is neither a protected buffer nor a compiled-Lua pack"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"inspect"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.code) << c.args.back() << "\n" << err_.str();
    for (const std::string& line : c.lines)
      EXPECT_NE((out_.str() + err_.str()).find(line), std::string::npos) << line << "\n" << out_.str() << err_.str();
  }
  // The command is run again because out_ holds the text of the latest run alone, and the last row
  // of the table was another file.
  Run({"inspect", Path("v1.txt")});
  EXPECT_EQ(out_.str().find("pack name"), std::string::npos) << "a version 1 pack has no name field\n" << out_.str();
}

// The binary itself: help on standard output, problems on standard error, and the exit codes.
TEST_F(QelpackTest, BinaryReportsThroughItsStreamsAndStatus) {
  // Starting the program checks what calls to Run cannot show: that messages reach the real
  // standard streams and that the result becomes the exit status of the process.
  auto r = testapp::RunProgram(QELPACK_BINARY, {"help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("qelpack verify --key-file PUBLIC"), std::string::npos) << r.out;
  // The steps of a package include the loading screen and the version file's convention.
  EXPECT_NE(r.out.find("7. qelpack uipackage LOADING PACKAGE/Resources/ui/gavix"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("version.json"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  r = testapp::RunProgram(QELPACK_BINARY, {"inspect", "--help"});
  // Help that was asked for counts as success and goes to standard output, unlike the usage error
  // below, which gives 2 and writes to standard error.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: qelpack inspect [--key K] FILE"), std::string::npos) << r.out;
  r = testapp::RunProgram(QELPACK_BINARY, {"protect", "--colour", "x", "a", "b"});
  EXPECT_EQ(r.status, 2);
  // Standard output stays empty on an error, so a script that captures it does not take a message
  // for a result.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown option --colour"), std::string::npos) << r.err;
}

// What keygen relies on to put a file back: a replaced file kept aside until Revert, a new one
// removed; nothing is left beside the target either way.
TEST_F(QelpackTest, OutputFileRevertPutsTheOldFileBack) {
  WriteText("old.txt", "old");
  const std::string bytes = "new";
  {
    qelpack::OutputFile replaced(Path("old.txt"), bytes);
    qelpack::OutputFile created(Path("created.txt"), bytes);
    // Constructing an OutputFile must leave the target alone; the new bytes show up under its name
    // only after Commit.
    EXPECT_EQ(ReadBytes("old.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    replaced.Commit(/*keepOld=*/true);
    created.Commit(/*keepOld=*/true);
    EXPECT_EQ(ReadBytes("old.txt"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    // Revert has two outcomes here: old.txt gets its former content back, while created.txt, which
    // did not exist before, is removed.
    EXPECT_TRUE(replaced.Revert());
    EXPECT_TRUE(created.Revert());
  }
  EXPECT_EQ(ReadBytes("old.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // The check comes after the block, when both objects are destroyed, so neither a temporary file
  // nor a kept copy may be left.
  EXPECT_EQ(Names(), (std::set<std::string>{"old.txt"}));

  // Committed and kept: the kept copy goes when the object does.
  {
    qelpack::OutputFile replaced(Path("old.txt"), bytes);
    // No Revert follows, so leaving the block makes the change final: the new content stays, and
    // the old version can no longer be brought back.
    replaced.Commit(/*keepOld=*/true);
  }
  EXPECT_EQ(ReadBytes("old.txt"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(Names(), (std::set<std::string>{"old.txt"}));
}
