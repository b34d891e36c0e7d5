/*
 * Checks the process-wide sound manager through the player records it returns for one-shot clips
 * and for the single background music track. The manager, its id counter and its group settings
 * are shared state, so the fixture resets them before and after every test. Time moves through
 * Frame, which steps the engine clock and then ticks the manager, and that tick is where expired
 * one-shots are retired.
 */
#include "engine/Engine.h"
#include "misc_fixture.h"
#include "platform/SoundManager.h"

using namespace QelGame;
using State = XAudioPlayer::EState;

namespace {

class SoundManagerTest : public platformtest::MiscTest {
 protected:
  void SetUp() override {
    // The base fixture goes up first here and comes down last in TearDown, so both resets run
    // while it is in place.
    MiscTest::SetUp();
    SoundManager::ResetForTests();
  }
  void TearDown() override {
    SoundManager::ResetForTests();
    MiscTest::TearDown();
  }
  SoundManager& sm() { return *SoundManager::instance(); }
  // One frame of `dt` seconds, then the manager's tick as the core drives it.
  void Frame(float dt) {
    engine::Engine::Step(dt);
    sm().Tick();
  }
};

TEST_F(SoundManagerTest, InstanceIsCreatedOnceAtFirstRead) {
  auto a = SoundManager::instance();
  EXPECT_EQ(a, SoundManager::instance());
}

// The number in an id comes from one counter shared by all paths, and Clear leaves it running:
// a_1, a_2, then b_3. An id kept from before a clear therefore does not match a later player.
TEST_F(SoundManagerTest, OneShotIdsCountAcrossClears) {
  EXPECT_EQ(sm().PlayClipOneShot("a", 2, 1, false), "a_1");
  EXPECT_EQ(sm().PlayClipOneShot("a", 2, 1, false), "a_2");
  sm().Clear();
  EXPECT_EQ(sm().clipPlayerCount(), 0u);
  EXPECT_EQ(sm().PlayClipOneShot("b", 2, 1, false), "b_3");
}

TEST_F(SoundManagerTest, OneShotPlayerRecord) {
  sm().set_globalClipVolume(0.5f);
  const std::string id = sm().PlayClipOneShot("ui/click", 1.5f, 0.8f, true);
  auto p = sm().FindClipPlayer(id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, id);
  EXPECT_EQ(p->path(), "ui/click");
  // The clip's own volume is multiplied by the group volume: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(p->volume(), 0.4f);
  EXPECT_TRUE(p->isLoop());
  EXPECT_EQ(p->loadState(), State::Loaded);
  EXPECT_FLOAT_EQ(p->lifeDt, 1.5f);
  EXPECT_FALSE(p->mute());
  EXPECT_EQ(p->md5Path(), std::nullopt);
}

// A life of 0.25 s survives the frames ending at 0.1 and 0.2 and is gone after the one reaching
// 0.3. A life of 0 ends at the first tick unless the player loops.
TEST_F(SoundManagerTest, SweepRetiresExpiredOneShots) {
  const std::string zero = sm().PlayClipOneShot("zero", 0, 1, false);
  const std::string shortOne = sm().PlayClipOneShot("short", 0.25f, 1, false);
  const std::string looping = sm().PlayClipOneShot("loop", 0, 1, true);
  // This reference is taken before the frame because the manager drops the player, whose final
  // state is read below.
  auto zeroPlayer = sm().FindClipPlayer(zero);
  Frame(0.1f);
  EXPECT_FALSE(sm().FindClipPlayer(zero));
  EXPECT_EQ(zeroPlayer->loadState(), State::Destroyed);
  EXPECT_EQ(zeroPlayer->lifeDt, -1);
  EXPECT_TRUE(sm().FindClipPlayer(shortOne));
  Frame(0.1f);
  EXPECT_TRUE(sm().FindClipPlayer(shortOne));
  Frame(0.1f);
  EXPECT_FALSE(sm().FindClipPlayer(shortOne));
  for (int i = 0; i < 10; ++i) Frame(0.5f);
  EXPECT_TRUE(sm().FindClipPlayer(looping));  // a looping one lives until the next clear
}

TEST_F(SoundManagerTest, DestroyedOneShotIsRemovedByTheNextSweep) {
  // With looping on and 100 s to live, the destroyed state is the only reason left for the sweep
  // to remove it.
  const std::string id = sm().PlayClipOneShot("x", 100, 1, true);
  sm().FindClipPlayer(id)->Destroy();
  Frame(0.1f);
  EXPECT_EQ(sm().clipPlayerCount(), 0u);
}

TEST_F(SoundManagerTest, BgmWithTheSamePathKeepsThePlayer) {
  sm().set_globalBgmVolume(0.5f);
  EXPECT_EQ(sm().PlayBgm("music/a", 60, 1, true), "music/a");
  auto first = sm().bgmPlayer();
  // Asking for the current path again ignores the new volume and loop flag: the volume stays 1 *
  // 0.5, not 0.2 * 0.5.
  EXPECT_EQ(sm().PlayBgm("music/a", 10, 0.2f, false), "music/a");
  EXPECT_EQ(sm().bgmPlayer(), first);
  EXPECT_FLOAT_EQ(first->volume(), 0.5f);
  EXPECT_TRUE(first->isLoop());
  EXPECT_EQ(sm().PlayBgm("music/b", 10, 1, false), "music/b");
  EXPECT_EQ(first->loadState(), State::Destroyed);
  EXPECT_EQ(sm().currentBgmId(), "music/b");
}

TEST_F(SoundManagerTest, BgmIsNeverSwept) {
  // A one-shot with these arguments would be gone after the first frame.
  sm().PlayBgm("m", 0, 1, false);
  Frame(1);
  EXPECT_EQ(sm().currentBgmId(), "m");
}

// An id other than the current one leaves the music alone, while nullopt stops whatever is
// playing. Pausing and resuming keep the current id.
TEST_F(SoundManagerTest, StopBgmMatching) {
  EXPECT_EQ(sm().currentBgmId(), std::nullopt);
  sm().StopBgm("", true);  // no music: nothing happens
  sm().PlayBgm("m", 5, 1, false);
  sm().StopBgm("", false);
  EXPECT_EQ(sm().currentBgmId(), "m");
  sm().StopBgm("other", true);
  EXPECT_EQ(sm().currentBgmId(), "m");
  sm().PauseBgm(std::nullopt);
  sm().ResumeBgm("m");
  sm().StopBgm("m", true);  // the path is accepted as the id
  EXPECT_EQ(sm().currentBgmId(), std::nullopt);
  sm().PlayBgm("n", 5, 1, false);
  sm().StopBgm(std::nullopt, true);
  EXPECT_EQ(sm().currentBgmId(), std::nullopt);
}

TEST_F(SoundManagerTest, MuteAndVolumeReachExistingAndLaterPlayers) {
  const std::string before = sm().PlayClipOneShot("a", 5, 1, false);
  sm().PlayBgm("m", 5, 1, false);
  sm().set_globalClipMute(true);
  sm().set_globalClipVolume(0.3f);
  const std::string after = sm().PlayClipOneShot("b", 5, 1, false);
  EXPECT_TRUE(sm().FindClipPlayer(before)->mute());
  EXPECT_FLOAT_EQ(sm().FindClipPlayer(before)->volumeScale, 0.3f);
  EXPECT_TRUE(sm().FindClipPlayer(after)->mute());
  EXPECT_FLOAT_EQ(sm().FindClipPlayer(after)->volume(), 0.3f);
  EXPECT_FALSE(sm().bgmPlayer()->mute());  // the groups are separate

  sm().set_globalBgnMute(true);
  sm().set_globalBgmVolume(0.7f);
  EXPECT_TRUE(sm().bgmPlayer()->mute());
  EXPECT_FLOAT_EQ(sm().bgmPlayer()->volumeScale, 0.7f);
  // A different path makes a new player, which has to take over the group's mute.
  sm().PlayBgm("n", 5, 1, false);
  EXPECT_TRUE(sm().bgmPlayer()->mute());
}

TEST_F(SoundManagerTest, ClearKeepsGlobalState) {
  sm().set_globalBgnMute(true);
  sm().set_globalClipVolume(0.25f);
  sm().PlayBgm("m", 5, 1, false);
  auto music = sm().bgmPlayer();
  sm().PlayClipOneShot("a", 5, 1, false);
  sm().Clear();
  EXPECT_EQ(sm().currentBgmId(), std::nullopt);
  EXPECT_EQ(music->loadState(), State::Destroyed);
  EXPECT_EQ(sm().clipPlayerCount(), 0u);
  EXPECT_TRUE(sm().globalBgnMute());
  EXPECT_FLOAT_EQ(sm().globalClipVolume(), 0.25f);
}

TEST_F(SoundManagerTest, HotfixSlotReplacesAMethod) {
  SoundManager::Hotfix0_PlayClipOneShot.Set(
      [](SoundManager*, const std::string& path, float, float, bool) { return "patched:" + path; });
  EXPECT_EQ(sm().PlayClipOneShot("a", 1, 1, false), "patched:a");
  // The slot is static, so a patch left in place would reach later tests. The patched call did not
  // advance the counter, hence a_1 next.
  SoundManager::Hotfix0_PlayClipOneShot.Clear();
  EXPECT_EQ(sm().PlayClipOneShot("a", 1, 1, false), "a_1");
}

}  // namespace
