// Installed files of the update folder that their readers refuse: set aside when they differ
// from the list's record (never a package file, never one that matches), so that their next use
// downloads them again from the list's host instead of refusing them at every launch.
#include "bundle_fixture.h"
#include "content_host_fixture.h"
#include "native/ProtectedBuffer.h"
#include "resources/ResourceLists.h"

namespace restest {
namespace {

class DamagedFileTest : public WithContentHost<BundleTest> {
 protected:
  // The list of a bundle, a protected table and a plain text; every file on the host, each
  // installed in the update folder as an earlier download left it.
  void SetUp() override {
    WithContentHost<BundleTest>::SetUp();
    const auto table = native::ProtectBuffer(reinterpret_cast<const std::uint8_t*>("table"), 5, std::string("k"));
    const std::string crate =
        R"({"name": "crate", "assets": [{"type": "TextAsset", "name": "note", "text": "the note's payload"}]})";
    layout_ = reslists::LayOutResources({{"d3/crate", Bundle(crate), 2},
                                         {"cfg/table.bytes", table, 2},
                                         {"doc/plain.txt", Bytes("plain text"), 2}},
                                        "cn");
    for (const auto& f : layout_.files) {
      WriteFile(cdn_ / f.path, AsText(f.bytes));
      if (f.path.starts_with("GameAssets/")) WriteFile(Update() / f.path, AsText(f.bytes));
    }
    const auto lines = reslists::SplitLines(layout_.listText);
    ResourceFileBook::instance()->LoadResourceMapFromStrings(&lines, 0);
    DownloadHelper::AddDownloadHost(server_->Url("/cdn/"));
  }
  static std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  static fs::path Installed(const fs::path& root, const std::string& path) {
    return root / ResourceFileBook::instance()->GetFileMd5Path(path).value_or("?");
  }
  // Changes one byte in the middle of the installed file.
  void Damage(const fs::path& file) {
    std::string bytes = ReadFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    WriteFile(file, bytes);
  }

  reslists::ResourceLayout layout_;
};

TEST_F(DamagedFileTest, OnlyADamagedInstalledFileOfTheListIsSetAside) {
  auto book = ResourceFileBook::instance();
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> change;
    bool setAside;
  };
  const std::string plain = "doc/plain.txt";
  const Case cases[] = {
      {"matching its record", plain, [] {}, false},
      {"one byte changed", plain, [&] { Damage(Installed(Update(), plain)); }, true},
      {"cut short", plain, [&] { WriteFile(Installed(Update(), plain), "plain"); }, true},
      {"only in the package, damaged",
       plain,
       [&] {
         fs::remove(Installed(Update(), plain));
         WriteFile(Installed(Package(), plain), "damaged package copy");
       },
       false},
      {"not listed", "doc/unlisted.txt", [&] { WriteFile(Update() / "doc/unlisted.txt", "x"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Installed(Update(), plain), "plain text");
    fs::remove(Installed(Package(), plain));
    book->Add(*book->GetFileMd5Path(plain));
    c.change();
    const std::string packageCopy = ReadFile(Installed(Package(), plain));
    const std::string before = ReadFile(Installed(Update(), c.path));
    EXPECT_EQ(book->SetAsideDamagedFile(c.path), c.setAside);
    EXPECT_EQ(fs::exists(Installed(Update(), c.path)), !c.setAside && !before.empty());
    EXPECT_EQ(ReadFile(Installed(Update(), c.path)), c.setAside ? "" : before);
    std::string full;
    book->ForceUseIOFullPath = false;  // the map rule: the location entry itself
    if (c.setAside) {
      EXPECT_EQ(book->GetAssetFullPath(c.path, full), EExistLocation::Server);
    }
    book->ForceUseIOFullPath = true;
    EXPECT_EQ(ReadFile(Installed(Package(), plain)), packageCopy);
  }

  // The plain operation refuses what is no installed file under the update root.
  WriteFile(root_ / "outside.txt", "keep");
  EXPECT_FALSE(book->SetAsideUpdateFile("../outside.txt"));
  EXPECT_FALSE(book->SetAsideUpdateFile("GameAssets"));
  EXPECT_FALSE(book->SetAsideUpdateFile(""));
  EXPECT_EQ(ReadFile(root_ / "outside.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(Update() / "GameAssets"));
  EXPECT_TRUE(book->SetAsideUpdateFile("GameAssets/none/missing.txt"));  // nothing is left there
}

// The bundle loader (a damaged archive), the asset loader (a damaged payload of an archive that
// opens) and the raw-file loader (a protected file that no longer decrypts): the use that meets
// the damage fails, the next one downloads the file again from the host and succeeds.
TEST_F(DamagedFileTest, TheNextUseOfARefusedInstalledFileDownloadsItAgain) {
  // What a use of the file gave ("" when it failed), and whether it downloaded the file.
  struct Use {
    std::string result;
    bool downloaded;
  };
  auto loadNote = [&] {
    auto asset = front->LoadAssetAsync("d3/crate", "note", nullptr, 2, LoaderArgs{&engine::TextAsset::StaticType()});
    EXPECT_TRUE(Run([&] { return asset->isCompleted(); }));
    const auto note = engine::RefCast<engine::TextAsset>(asset->asset());
    Use use{asset->isSuccess() && note ? note->text() : "", asset->hasDownloaded()};
    front->DestroyLoader(asset);
    front->ForceCollectAssets();  // the asset loader, which releases its bundle loader,
    front->ForceCollectAssets();  // then that one
    return use;
  };
  auto loadTable = [&] {
    auto raw = front->LoadBinaryAssetAsync("cfg/table.bytes", nullptr, 2, LoaderArgs{std::string("k")});
    EXPECT_TRUE(Run([&] { return raw->isCompleted(); }));
    Use use{raw->rawData ? Text(raw->rawData) : "", raw->hasDownloaded()};
    front->DestroyLoader(raw);
    front->ForceCollectAssets();
    return use;
  };
  ASSERT_EQ(loadNote().result, "the note's payload");
  ASSERT_EQ(loadTable().result, "table");

  const std::string archive = ReadFile(Installed(Update(), "d3/crate"));
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case bundleCases[] = {
      // The zip's central directory is at its end: the archive no longer opens.
      {"archive", [&] { WriteFile(Installed(Update(), "d3/crate"), archive.substr(0, archive.size() - 10)); }},
      // A byte of the stored text: the archive opens, the payload's CRC fails.
      {"payload",
       [&] {
         std::string bytes = archive;
         const auto at = bytes.find("the note's payload");
         ASSERT_NE(at, std::string::npos);
         bytes[at] = 'X';
         WriteFile(Installed(Update(), "d3/crate"), bytes);
       }},
  };
  for (const auto& c : bundleCases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const Use refused = loadNote();
    EXPECT_EQ(refused.result, "");
    EXPECT_FALSE(refused.downloaded);
    EXPECT_FALSE(fs::exists(Installed(Update(), "d3/crate")));
    const Use next = loadNote();
    EXPECT_EQ(next.result, "the note's payload");
    EXPECT_TRUE(next.downloaded);
    EXPECT_EQ(ReadFile(Installed(Update(), "d3/crate")), archive);
  }

  Damage(Installed(Update(), "cfg/table.bytes"));
  EXPECT_EQ(loadTable().result, "");
  const Use next = loadTable();
  EXPECT_EQ(next.result, "table");
  EXPECT_TRUE(next.downloaded);
}

}  // namespace
}  // namespace restest
