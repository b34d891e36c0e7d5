/*
 * Runs the file, folder, path and preference helpers mostly against real files in a temporary
 * folder. The fixture gives a test its own root, and its small helpers build paths, write and read
 * bytes there without using the code under test. Failures show up in different ways depending on
 * the helper: a false or empty result, an exception entry in the ConsoleWindow queue, a thrown
 * exception, or a line caught by engine::Debug::Capture. The logger and the console queue are
 * shared state, so both are reset before and after a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "foundation/XDirectory.h"
#include "foundation/XFile.h"
#include "foundation/XFileTools.h"
#include "foundation/XFolderTools.h"
#include "foundation/XPath.h"
#include "foundation/XPlayerPrefs.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart and the counter keeps tests within one
    // process apart, so the second test of process 41 gets a name ending in 41-1.
    root_ = fs::temp_directory_path() / ("qel-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
  }
  void TearDown() override {
    fs::remove_all(root_);
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
  }
  std::string P(const std::string& rel) const { return (root_ / rel).string(); }
  // Creates the parent folders first, because ofstream does not. The stream is a temporary that
  // closes at the end of the statement, so the text is in the file before the next call reads it.
  // Binary mode keeps the bytes unchanged.
  void Put(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << text;
  }
  // Returns empty text for a missing file as well as for an empty one, so use fs::exists where
  // that difference matters.
  std::string Get(const std::string& rel) const {
    std::ifstream in(P(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Lines the logger queued for the native log (exceptions reported by the X wrappers).
  static std::size_t ReportedExceptions() {
    std::deque<ConsoleLogQueue::LogData> out;
    ConsoleWindow::logQueue().TakeAll(out);
    return static_cast<std::size_t>(std::count_if(
        out.begin(), out.end(), [](auto& e) { return e.type == engine::LogType::Exception; }));
  }
  // Takes the traversal as a function pointer, so the four XFolderTools traversals with this
  // signature share one collector. The paths are kept in callback order, which lets a test check
  // the order too.
  static std::vector<std::string> Collect(void (*traverse)(const std::string&, const XFolderTools::TraverseCallback&,
                                                           bool, bool),
                                          const std::string& dir, bool isTraverse, bool isLower) {
    std::vector<std::string> out;
    traverse(dir, [&](const std::string& p) { out.push_back(p); }, isTraverse, isLower);
    return out;
  }

  fs::path root_;
};

TEST(XPathTest, PathFunctions) {
  struct Case {
    std::string a, b, expected;
  };
  // An absolute second part replaces the first, and an empty part on either side adds no
  // separator.
  for (const auto& c : std::vector<Case>{{"a", "b", "a/b"},
                                         {"a/", "b", "a/b"},
                                         {"a", "/abs", "/abs"},
                                         {"", "b", "b"},
                                         {"a", "", "a"}}) {
    EXPECT_EQ(XPath::Combine(c.a, c.b), c.expected) << c.a << " + " << c.b;
  }
  EXPECT_EQ(XPath::GetDirectoryName("a/b/c.txt"), "a/b");
  // The slash of the file system root is kept, while a bare file name gives an empty directory.
  EXPECT_EQ(XPath::GetDirectoryName("/c.txt"), "/");
  EXPECT_EQ(XPath::GetDirectoryName("c.txt"), "");
  // The last dot of the file name decides: b.tar.gz splits into b.tar and .gz. The next check
  // shows that a dot in a folder name does not count.
  EXPECT_EQ(XPath::GetExtension("a/b.tar.gz"), ".gz");
  EXPECT_EQ(XPath::GetExtension("a.d/b"), "");
  EXPECT_EQ(XPath::GetFileName("a/b/c.txt"), "c.txt");
  EXPECT_EQ(XPath::GetFileNameWithoutExtension("a/b.tar.gz"), "b.tar");
  EXPECT_EQ(XPath::GetFullPath("/x/a/../b/./c"), "/x/b/c");
  // No trailing slash may remain here. The standard lexically_normal alone would turn this input
  // into "/x/".
  EXPECT_EQ(XPath::GetFullPath("/x/a/.."), "/x");
}

TEST_F(FilesTest, ReadMissingFileIsQuietUnreadableFileIsReported) {
  // A missing file is an ordinary outcome: the optional is empty and no exception is reported.
  EXPECT_FALSE(XFile::ReadAllBytes(P("missing")).has_value());
  EXPECT_EQ(ReportedExceptions(), 0u);
  // A folder is not a file: nothing is read and nothing is reported.
  fs::create_directories(P("dir.txt"));
  EXPECT_FALSE(XFile::ReadAllBytes(P("dir.txt")).has_value());
  EXPECT_EQ(ReportedExceptions(), 0u);
  // A regular file whose read fails (address 0 of this process is not mapped).
  EXPECT_FALSE(XFile::ReadAllBytes("/proc/self/mem").has_value());
  EXPECT_EQ(ReportedExceptions(), 1u);
}

TEST_F(FilesTest, ByteOrderMarkKeptByXFileRemovedByXFileTools) {
  // The three bytes are the UTF-8 byte order mark. The last hex escape ends at h because h is not
  // a hex digit; text starting with a to f would be swallowed by the escape.
  Put("bom.txt", "\xEF\xBB\xBFhi");
  EXPECT_EQ(XFile::ReadAllText(P("bom.txt")).value(), "\xEF\xBB\xBFhi");
  EXPECT_EQ(XFileTools::ReadAllText(P("bom.txt")), "hi");
  // XFileTools throws for a missing file, where the XFile readers return an empty optional.
  EXPECT_THROW(XFileTools::ReadAllText(P("missing")), std::exception);
}

TEST_F(FilesTest, XFileWritesCopiesAndMovesWithoutReplacing) {
  EXPECT_TRUE(XFile::WriteAllText(P("a.txt"), "one"));
  EXPECT_TRUE(XFile::AppendAllText(P("a.txt"), "two"));
  EXPECT_EQ(Get("a.txt"), "onetwo");
  EXPECT_TRUE(XFile::CopyFile(P("a.txt"), P("b.txt"), false));
  EXPECT_FALSE(XFile::CopyFile(P("a.txt"), P("b.txt"), false));
  EXPECT_TRUE(XFile::CopyFile(P("a.txt"), P("b.txt"), true));
  Put("c.txt", "other");
  // The target exists, so the move is refused, and both files must stay as they were: c.txt keeps
  // its text and a.txt can still be moved two lines later.
  EXPECT_FALSE(XFile::Move(P("a.txt"), P("c.txt")));
  EXPECT_EQ(Get("c.txt"), "other");
  EXPECT_TRUE(XFile::Move(P("a.txt"), P("d.txt")));
  EXPECT_FALSE(XFile::Exists(P("a.txt")));
  EXPECT_TRUE(XFile::Delete(P("d.txt")));
  EXPECT_TRUE(XFile::Delete(P("d.txt")));  // already gone
  EXPECT_FALSE(XFile::Delete(P("nofolder/x")));
  // Three calls were refused: the copy without overwrite, the move onto c.txt and the delete
  // inside a missing folder. The second delete of d.txt counts as success and reports nothing.
  EXPECT_EQ(ReportedExceptions(), 3u);
}

TEST_F(FilesTest, XDirectoryRules) {
  EXPECT_TRUE(XDirectory::CreateDirectory(P("x/y/z")));
  // Creating a folder that already exists succeeds, so callers need no check beforehand.
  EXPECT_TRUE(XDirectory::CreateDirectory(P("x/y/z")));
  // The last segment is taken as a file name, so p/q is created for p/q/file.txt.
  EXPECT_TRUE(XDirectory::CreateParentDirectoryOfPath(P("p/q/file.txt")));
  EXPECT_TRUE(XDirectory::Exists(P("p/q")));
  EXPECT_FALSE(XDirectory::Delete(P("x/y")));  // not empty
  EXPECT_TRUE(XDirectory::Delete(P("x/y/z")));
  Put("f", "");
  EXPECT_FALSE(XDirectory::Delete(P("f")));  // a file
  EXPECT_TRUE(fs::exists(P("f")));
  // A path held by a regular file cannot become a folder, and the result is false, not an
  // exception.
  EXPECT_FALSE(XDirectory::CreateDirectory(P("f")));
}

TEST_F(FilesTest, XFileToolsMoves) {
  Put("a.txt", "a");
  Put("a.txt.meta", "m");
  // The second level shows that the move with true follows the chain of .meta files, not just the
  // first one.
  Put("a.txt.meta.meta", "mm");
  XFileTools::Move(P("a.txt"), P("b.txt"), true);
  EXPECT_EQ(Get("b.txt"), "a");
  EXPECT_EQ(Get("b.txt.meta"), "m");
  EXPECT_EQ(Get("b.txt.meta.meta"), "mm");

  Put("c.txt", "c");
  Put("c.txt.meta", "cm");
  // With false the .meta file stays behind under the old name.
  XFileTools::Move(P("c.txt"), P("d.txt"), false);
  EXPECT_TRUE(fs::exists(P("c.txt.meta")));
  EXPECT_FALSE(fs::exists(P("d.txt.meta")));

  EXPECT_ANY_THROW(XFileTools::Move(P("b.txt"), P("d.txt"), false));  // target exists
  // MoveEx replaces the target that Move has just refused: d.txt held "c" and now holds "a".
  XFileTools::MoveEx(P("b.txt"), P("d.txt"));
  EXPECT_EQ(Get("d.txt"), "a");
  XFileTools::Move(P("missing"), P("e"), true);  // nothing to do
}

TEST_F(FilesTest, XFileToolsWritersWarnInTheEngineLog) {
  // The capture has to exist before the calls whose log lines it should see.
  engine::Debug::Capture capture;
  fs::create_directories(P("folder"));
  // A folder cannot be opened for writing, which makes both writers fail without special
  // permissions. They return false and log a warning that carries the path.
  EXPECT_FALSE(XFileTools::WriteAllText(P("folder"), "x"));
  EXPECT_FALSE(XFileTools::AppendAllText(P("folder"), "x"));
  EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "error Write " + P("folder")));
  EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "error WriteAppend " + P("folder")));
}

TEST_F(FilesTest, XFileToolsSmallHelpers) {
  EXPECT_FALSE(XFileTools::Exists(""));
  XFileTools::Create(P("new.txt"));
  EXPECT_TRUE(XFileTools::Exists(P("new.txt")));
  EXPECT_ANY_THROW(XFileTools::Create(""));
  XFileTools::Copy(P("new.txt"), P("copy.txt"), false);
  EXPECT_ANY_THROW(XFileTools::Copy(P("new.txt"), P("copy.txt"), false));
  XFileTools::Delete(P("copy.txt"));
  EXPECT_FALSE(fs::exists(P("copy.txt")));

  // The file was created but never written, so this is the digest of zero bytes.
  EXPECT_EQ(XFileTools::GetMD5(P("new.txt")), "d41d8cd98f00b204e9800998ecf8427e");
  engine::Debug::Capture capture;
  // A missing file does not throw here: the digest is empty and one exception goes to the engine
  // log.
  EXPECT_EQ(XFileTools::GetMD5(P("missing")), "");
  EXPECT_EQ(capture.Count(engine::LogType::Exception), 1u);
}

TEST_F(FilesTest, GetFolderPathRemovesEveryOccurrenceOfTheLastSegment) {
  Put("x/a/y/a", "");
  Put("Data\\Sub\\File.txt", "");  // one name with backslashes
  std::string lowerRoot = root_.string();
  std::transform(lowerRoot.begin(), lowerRoot.end(), lowerRoot.begin(), ::tolower);
  // The last segment is a, and it is removed wherever it occurs, so x/a/y/a becomes x/y and not
  // the real parent x/a/y. The result is lower case throughout, which is why the expected root is
  // lowered as well.
  EXPECT_EQ(XFileTools::GetFolderPath(P("x/a/y/a")), lowerRoot + "/x/y");
  // Backslashes come back as forward slashes. On disk this is one file name directly below the
  // root, yet the result has two folder levels.
  EXPECT_EQ(XFileTools::GetFolderPath(P("Data\\Sub\\File.txt")), lowerRoot + "/data/sub");
  // The path must exist to give a result, which is why the files are created above.
  EXPECT_EQ(XFileTools::GetFolderPath(P("missing")), "");
  EXPECT_EQ(XFileTools::GetFolderPath(""), "");
}

TEST_F(FilesTest, AssetPathConversions) {
  // The Assets folder at the end of the data path is the joint between both forms: relative paths
  // start with it and full paths contain it.
  engine::Application::SetDataPath("/game/Assets");
  EXPECT_EQ(XFileTools::GetFileFullPath("Assets/x/y.png").value(), "/game/Assets/x/y.png");
  EXPECT_EQ(XFileTools::GetFileRelativePath("/game/Assets/x/y.png").value(), "Assets/x/y.png");
  EXPECT_FALSE(XFileTools::GetFileFullPath("").has_value());
  EXPECT_FALSE(XFileTools::GetFileRelativePath("").has_value());
  // Input shorter than the prefix to be cut raises out_of_range, whereas empty input is handled
  // earlier and gives an empty optional.
  EXPECT_THROW(XFileTools::GetFileFullPath("Ass"), std::out_of_range);
  EXPECT_THROW(XFileTools::GetFileRelativePath("/ga"), std::out_of_range);
  // The fixture does not reset the application, so the data path has to be undone here or later
  // tests would see it.
  engine::Application::ResetForTests();
}

TEST_F(FilesTest, FolderToolsMoveAndEmptiness) {
  fs::create_directories(P("d/empty"));
  // A subfolder counts as content even if it is empty itself. A missing folder and an empty path
  // both count as empty.
  EXPECT_FALSE(XFolderTools::CheckNullFolder(P("d")));
  EXPECT_TRUE(XFolderTools::CheckNullFolder(P("d/empty")));
  EXPECT_TRUE(XFolderTools::CheckNullFolder(P("nothing")));
  EXPECT_TRUE(XFolderTools::CheckNullFolder(""));
  fs::create_directories(P("other"));
  EXPECT_ANY_THROW(XFolderTools::MoveDirectory(P("d"), P("other")));  // target exists
  XFolderTools::MoveDirectory(P("d"), P("moved"));
  EXPECT_TRUE(XFolderTools::Exists(P("moved/empty")));
  EXPECT_ANY_THROW(XFolderTools::DeleteDirectory(P("moved")));  // not empty
  // The second argument allows deleting a folder together with its contents; without it the call
  // above throws.
  XFolderTools::DeleteDirectory(P("moved"), true);
  EXPECT_FALSE(XFolderTools::Exists(P("moved")));
  // This is the name of the folder holding the last segment, not the last segment itself.
  EXPECT_EQ(XFolderTools::GetFolderName("a/b/c.txt"), "b");
  EXPECT_ANY_THROW(XFolderTools::CreateDirectory(""));
}

TEST_F(FilesTest, TraversalsReportNestedFoldersFirstAndLowerCase) {
  Put("T/A/x.TXT", "");
  Put("T/A/B/y.txt", "");
  Put("T/z.txt", "");
  const std::string t = P("T");
  const std::string full = fs::absolute(root_).lexically_normal().string();
  // Lowering applies to the whole path, root included, so on a case-sensitive file system the
  // reported path may not open the file.
  std::string lower = full;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);

  auto folders = Collect(&XFolderTools::TraverseFolder, t, true, false);
  // The inner folder B comes before A, and the start folder T is not reported. The folders form a
  // single chain, so the order is fixed and needs no sorting.
  EXPECT_EQ(folders, (std::vector<std::string>{full + "/T/A/B", full + "/T/A"}));

  auto files = Collect(&XFolderTools::TraverseFiles, t, true, true);
  // Directory iteration has no defined order among siblings, so the list is sorted before
  // comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{lower + "/t/a/b/y.txt", lower + "/t/a/x.txt", lower + "/t/z.txt"}));

  // Without isTraverse the files of subfolders are left out and just T/z.txt remains.
  EXPECT_EQ(Collect(&XFolderTools::TraverseFiles, t, false, false), (std::vector<std::string>{full + "/T/z.txt"}));
  EXPECT_EQ(Collect(&XFolderTools::TraverseFilesEX, t, true, false).size(), 3u);
  EXPECT_EQ(Collect(&XFolderTools::TraverseFolderEX, t, true, false).size(), 2u);
  EXPECT_TRUE(Collect(&XFolderTools::TraverseFiles, P("missing"), true, false).empty());
  XFolderTools::TraverseFiles(t, nullptr, true, false);  // no callback: nothing
}

TEST_F(FilesTest, PlayerPrefsPassThrough) {
  XPlayerPrefs::SetInt("qel.test.int", 7);
  EXPECT_EQ(XPlayerPrefs::GetInt("qel.test.int", 0), 7);
  EXPECT_EQ(XPlayerPrefs::GetString("qel.test.none", "dflt"), "dflt");
  // Removes the key so that the stored value does not leak into later runs, and checks deletion at
  // the same time.
  XPlayerPrefs::DeleteKey("qel.test.int");
  EXPECT_FALSE(XPlayerPrefs::HasKey("qel.test.int"));
}

}  // namespace
