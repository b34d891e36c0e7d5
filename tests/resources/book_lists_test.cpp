// The package list and the resource list: the launch reading, the record rules, and the
// scripts' update of the list from a content host, on content laid out as qelpack lays it out.
#include <sstream>

#include "app/qelpack/QelpackCommands.h"
#include "content_host_fixture.h"
#include "foundation/XFile.h"
#include "foundation/XStringTools.h"
#include "res_fixture.h"
#include "resources/ResourceLists.h"

namespace restest {
namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ListsTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    book_ = ResourceFileBook::instance();
  }
  void TearDown() override {
    book_ = nullptr;
    ResTest::TearDown();
  }
  // Writes a layout's files under `dir`.
  static void Put(const fs::path& dir, const reslists::ResourceLayout& layout) {
    for (const auto& f : layout.files) WriteFile(dir / f.path, std::string(f.bytes.begin(), f.bytes.end()));
  }
  // Runs qelpack in process; its output is kept for the test's messages.
  static void Qelpack(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ASSERT_EQ(qelpack::Run(args, out, err), 0) << err.str();
  }
  // The package, made by qelpack: resources of three sections, their list, and the package list
  // over every file of the package.
  void MakePackage(const std::string& language = "cn", bool localizedPackageList = false) {
    const fs::path src = root_ / "content";
    WriteFile(src / "ui/launch.png", "launch");
    WriteFile(src / "lua/s1.txt", "pack one");
    WriteFile(src / "d3/later.ab", "later");
    WriteFile(src / "noext", "no extension");
    WriteFile(root_ / "paths.txt", "ui/launch.png\n\nlua/s1.txt\n\nd3/later.ab\nnoext\n");
    Qelpack({"reslist", "--language", language, src.string(), (root_ / "paths.txt").string(), Package().string()});
    WriteFile(Package() / "plain/readme.txt", "plain");
    if (localizedPackageList)
      Qelpack({"pkglist", "--language", language, Package().string()});
    else
      Qelpack({"pkglist", Package().string()});
  }
  void Launch() {
    auto task = engine::TaskScheduler::Start(book_->InitializeAsync());
    ASSERT_TRUE(FramesUntil([&] { return task.IsDone(); }));
  }
  std::optional<EExistLocation> At(const std::string& path) {
    EExistLocation w;
    if (!book_->m_existFiles.TryGetValue(path, w)) return std::nullopt;
    return w;
  }
  void Lines(const std::vector<std::string>& lines, int emptyLines) {
    std::vector<std::string_view> v(lines.begin(), lines.end());
    book_->LoadResourceMapFromStrings(&v, emptyLines);
  }
  std::shared_ptr<ResourceFileBook> book_;
};

TEST_F(ListsTest, TheLaunchReadsThePackageListAndTwoSectionsOfTheResourceList) {
  MakePackage();
  TakeLogLines();
  Launch();
  const auto lines = TakeLogLines();
  const std::string launchMd5 = XStringTools::StringToMD5("launch");
  EXPECT_EQ(At("GameAssets/" + launchMd5.substr(0, 2) + "/" + launchMd5 + ".png"), EExistLocation::Local);
  EXPECT_EQ(At("plain/readme.txt"), EExistLocation::Local);
  EXPECT_EQ(At("ResList/cn_astc.txt"), EExistLocation::Local);
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("ui/launch.png"));
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("lua/s1.txt"));
  EXPECT_FALSE(book_->m_gameResDict.ContainsKey("d3/later.ab"));  // section 2 waits for the scripts
  EXPECT_TRUE(book_->m_launchResDict.ContainsKey("ui/launch.png"));
  EXPECT_FALSE(book_->m_launchResDict.ContainsKey("lua/s1.txt"));
  EXPECT_EQ(book_->GetRawResInfo("d3/later.ab")->md5(), XStringTools::StringToMD5("later"));
  ASSERT_TRUE(book_->resListLoader);
  EXPECT_TRUE(book_->resListLoader->isSuccess());
  EXPECT_EQ(CountLogged(lines, "2 file(s) exist in package1, and 1 launch asset(s)"), 1);
  // A listed launch file now loads from the package by its logical path.
  auto l = LoaderCache::AutoNew<BinaryAssetLoader>("", "lua/s1.txt", 1, false, std::nullopt);
  Frames(2);
  EXPECT_EQ(Text(l->rawData), "pack one");
  // The package list's loader was force-released and is swept.
  LoaderCache::ForceGcCollect();
  EXPECT_EQ(LoaderCache::GetRefCount<BinaryAssetLoader>("AssetOptimize/ttttt.txt"), 0);
}

