// The resource book's roots and location rules on real package and update folders.
#include "foundation/XPlayerPrefs.h"
#include "platform/SDKManager.h"
#include "foundation/XStringTools.h"
#include "res_fixture.h"
#include "resources/ResourceLists.h"

namespace restest {
namespace {

// The first two characters also name the folder, so kMd5A is stored under GameAssets/aa/. These
// digests serve as file names here and are not the hashes of the texts written to the files.
const std::string kMd5A = "aa000000000000000000000000000001";
const std::string kMd5B = "bb000000000000000000000000000002";
const std::string kMd5C = "cc000000000000000000000000000003";

// Builds a small world with one file for each outcome: in both roots, in the package alone, on the
// server alone, and two unlisted files, one per root. The tests then ask the book where a path
// leads and compare the location together with the full path.
class BookPathsTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    book_ = ResourceFileBook::instance();
    // a.txt in both roots, b.png in the package only, c.ab on the server only.
    WriteFile(Package() / ("GameAssets/aa/" + kMd5A + ".txt"), "package a");
    // The two copies of a.txt differ in their text, so a read shows which root it was served from.
    WriteFile(Update() / ("GameAssets/aa/" + kMd5A + ".txt"), "update a");
    WriteFile(Package() / ("GameAssets/bb/" + kMd5B + ".png"), "package b");
    WriteFile(Package() / "plain/unlisted.txt", "unlisted in package");
    WriteFile(Update() / "plain/updated.txt", "unlisted in update");
    // A row starts with the game path and the digest; the fifth field is the size, 7 for d3/c.ab.
    // The optional last field is the extension added to the stored name. c.ab has none, so it is
    // stored as the bare digest.
    const std::vector<std::string> lines = {
        "['ui/a.txt','" + kMd5A + "','0','0','9','.txt']",
        "['ui/b.png','" + kMd5B + "','0','0','9','.png']",
        "['d3/c.ab','" + kMd5C + "','0','0','7']",
    };
    // The views point into the strings of lines, so that vector must stay alive and unchanged
    // while they are in use.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    book_->LoadResourceMapFromStrings(&views, 0);
  }
  // Returns the location and the path written to the out parameter as one pair, so a test can
  // compare both in a single step.
  std::pair<EExistLocation, std::string> Resolve(const std::string& path) {
    std::string full;
    const EExistLocation where = book_->GetAssetFullPath(path, full);
    return {where, full};
  }
  std::string U(const std::string& rel) const { return Update().string() + "/" + rel; }
  std::shared_ptr<ResourceFileBook> book_;
};

TEST_F(BookPathsTest, RootsAreSetAtCreationAndTheHooksReachTheBook) {
  EXPECT_EQ(book_->GetLocalStorePath(), Package().string() + "/");
  EXPECT_EQ(book_->GetUpdateStorePath(), Update().string() + "/");
  // Downloads are saved under the same root that the book searches for updates, trailing slash
  // included.
  EXPECT_EQ(DownloadHelper::s_fileSaveRoot, Update().string() + "/");
  EXPECT_EQ(book_->GetProductPath(), "");
  EXPECT_TRUE(book_->IsInMobile());
  EXPECT_FALSE(book_->IsInPC());
  EXPECT_EQ(book_->GetSupportTextureFormat(), "astc");
  int repairs = 0;
  // The handler replaces the book's repair, so the count shows that the platform hook reaches the
  // book exactly once.
  ResourceFileBook::Hotfix0_QuickFixClient.Set([&](ResourceFileBook*) { ++repairs; });
  PlatformHooks::QuickFixClient();
  EXPECT_EQ(repairs, 1);
  TakeLogLines();
  PlatformHooks::UpdateFreeDiskSize();  // no platform facade here: -1, logged and not handed over
  EXPECT_TRUE(Logged("has -1 bytes free space"));
}

