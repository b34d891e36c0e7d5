// Counts and capacities scripts hand to exports: a count past its documented bound is refused
// at once, a capacity is a hint that reserves a bounded amount, a buffer size is used up to its
// bound; nothing runs for minutes or reserves gigabytes.
#include <unistd.h>

#include <filesystem>

#include "exports_fixture.h"
#include "ui/FObjectPool.h"
#include "ui/UIObjectFactory.h"

namespace lbcore {
namespace {

class CountsTest : public ExportsTest {};

TEST_F(CountsTest, HugeCountsAreRefusedAndHugeCapacitiesCostNothing) {
  const struct {
    const char* code;
    const char* error;  // "" when the call succeeds
  } cases[] = {
      {"Gavix.UIObjectFactory.PreCreateGObjects(2^31 - 1)", "eachCount must be at most 1000"},
      {"Gavix.UIObjectFactory.PreCreateDisplayObjects(2^31 - 1)", "eachCount must be at most 1000"},
      {"Gavix.UIObjectFactory.PreCreateGObjects(-5)", ""},
      {"local l = Collections.StringList(); l.Capacity = 2^31 - 1; l:Add('x'); assert(l.Capacity == 2^31 - 1)", ""},
      {"local l = Collections.IntList(); l.Capacity = 2^31 - 1; l:Add(1); l.Capacity = 1", ""},
      {"local m = Collections.StringStringMap(2^31 - 1); m:Add('a', 'b')", ""},
      {"local m = Collections.StringIntMap(); assert(m:EnsureCapacity(2^31 - 1) == 2^31 - 1); m:TrimExcess(2^31 - 1)", ""},
      {"Collections.StringBoolMap(-1)", "must not be negative"},
      {"local m = Engine.Mesh(); m.subMeshCount = 2^31 - 1; assert(m.subMeshCount == 1); "
       "m.subMeshCount = 4097; assert(m.subMeshCount == 1); m.subMeshCount = 4096; assert(m.subMeshCount == 4096)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string e = ErrorOf(c.code);
    if (*c.error)
      EXPECT_NE(e.find(c.error), std::string::npos) << e;
    else
      EXPECT_EQ(e, "");
  }
  // Nothing was made for the refused counts.
  EXPECT_EQ(ui::FObjectPool::Count("Gavix.GComponent"), 0);
}

TEST_F(CountsTest, PreCreatingStopsWhereThePoolRefuses) {
  Run(R"(
    for _, kind in ipairs({"GComponent", "GImage", "GTextField", "GRichTextField", "GGraph", "GLoader",
                           "GButton", "GLabel", "GMovieClip"}) do
      Gavix.FObjectPool.SetTypeMax("Gavix." .. kind, 2)
    end
    Gavix.UIObjectFactory.PreCreateGObjects(1000)
  )");
  EXPECT_EQ(ui::FObjectPool::Count("Gavix.GComponent"), 3);  // a kind keeps max + 1
  EXPECT_EQ(ui::FObjectPool::Count("Gavix.GMovieClip"), 3);
  Run("Gavix.FObjectPool.s_enable = false; Gavix.UIObjectFactory.PreCreateDisplayObjects(1000)");
  EXPECT_EQ(ui::FObjectPool::Count("Gavix.Container"), 0);
}

TEST_F(CountsTest, AHugeCopyBufferSizeIsUsedUpToItsBound) {
  const std::string dir = ::testing::TempDir() + "/qel_counts_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Run("DIR = '" + dir + "'");
  Run(R"(
    local f = io.open(DIR .. "/a.txt", "wb"); f:write(string.rep("abc", 1000)); f:close()
    assert(QelGame.ZipUtil.ZipFile(DIR .. "/a.txt", DIR .. "/a.zip", 6))
    local z = io.open(DIR .. "/a.zip", "rb"); ZIP = z:read("a"); z:close()
    QelGame.ZipUtil.UnzipByteBufferSize = 2^32 - 1
    QelGame.ZipUtil.UnzipFileBufferSize = 2^32 - 1
    unzipped = QelGame.ZipUtil.UnZipByBuffer(ZIP, "a.txt")
  )");
  EXPECT_EQ(Eval<int>("#unzipped"), 3000);
  Run("QelGame.ZipUtil.UnzipByteBufferSize = 0; QelGame.ZipUtil.UnzipFileBufferSize = 0");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lbcore