// The launch reads both lists in the bytes that hold them; where a script replaced a step that
// makes or reads their text, that step is asked and its answer is what the launch reads. The
// package list's loader, asked for again before the sweep, still gives its whole text.
TEST_F(ListsTest, TheLaunchReadsTheListsTextsThroughTheStepsScriptsReplace) {
  const std::string m = "0123456789abcdef0123456789abcdef";
  const std::string record = "['d3/scripted.ab','" + m + "','0','0','7','.ab']\n";
  std::string scanned;
  struct Case {
    const char* name;
    std::function<void()> fill;
    std::optional<std::vector<std::string>> existing;  // the location map's keys; none: the package list's
    std::vector<std::string> inUse;                    // the in-use map's keys, in order
    bool scannedByScript;
    const char* keptText;  // what the loader gives afterwards (it keeps a text once made); null: the file's
  };
  const std::vector<std::string> listed = {"ui/launch.png", "lua/s1.txt"};
  const Case cases[] = {
      {"no slot", [] {}, std::nullopt, listed, false, nullptr},
      {"decodeAsUtf8String",
       [] {
         BinaryAssetLoader::Hotfix0_get_decodeAsUtf8String.Set(
             [](BinaryAssetLoader*) -> std::optional<std::string> { return "plain/getter.txt\n"; });
       },
       std::vector<std::string>{"plain/getter.txt"}, listed, false, nullptr},
      {"DecodeDataAsUtf8String",
       [] {
         BinaryAssetLoader::Hotfix0_DecodeDataAsUtf8String.Set(
             [](const BytesPtr&) -> std::optional<std::string> { return "plain/decoder.txt\n"; });
       },
       std::vector<std::string>{"plain/decoder.txt"}, listed, false, "plain/decoder.txt\n"},
      {"ScanLocalResList",
       [&scanned] {
         ResourceFileBook::Hotfix0_ScanLocalResList.Set(
             [&scanned](ResourceFileBook*, const std::string& content, bool) { scanned = content; });
       },
       std::vector<std::string>{}, listed, true, nullptr},
      {"GetResListString",
       [record] {
         ResourceFileBook::Hotfix0_GetResListString.Set(
             [record](ResourceFileBook*, const BinaryAssetLoaderPtr&) -> std::optional<std::string> { return record; });
       },
       std::nullopt, {"d3/scripted.ab"}, false, nullptr},
  };
  MakePackage();
  const auto bytes = XFile::ReadAllBytes((Package() / "AssetOptimize/ttttt.txt").string());
  ASSERT_TRUE(bytes);
  const std::string packageList(bytes->begin(), bytes->end());
  const auto keys = [](const auto& map) {
    std::vector<std::string> out;
    for (const auto& kv : map) out.emplace_back(kv.Key());
    return out;
  };
  // What the package list's text gives when scanned as a text.
  book_->ScanLocalResList(packageList, false);
  const std::vector<std::string> packageFiles = keys(book_->m_existFiles);
  ASSERT_EQ(packageFiles.size(), 7u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HotfixSlotBase::ClearAll();
    scanned.clear();
    c.fill();
    Launch();
    EXPECT_EQ(keys(book_->m_existFiles), c.existing.value_or(packageFiles));
    EXPECT_EQ(keys(book_->m_gameResDict), c.inUse);
    EXPECT_EQ(scanned, c.scannedByScript ? packageList : "");
    HotfixSlotBase::ClearAll();
    // Released by the launch, not yet swept: the same loader, with its bytes.
    auto again = LoaderCache::AutoNew<BinaryAssetLoader>("", "AssetOptimize/ttttt.txt", 1, false, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->decodeAsUtf8String(), c.keptText ? std::string(c.keptText) : packageList);
    again->Release();
    LoaderCache::ForceGcCollect();
  }
}