TEST_F(BookPathsTest, FreeDiskSpaceIsMeasuredAtCreationAndAgainOnTheFacadesAnswer) {
  std::vector<std::int64_t> handed;
  // Captures the sizes handed to the download manager. The fixture's own book was created before
  // this handler was set, so its measurement is not in the list.
  DownloadManager::Hotfix0_SetFreeDiskSize.Set([&](std::int64_t size) { handed.push_back(size); });
  auto sdk = engine::GameObject::Create("SDKManager")->AddComponent<SDKManager>();
  sdk->Initialize();
  host::AndroidHost::UpdateConfig([](host::HostConfig& c) { c.freeDiskSpace = 123456789; });
  // Measuring happens when the book is created, so the old one is dropped after the facade and its
  // configured size are in place. The instance() call below then builds a new book that sees them.
  ResourceFileBook::ResetForTests();
  TakeLogLines();
  ResourceFileBook::instance();
  EXPECT_EQ(handed, std::vector<std::int64_t>{123456789});
  const auto lines = TakeLogLines();
  // 123456789 / 1048576 is about 117.7376, so the figure in brackets is in units of 1024 * 1024
  // bytes.
  EXPECT_EQ(CountLogged(lines, "has 123456789 bytes free space. (117.73"), 1) << ::testing::PrintToString(lines);
  host::AndroidHost::UpdateConfig([](host::HostConfig& c) { c.freeDiskSpace = 42; });
  // The size is read again at this call, so the changed value 42 arrives as a second entry and not
  // as a repeat of the first.
  PlatformHooks::UpdateFreeDiskSize();
  EXPECT_EQ(handed, (std::vector<std::int64_t>{123456789, 42}));
}

TEST_F(BookPathsTest, TheProbingRuleTriesTheUpdateFolderThenThePackage) {
  struct Case {
    std::string path;
    EExistLocation where;
    std::string full;
  };
  // The update copy wins when both roots have the file. An update hit returns a path with the root
  // in front, while a package hit stays relative to the package. A listed file found in neither
  // folder counts as Server, and an unlisted one gives None with the input path handed back
  // unchanged. The last row names a file that does exist, so its None comes from the form of the
  // path.
  const Case cases[] = {
      {"ui/a.txt", EExistLocation::Update, U("GameAssets/aa/" + kMd5A + ".txt")},
      {"ui/b.png", EExistLocation::Local, "GameAssets/bb/" + kMd5B + ".png"},
      {"d3/c.ab", EExistLocation::Server, "GameAssets/cc/" + kMd5C},
      {"plain/unlisted.txt", EExistLocation::Local, "plain/unlisted.txt"},
      {"plain/updated.txt", EExistLocation::Update, U("plain/updated.txt")},
      {"plain/missing.txt", EExistLocation::None, "plain/missing.txt"},
      // Paths that would leave a root name no file of the game.
      {"../persistent/plain/updated.txt", EExistLocation::None, "../persistent/plain/updated.txt"},
      {"plain/../../persistent/plain/updated.txt", EExistLocation::None, "plain/../../persistent/plain/updated.txt"},
      {Update().string() + "/plain/updated.txt", EExistLocation::None, Update().string() + "/plain/updated.txt"},
  };
  for (const auto& c : cases) {
    auto [where, full] = Resolve(c.path);
    EXPECT_EQ(where, c.where) << c.path;
    EXPECT_EQ(full, c.full) << c.path;
  }
  // Being listed for the server is enough for IsResourceExistIO, whereas IsResourceExistUpdateIO
  // rejects b.png because its file is in the package alone.
  EXPECT_TRUE(book_->IsResourceExistIO("d3/c.ab"));
  EXPECT_FALSE(book_->IsResourceExistIO("plain/missing.txt"));
  EXPECT_TRUE(book_->IsResourceExistUpdateIO("ui/a.txt"));
  EXPECT_FALSE(book_->IsResourceExistUpdateIO("ui/b.png"));
}

