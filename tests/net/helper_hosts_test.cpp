// Content hosts: registration, the pick with its failure limit and random draw, the host
// check the scheduler uses, and the settings.
#include <deque>

#include "net_fixture.h"

namespace nettest {
namespace {

// Drives the static host list of DownloadHelper directly. Failure counts are written by hand and
// the random source is scripted, so each pick has one possible answer and no download is needed.
class HostsTest : public NetTest {
 protected:
  // A random source that hands out the given values and records each range asked for.
  void ScriptRandom(std::deque<int> values) {
    draws.clear();
    // The lambda owns its copy of the values and is mutable, so each call uses up the next one. It
    // also holds this, so it must not be called once the fixture is destroyed.
    DownloadHelper::s_random = [this, values](int lo, int hi) mutable {
      draws.emplace_back(lo, hi);
      // When the script runs out, the lower bound is returned. A draw that was not planned still
      // lands in draws, where the comparison of ranges catches it.
      int v = values.empty() ? lo : values.front();
      if (!values.empty()) values.pop_front();
      return v;
    };
  }
  // Overwrites the count instead of adding to it. The host must be spelled as registered, with its
  // closing slash, or a separate entry is made that no pick looks at.
  static void Fail(const std::string& host, int times) { DownloadHelper::s_hostInfo[host] = times; }
  std::vector<std::pair<int, int>> draws;
};

TEST_F(HostsTest, HostIsRegisteredOnceWithItsSlash) {
  DownloadHelper::AddDownloadHost("http://a");
  DownloadHelper::AddDownloadHost("http://a/");
  EXPECT_EQ(DownloadHelper::s_allHost, std::vector<std::string>{"http://a/"});
  EXPECT_EQ(DownloadHelper::s_hostInfo.at("http://a/"), 0);
  // The argument is the position about to be tried, not the one last used: with one host, 0 is
  // valid and 1 is already past the end.
  EXPECT_TRUE(DownloadHelper::HasNextHost(0));
  EXPECT_FALSE(DownloadHelper::HasNextHost(1));
}

TEST_F(HostsTest, PickSkipsHostsAtTheLimitAndWraps) {
  DownloadHelper::AddDownloadHost("http://a/");
  DownloadHelper::AddDownloadHost("http://b/");
  Fail("http://a/", 10);
  // The index goes in as the place to start and comes back as the place of the host chosen. Here
  // it starts at 0, finds that host at the limit of 10, and ends at 1.
  int index = 0;
  EXPECT_EQ(DownloadHelper::GetAvailableHost(index), std::string("http://b/"));
  EXPECT_EQ(index, 1);

  Fail("http://a/", 3);
  Fail("http://b/", 10);
  // Starting at 1 the search meets a host at its limit and wraps round to 0, where 3 failures are
  // still below the limit. One usable host is enough to keep s_allHostDisable false.
  index = 1;
  EXPECT_EQ(DownloadHelper::GetAvailableHost(index), std::string("http://a/"));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(DownloadHelper::s_allHostDisable);

  // A start equal to the number of hosts gives no host, even though the first one is usable:
  // wrapping applies only to a search that began inside the list.
  index = 2;
  EXPECT_FALSE(DownloadHelper::GetAvailableHost(index).has_value());  // past the end
}

// Upper bounds are exclusive, so {0, 3} can give the third host and {0, 2} cannot. The draw from
// {0, 100} is made only with three hosts and a chance strictly between 0 and 100; one host needs
// no draw at all.
TEST_F(HostsTest, AllHostsAtTheLimitAreDrawnAtRandom) {
  struct Case {
    int hosts;
    int chance;
    std::deque<int> values;
    std::vector<std::pair<int, int>> ranges;
    int picked;
  } cases[] = {
      {1, 30, {}, {}, 0},
      {2, 30, {1}, {{0, 2}}, 1},
      {3, 0, {1}, {{0, 2}}, 1},             // the last host never takes part
      {3, 100, {2}, {{0, 3}}, 2},           // every host can be picked
      {3, 30, {30, 2}, {{0, 100}, {0, 3}}, 2},  // r = 30 is not above the chance: joins
      {3, 30, {31, 1}, {{0, 100}, {0, 2}}, 1},  // r = 31: the last host sits out
  };
  for (const auto& c : cases) {
    DownloadHelper::ResetForTests();
    for (int i = 0; i < c.hosts; ++i) {
      DownloadHelper::AddDownloadHost("http://h" + std::to_string(i) + "/");
      Fail("http://h" + std::to_string(i) + "/", 10);
    }
    DownloadHelper::SetLastHostRejoinChance(c.chance);
    ScriptRandom(c.values);
    int index = 0;
    auto host = DownloadHelper::GetAvailableHost(index);
    // The flag is raised even though a host is returned: it says that the pick was made among
    // hosts that are all at the limit.
    EXPECT_TRUE(DownloadHelper::s_allHostDisable);
    EXPECT_EQ(index, c.picked) << c.hosts << "/" << c.chance;
    EXPECT_EQ(host, "http://h" + std::to_string(c.picked) + "/");
    EXPECT_EQ(draws, c.ranges) << c.hosts << "/" << c.chance;
  }
}

TEST_F(HostsTest, NoHostsGiveNull) {
  int index = 0;
  EXPECT_FALSE(DownloadHelper::GetAvailableHost(index).has_value());
  EXPECT_FALSE(DownloadHelper::GetAvailableHost().has_value());
}

// A host below its limit comes back unchanged, and so does one that was never registered, so a URL
// outside the list is not redirected.
TEST_F(HostsTest, CheckHostSwapsAHostAtItsLimit) {
  DownloadHelper::AddDownloadHost("http://a/");
  DownloadHelper::AddDownloadHost("http://b/");
  Fail("http://a/", 10);
  EXPECT_EQ(DownloadHelper::CheckHost("http://a/"), "http://b/");
  EXPECT_EQ(DownloadHelper::CheckHost("http://b/"), "http://b/");
  EXPECT_EQ(DownloadHelper::CheckHost("http://unknown/"), "http://unknown/");
}

TEST_F(HostsTest, SettingsAndClear) {
  DownloadHelper::SetLastHostRejoinChance(150);
  EXPECT_EQ(DownloadHelper::s_lastHostRejoinChance, 100);
  DownloadHelper::SetLastHostRejoinChance(-5);
  EXPECT_EQ(DownloadHelper::s_lastHostRejoinChance, 0);
  DownloadHelper::AddDownloadHost("http://a/");
  // Raised by hand so that the check after Clear shows it being lowered; otherwise it could have
  // been false all along.
  DownloadHelper::s_allHostDisable = true;
  DownloadHelper::Clear();
  EXPECT_TRUE(DownloadHelper::s_allHost.empty());
  EXPECT_TRUE(DownloadHelper::s_hostInfo.empty());
  EXPECT_FALSE(DownloadHelper::s_allHostDisable);
  EXPECT_TRUE(DownloadHelper::isUrl("https://x"));
  EXPECT_FALSE(DownloadHelper::isUrl("a/b"));
}

TEST_F(HostsTest, SchedulerClearEmptiesTheHostList) {
  auto dm = MakeManager();
  DownloadHelper::AddDownloadHost("http://a/");
  dm->Clear();
  EXPECT_TRUE(DownloadHelper::s_allHost.empty());
}

}  // namespace
}  // namespace nettest