// An installed list that cannot be read (a damaged update) is set aside: the launch reads the
// package's list, and the next launch finds no damaged file.
TEST_F(ListsTest, ADamagedInstalledResourceListFallsBackToThePackagesAndIsSetAside) {
  MakePackage();
  WriteFile(Update() / "ResList/cn_astc.txt", "not a protected buffer");
  TakeLogLines();
  Launch();
  const auto lines = TakeLogLines();
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("ui/launch.png"));
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("lua/s1.txt"));
  EXPECT_FALSE(fs::exists(Update() / "ResList/cn_astc.txt"));
  EXPECT_EQ(At("ResList/cn_astc.txt"), EExistLocation::Local);
  ASSERT_TRUE(book_->resListLoader);
  EXPECT_TRUE(book_->resListLoader->isSuccess());
  EXPECT_EQ(CountLogged(lines, "ResList/cn_astc.txt: its next use takes it from a content host"), 1);

  // The next launch reads the package's list at once.
  ResourceFileBook::ResetForTests();
  LoaderCache::ClearCaches();
  book_ = ResourceFileBook::instance();
  TakeLogLines();
  Launch();
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("lua/s1.txt"));
  EXPECT_EQ(CountLogged(TakeLogLines(), "读不到资源列表"), 0);
}

TEST_F(ListsTest, TheLanguageNamesBothLists) {
  ResourceSeams::language = [] { return "EN"; };
  MakePackage("EN", true);
  Launch();
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("lua/s1.txt"));
  EXPECT_EQ(book_->GetResListFilePath("EN"), "ResList/en_astc.txt");
  EXPECT_EQ(book_->GetResListUrl("EN", "abcdef"), "ResList/ab/abcdef_en_astc.txt");
}

TEST_F(ListsTest, WithoutListsTheLaunchGoesOnAndPathsResolveUnderTheirOwnNames) {
  WriteFile(Package() / "lua/s0.txt", "s0");
  TakeLogLines();
  Launch();
  const auto lines = TakeLogLines();
  EXPECT_EQ(CountLogged(lines, "load AssetOptimize/ttttt.txt end, error = "), 1);
  EXPECT_EQ(CountLogged(lines, "读不到资源列表ResList/cn_astc.txt的内容？？？"), 1);
  EXPECT_EQ(book_->m_gameResDict.Count(), 0);
  std::string full;
  EXPECT_EQ(book_->GetAssetFullPath("lua/s0.txt", full), EExistLocation::Local);
}

TEST_F(ListsTest, PackageListLines) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  book_->ScanLocalResList(
      "GameAssets/01/" + md5 + ".ab=d3/first.ab\r\n"
      "  other/file.txt=ui/alias.txt  \n"
      "GameAssets/01/" + md5 + ".ab=d3/second.ab\n"
      "GameAssets/x=d3/short.ab\n"
      "ResList/" + md5 + "_cn_astc.txt=ResList/cn_astc.txt\n"
      "\n"
      "GameAssets/02/" + md5 + "extra.png=ui/later.png=ignored\n"
      "=ui/nofile.png\n",
      false);
  EXPECT_FALSE(book_->m_existFiles.ContainsKey(""));  // "=logical" names no file
  EXPECT_EQ(At("other/file.txt"), EExistLocation::Local);
  EXPECT_EQ(book_->GetRawResInfo("ui/alias.txt"), nullptr);  // outside both folders: location only
  ASSERT_NE(book_->GetRawResInfo("d3/first.ab"), nullptr);
  EXPECT_EQ(book_->GetRawResInfo("d3/first.ab")->md5(), md5);  // exactly the 32 characters
  EXPECT_EQ(book_->GetRawResInfo("d3/second.ab"), nullptr);  // the repeated physical path is ignored
  EXPECT_EQ(book_->GetRawResInfo("d3/short.ab")->md5(), "");   // too short to hold an MD5
  EXPECT_EQ(book_->GetRawResInfo("ResList/cn_astc.txt")->md5(), md5);
  EXPECT_EQ(book_->GetRawResInfo("ui/later.png")->md5(), md5);
  EXPECT_TRUE(book_->m_launchResDict.ContainsKey("d3/first.ab"));
  EXPECT_FALSE(book_->m_launchResDict.ContainsKey("ResList/cn_astc.txt"));
  EXPECT_FALSE(book_->m_launchResDict.ContainsKey("ui/later.png"));
  EXPECT_EQ(book_->m_gameResDict.Count(), 0);  // cacheMd5 false
  book_->ScanLocalResList("GameAssets/03/" + md5 + "=d3/cached.ab\n", true);
  EXPECT_TRUE(book_->m_gameResDict.ContainsKey("d3/cached.ab"));
}