TEST_F(BookPathsTest, OffAndroidThePackageIsAFolderUnderItsRoot) {
  // With a desktop player the package is read as an ordinary folder, so a package hit now carries
  // the package root, where the previous test expected a relative path.
  engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
  auto [where, full] = Resolve("ui/b.png");
  EXPECT_EQ(where, EExistLocation::Local);
  EXPECT_EQ(full, Package().string() + "/GameAssets/bb/" + kMd5B + ".png");
  EXPECT_EQ(Text(BinaryAssetLoader::LoadAssetData("ui/b.png")), "package b");
  EXPECT_EQ(Resolve("../Assets/StreamingAssets/plain/unlisted.txt").first, EExistLocation::None);
}

TEST_F(BookPathsTest, TheMapRuleReadsTheLocationMap) {
  // Switches path resolution from probing the disk to looking in m_existFiles, which is why the
  // entries are set by hand below.
  book_->ForceUseIOFullPath = false;
  book_->m_existFiles.set_Item("GameAssets/aa/" + kMd5A + ".txt", EExistLocation::LocalAndUpdate);
  book_->m_existFiles.set_Item("GameAssets/bb/" + kMd5B + ".png", EExistLocation::Local);
  book_->m_existFiles.set_Item("plain/unlisted.txt", EExistLocation::Local);
  // LocalAndUpdate resolves to Update, the same preference as in the probing rule.
  EXPECT_EQ(Resolve("ui/a.txt"), std::make_pair(EExistLocation::Update, U("GameAssets/aa/" + kMd5A + ".txt")));
  EXPECT_EQ(Resolve("ui/b.png"), std::make_pair(EExistLocation::Local, "GameAssets/bb/" + kMd5B + ".png"));
  // The file is in the resource list but has no location entry, so it counts as Server. Unlike the
  // probing rule, this one leaves the path empty for Server and None.
  EXPECT_EQ(Resolve("d3/c.ab"), std::make_pair(EExistLocation::Server, std::string()));
  EXPECT_EQ(Resolve("plain/unlisted.txt"), std::make_pair(EExistLocation::Local, std::string("plain/unlisted.txt")));
  EXPECT_EQ(Resolve("plain/nowhere.txt"), std::make_pair(EExistLocation::None, std::string()));
  // Clear also puts the flag back to probing, so a caller that wants the map rule has to choose it
  // again afterwards.
  book_->Clear();
  EXPECT_TRUE(book_->ForceUseIOFullPath);
  EXPECT_EQ(book_->m_gameResDict.Count(), 0);
}

TEST_F(BookPathsTest, AddAndRemoveFollowTheirTable) {
  // A row reads: location before, then the location after Add and after Remove, with nullopt for
  // no entry. For example, Local becomes LocalAndUpdate on Add. Remove drops the entry except for
  // LocalAndUpdate, where the package copy remains as Local.
  const std::pair<std::optional<EExistLocation>, std::pair<std::optional<EExistLocation>, std::optional<EExistLocation>>>
      table[] = {
          {std::nullopt, {EExistLocation::Update, std::nullopt}},
          {EExistLocation::Local, {EExistLocation::LocalAndUpdate, std::nullopt}},
          {EExistLocation::Update, {EExistLocation::Update, std::nullopt}},
          {EExistLocation::LocalAndUpdate, {EExistLocation::Update, EExistLocation::Local}},
          {EExistLocation::None, {EExistLocation::Update, std::nullopt}},
          {EExistLocation::Server, {EExistLocation::Update, std::nullopt}},
      };
  auto at = [&](const std::string& p) -> std::optional<EExistLocation> {
    EExistLocation w;
    if (!book_->m_existFiles.TryGetValue(p, w)) return std::nullopt;
    return w;
  };
  int i = 0;
  for (const auto& [before, after] : table) {
    // Add and Remove get separate keys, so neither result affects the other. The increment sits in
    // the second initialiser, which runs after the first, so both names share one number, such as
    // add0 and remove0.
    const std::string add = "add" + std::to_string(i), rem = "remove" + std::to_string(i++);
    // The first row skips the seeding, so both calls meet a path that the map has never held.
    if (before) {
      book_->m_existFiles.set_Item(add, *before);
      book_->m_existFiles.set_Item(rem, *before);
    }
    book_->Add(add);
    book_->Remove(rem);
    EXPECT_EQ(at(add), after.first) << add;
    EXPECT_EQ(at(rem), after.second) << rem;
  }
}