// A package list longer than the scan's runs of lines: sections, a repeated physical path and a
// repeated logical path in later runs give the maps line by line.
TEST_F(ListsTest, LongPackageListsReadAsLineByLine) {
  const auto physical = [](int i) {
    char md5[33];
    std::snprintf(md5, sizeof md5, "%032x", i);
    return "GameAssets/" + std::string(md5, 2) + "/" + md5 + ".ab";
  };
  const auto logical = [](int i) { return "d/" + std::to_string(i) + ".ab"; };
  std::string text;
  for (int i = 0; i < 40; ++i) {
    if (i == 35)
      text += physical(3) + "=d/dup.ab\n";  // a repeated physical path: the whole line is ignored
    else if (i == 36)
      text += physical(36) + "=" + logical(5) + "\n";  // a repeated logical path: the later line wins
    else
      text += physical(i) + "=" + logical(i) + "\n";
    if (i == 17) text += "\n";    // section 0: lines 0 to 17
    if (i == 30) text += "\n\n";  // two empty lines
  }
  book_->ScanLocalResList(text, false);
  std::vector<std::string> files, raw, launch;
  for (const auto& kv : book_->m_existFiles) files.emplace_back(kv.Key());
  for (const auto& kv : book_->m_rawGameResDict) raw.emplace_back(kv.Key());
  for (const auto& kv : book_->m_launchResDict) launch.emplace_back(kv.Key());
  std::vector<std::string> wantFiles, wantRaw, wantLaunch;
  for (int i = 0; i < 40; ++i) {
    if (i != 35) wantFiles.push_back(physical(i));
    if (i != 35 && i != 36) wantRaw.push_back(logical(i));
    if (i < 18) wantLaunch.push_back(logical(i));
  }
  EXPECT_EQ(files, wantFiles);
  EXPECT_EQ(raw, wantRaw);
  EXPECT_EQ(launch, wantLaunch);
  EXPECT_EQ(book_->GetRawResInfo(logical(5))->md5Path(), physical(36));
  EXPECT_EQ(book_->m_launchResDict.Item(logical(5))->md5Path(), physical(5));
  EXPECT_EQ(book_->m_gameResDict.Count(), 0);
}

TEST_F(ListsTest, ResourceListRecordsAreValidatedBeforeTheyNameAFile) {
  const std::string m = "0123456789abcdef0123456789abcdef";
  TakeLogLines();
  Lines({
            "['ok/five','" + m + "','x','x','5']",
            "['ok/six.ab','" + m + "','x','x','6','.ab']",
            "x",                                     // one character: skipped silently
            "abc",                                   // too short for five fields
            "['four','" + m + "','x','x']",          // four fields
            "['ok/five','" + m + "','x','x','55']",  // a later record wins
            "['up/../../etc','" + m + "','x','x','1']",
            "['/abs','" + m + "','x','x','1']",
            "['bad/md5','" + m.substr(0, 31) + "G','x','x','1']",
            "['bad/ext','" + m + "','x','x','1','/../x']",
            "['bad/size','" + m + "','x','x','12ab']",
            "['bad/size2','" + m + "','x','x','99999999999']",
        },
        0);
  const auto lines = TakeLogLines();
  EXPECT_EQ(book_->m_gameResDict.Count(), 2);
  EXPECT_EQ(book_->m_gameResDict.Item("ok/five")->size, 55);
  EXPECT_EQ(book_->m_gameResDict.Item("ok/five")->md5Path(), "GameAssets/01/" + m);
  EXPECT_EQ(book_->m_gameResDict.Item("ok/six.ab")->md5Path(), "GameAssets/01/" + m + ".ab");
  EXPECT_EQ(CountLogged(lines, "invalid line: "), 8);
  EXPECT_EQ(CountLogged(lines, "invalid line: x"), 0);
  EXPECT_EQ(CountLogged(lines, "invalid line: abc"), 1);
  EXPECT_EQ(CountLogged(lines, "invalid line: ['up/../../etc'"), 1);
}

TEST_F(ListsTest, EmptyLinesEndSections) {
  const std::string m = "0123456789abcdef0123456789abcdef";
  const std::vector<std::string> text = {"['a','" + m + "','x','x','1']", "", "['b','" + m + "','x','x','1']", "",
                                         "['c','" + m + "','x','x','1']"};
  Lines(text, 2);
  EXPECT_EQ(book_->m_gameResDict.Count(), 2);
  EXPECT_EQ(book_->m_launchResDict.Count(), 1);
  book_->m_gameResDict.Clear();
  Lines(text, 0);
  EXPECT_EQ(book_->m_gameResDict.Count(), 3);
  EXPECT_THROW(book_->LoadResourceMapFromStrings(nullptr, 0), InvalidResListException);
  EXPECT_EQ(book_->GetMd5RelativePath("ignored", m, std::nullopt), "GameAssets/01/" + m);
}

// Records are read in runs of lines: sections, order, a later record's win and the logged lines
// stay those of a line-by-line reading across the runs' ends.
TEST_F(ListsTest, LongSectionsReadAsLineByLine) {
  const std::string m = "0123456789abcdef0123456789abcdef";
  std::vector<std::string> text;
  for (int i = 0; i < 40; ++i) text.push_back("['s0/" + std::to_string(i) + "','" + m + "','x','x','" + std::to_string(i) + "']");
  text[17] = "['s0/3','" + m + "','x','x','333']";  // the same key again, in the next run
  text[31] = "['bad','" + m + "','x','x']";
  text.push_back("");
  for (int i = 0; i < 20; ++i) text.push_back("['s1/" + std::to_string(i) + "','" + m + "','x','x','1']");
  text.push_back("");
  text.push_back("['s2/0','" + m + "','x','x','1']");
  TakeLogLines();
  Lines(text, 2);
  const auto logged = TakeLogLines();
  EXPECT_EQ(CountLogged(logged, "invalid line: ['bad'"), 1);
  EXPECT_EQ(book_->m_gameResDict.Count(), 38 + 20);  // 40 lines less the repeat and the bad one
  EXPECT_EQ(book_->m_launchResDict.Count(), 38);
  EXPECT_EQ(book_->m_gameResDict.Item("s0/3")->size, 333);
  EXPECT_FALSE(book_->m_gameResDict.ContainsKey("s2/0"));
  std::vector<std::string> keys;
  for (const auto& kv : book_->m_gameResDict) keys.push_back(std::string(kv.key));
  EXPECT_EQ(keys[0], "s0/0");
  EXPECT_EQ(keys[3], "s0/3");  // overwritten in place
  EXPECT_EQ(keys[16], "s0/16");
  EXPECT_EQ(keys[17], "s0/18");
  EXPECT_EQ(keys[37], "s0/39");
  EXPECT_EQ(keys[38], "s1/0");
  EXPECT_EQ(keys[57], "s1/19");
}

// A record keeps an MD5 path of its MD5 as the MD5's bytes and the extension, and any other
// texts as they are; both read back exactly, through every change of either text.
TEST_F(ListsTest, RecordTextsReadBackExactly) {
  const std::string m = "0123456789abcdef0123456789abcdef";
  const std::string p = "GameAssets/01/" + m;
  struct Case {
    std::string md5, md5Path;
  } cases[] = {
      {m, p},                                         // no extension
      {m, p + ".ab"},
      {m, p + ".unity3d"},                            // eight characters: the longest kept inline
      {m, p + ".unity3dx"},                           // nine
      {"0123456789ABCDEF0123456789ABCDEF", "GameAssets/01/0123456789ABCDEF0123456789ABCDEF.ab"},
      {m, "GameAssets/02/" + m + ".ab"},              // the folder is not the MD5's
      {m, "GameAssets\\01/" + m},
      {m, "ResList/01/" + m + "_cn_astc.txt"},          // a list's address
      {m.substr(0, 31), "GameAssets/01/" + m.substr(0, 31) + ".ab"},
      {m, ""},
      {"", p},
      {"", ""},
      {std::string("\0\1", 2), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.md5Path);
    const ResInfo info(c.md5, c.md5Path, 7);
    EXPECT_EQ(info.md5(), c.md5);
    EXPECT_EQ(info.md5Path(), c.md5Path);
    EXPECT_EQ(info.size, 7);
    EXPECT_EQ(info.ToString(), "md5Path=" + c.md5Path + ", size=7");
    ResInfo changed(m, p + ".ab", 1);  // from the short form to the case's texts and back
    changed.set_md5Path(c.md5Path);
    changed.set_md5(c.md5);
    EXPECT_EQ(changed.md5(), c.md5);
    EXPECT_EQ(changed.md5Path(), c.md5Path);
    changed.set_md5(m);
    changed.set_md5Path(p + ".png");
    EXPECT_EQ(changed.md5(), m);
    EXPECT_EQ(changed.md5Path(), p + ".png");
  }
  const ResInfo empty;
  EXPECT_EQ(empty.md5(), "");
  EXPECT_EQ(empty.md5Path(), "");
}