TEST_F(BookPathsTest, ExistenceTestsAndListedPaths) {
  // Both outputs start with junk values to prove that a failed lookup overwrites them, with
  // nullopt and -1, instead of leaving old data behind. The path fails because it is not in the
  // list, even though its file is in the package.
  std::optional<std::string> md5 = "x";
  std::int32_t size = 5;
  EXPECT_EQ(book_->GetFileMd5PathAndSize("plain/unlisted.txt", md5, size), std::nullopt);
  EXPECT_EQ(md5, std::nullopt);
  EXPECT_EQ(size, -1);
  // The answer comes from the list alone: c.ab has no file in either folder, yet its path, digest
  // and size are returned.
  EXPECT_EQ(book_->GetFileMd5PathAndSize("d3/c.ab", md5, size), "GameAssets/cc/" + kMd5C);
  EXPECT_EQ(md5, kMd5C);
  EXPECT_EQ(size, 7);
  book_->m_existFiles.set_Item("GameAssets/bb/" + kMd5B + ".png", EExistLocation::Local);
  EXPECT_TRUE(book_->IsResourceExist("ui/b.png"));
  EXPECT_FALSE(book_->IsResourceExist("d3/c.ab"));  // only on a server
  EXPECT_TRUE(book_->IsResourceExistGame("d3/c.ab"));
  EXPECT_FALSE(book_->IsResourceExistGame("plain/nothing"));
}

TEST_F(BookPathsTest, CompareMd5IsExactAndLowerCase) {
  // The digest is taken from the text of the update copy, not from the listed kMd5A, so the match
  // shows that the file's content is hashed and that the update copy is the one read.
  const std::string md5 = XStringTools::StringToMD5("update a");
  EXPECT_TRUE(book_->CompareMd5("ui/a.txt", md5));
  std::string upper = md5;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(book_->CompareMd5("ui/a.txt", upper));
  EXPECT_FALSE(book_->CompareMd5("d3/c.ab", md5));  // on the server: no synchronous read
  EXPECT_FALSE(book_->CompareMd5("plain/missing.txt", md5));
}

TEST_F(BookPathsTest, SynchronousReadsNeverDownload) {
  // With a host registered, the null result below comes from the rule against synchronous
  // downloads and not from having nowhere to download from.
  DownloadHelper::AddDownloadHost("http://127.0.0.1:9/");
  TakeLogLines();
  EXPECT_EQ(BinaryAssetLoader::LoadAssetData("d3/c.ab"), nullptr);
  // The log line says that a file on the server cannot be loaded with a synchronous method. A path
  // found nowhere also returns null but logs a different line, so the two failures can be told
  // apart.
  EXPECT_TRUE(Logged("不能用同步的方法加载服务器上的文件： d3/c.ab"));
  EXPECT_EQ(Text(BinaryAssetLoader::LoadAssetData("ui/a.txt")), "update a");
  EXPECT_EQ(Text(BinaryAssetLoader::LoadAssetData("ui/b.png")), "package b");
  EXPECT_EQ(BinaryAssetLoader::LoadAssetString("plain/unlisted.txt"), "unlisted in package");
  EXPECT_EQ(BinaryAssetLoader::LoadAssetData("plain/missing.txt"), nullptr);
  EXPECT_TRUE(Logged("plain/missing.txt不存在"));
}

}  // namespace
}  // namespace restest