// The scripts' update: a published list on a content host, downloaded through the real
// download stack, read whole, then installed.
class ListUpdateTest : public WithContentHost<ListsTest> {};

TEST_F(ListUpdateTest, ANewerListIsDownloadedReadWholeAndInstalled) {
  MakePackage();
  Launch();
  auto installed = book_->resListLoader;
  // The same list: the held loader serves.
  EXPECT_EQ(book_->LoadResList(XStringTools::ToMD5(*installed->rawData), 0, false), installed);
  EXPECT_EQ(book_->LoadResList("", 0, true), installed);

  // A newer list with one more resource, published on the host by qelpack.
  WriteFile(root_ / "content/d3/new.ab", "brand new");
  WriteFile(root_ / "paths2.txt", "ui/launch.png\n\nlua/s1.txt\n\nd3/later.ab\nd3/new.ab\n");
  std::ostringstream out, err;
  ASSERT_EQ(qelpack::Run({"reslist", (root_ / "content").string(), (root_ / "paths2.txt").string(), cdn_.string()},
                         out, err),
            0)
      << err.str();
  auto newer = reslists::LayOutResources({{"ui/launch.png", B("launch"), 0},
                                          {"lua/s1.txt", B("pack one"), 1},
                                          {"d3/later.ab", B("later"), 2},
                                          {"d3/new.ab", B("brand new"), 2}},
                                         "cn");
  EXPECT_NE(out.str().find("list md5 " + newer.listMd5 + " size " + std::to_string(newer.listSize)), std::string::npos)
      << out.str();
  DownloadHelper::AddDownloadHost(server_->Url("/cdn/"));
  auto loader = book_->LoadResList(newer.listMd5, newer.listSize, false);
  ASSERT_TRUE(loader);
  EXPECT_NE(loader, installed);
  EXPECT_TRUE(installed->isReadyDisposed);  // the old one was force-released
  ASSERT_TRUE(Run([&] { return loader->isCompleted(); }));
  ASSERT_TRUE(loader->isSuccess()) << loader->error.value_or("");
  EXPECT_TRUE(loader->hasDownloaded());
  EXPECT_TRUE(fs::exists(Update() / "ResList/cn_astc.txt.temp"));
  EXPECT_EQ(At("ResList/cn_astc.txt.temp"), EExistLocation::Update);
  book_->LoadAllResourceMap(loader);
  EXPECT_EQ(book_->m_gameResDict.Count(), 4);  // every section now
  // A resource only on the host downloads by its logical path and is recorded.
  auto fresh = LoaderCache::AutoNew<BinaryAssetLoader>("", "d3/new.ab", 2, false, std::nullopt);
  ASSERT_TRUE(Run([&] { return fresh->isCompleted(); }));
  EXPECT_EQ(Text(fresh->rawData), "brand new");
  const std::string md5 = XStringTools::StringToMD5("brand new");
  EXPECT_EQ(At("GameAssets/" + md5.substr(0, 2) + "/" + md5 + ".ab"), EExistLocation::Update);

  EXPECT_EQ(book_->RenameResList(), 0);
  EXPECT_EQ(ReadFile(Update() / "ResList/cn_astc.txt").size(), static_cast<std::size_t>(newer.listSize));
  EXPECT_EQ(book_->RenameResList(), -1);
}

TEST_F(ListUpdateTest, FailuresOfTheUpdate) {
  MakePackage();
  Launch();
  // No host: the download is refused at once.
  auto refused = book_->LoadResList(std::string(32, 'a'), 10, false);
  ASSERT_TRUE(Run([&] { return refused->isCompleted(); }));
  EXPECT_EQ(refused->error, "cant_start_downloading");
  EXPECT_THROW(book_->LoadAllResourceMap(refused), InvalidResListException);
  EXPECT_EQ(book_->m_gameResDict.Count(), 0);
  // Not an MD5: nothing is asked of any host.
  EXPECT_EQ(book_->LoadResList("../../x", 10, false), nullptr);
  // A host without the file.
  DownloadHelper::AddDownloadHost(server_->Url("/cdn/"));
  auto missing = book_->LoadResList(std::string(32, 'b'), 10, false);
  ASSERT_TRUE(Run([&] { return missing->isCompleted(); }));
  EXPECT_FALSE(missing->isSuccess());
  EXPECT_FALSE(fs::exists(Update() / "ResList/cn_astc.txt.temp"));
  // An install that cannot happen keeps the installed list and says so.
  WriteFile(Update() / "ResList/cn_astc.txt.temp", "downloaded");
  fs::create_directories(Update() / "ResList/cn_astc.txt/blocker");
  EXPECT_EQ(book_->RenameResList(), -2);
  EXPECT_TRUE(fs::exists(Update() / "ResList/cn_astc.txt/blocker"));
  EXPECT_TRUE(fs::exists(Update() / "ResList/cn_astc.txt.temp"));
}

TEST_F(ListUpdateTest, AFileJustDownloadedIsReadAtOnceAndADisposedDownloadStaysDead) {
  auto layout = reslists::LayOutResources({{"d3/a.ab", B("file a"), 2}, {"d3/b.ab", B("file b"), 2}}, "cn");
  Put(cdn_, layout);
  const auto lines = reslists::SplitLines(layout.listText);
  book_->LoadResourceMapFromStrings(&lines, 0);
  DownloadHelper::AddDownloadHost(server_->Url("/cdn/"));
  // Every read slot is taken by urgent loads that do not end.
  std::vector<std::shared_ptr<ScriptedLoader>> busy;
  for (int i = 0; i < LoadPriorityLocker::s_maxTaskCount; ++i) {
    busy.push_back(LoaderCache::AutoNew<ScriptedLoader>("", "busy" + std::to_string(i), 1, false, std::nullopt));
    busy.back()->useLocker = true;
    busy.back()->hold = true;
  }
  Frame();
  ASSERT_EQ(LoaderPriority::s_loadLocker()->runningCount, LoadPriorityLocker::s_maxTaskCount);
  auto a = LoaderCache::AutoNew<BinaryAssetLoader>("", "d3/a.ab", 1, false, std::nullopt);
  auto b = LoaderCache::AutoNew<BinaryAssetLoader>("", "d3/b.ab", 1, false, std::nullopt);
  Frame();
  ASSERT_EQ(b->loadingState, BaseLoader::EState::Downloading);
  ASSERT_TRUE(b->downloadTask());
  b->Release();
  LoaderCache::ForceGcCollect();  // disposed mid-download: callbacks got null, the download detached
  EXPECT_TRUE(b->isDisposed);
  EXPECT_EQ(b->downloadTask(), nullptr);
  bool seenLoading = false;
  ASSERT_TRUE(Run([&] {
    seenLoading |= a->loadingState == BaseLoader::EState::Loading;
    return a->isCompleted();
  }));
  EXPECT_EQ(Text(a->rawData), "file a");
  EXPECT_FALSE(seenLoading);  // read in its download's frame, despite the full slots
  for (int i = 0; i < 30; ++i) {  // the detached download may finish meanwhile
    dm_->Tick();
    Frame(0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(b->rawData, nullptr);
  EXPECT_EQ(b->loadingState, BaseLoader::EState::Canceled);
  for (auto& l : busy) l->release = true;
  Frames(3);
  EXPECT_EQ(LoaderPriority::s_loadLocker()->recordCount(), 0u);
}

}  // namespace
}  // namespace restest
