/*
 * Checks two reversible character mappings of XString. Each is built from a key: a character at
 * one position of the key is exchanged with the one at the mirrored position, and characters
 * outside the key stay as they are, so mapping twice gives the input back. The keys are static
 * state, so the fixture sets short known ones and restores the defaults afterwards.
 */
#include "foundation/XString.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using QelGame::XString;

namespace {

class XStringTest : public ::testing::Test {
 protected:
  void SetUp() override { XString::SetKeys("abcxyz", "0123456789"); }
  void TearDown() override { XString::UseDefaultKeys(); }
};

TEST_F(XStringTest, MapsKeyUnitsToTheirMirrorAndLeavesOthers) {
  // In the key "abcxyz" a pairs with z, b with y and c with x, so Name turns "abc" into "zyx". In
  // the digit key 4 pairs with 5 and 2 with 7, so String turns 42 into 57.
  struct Case {
    std::string_view input, name, string;
  } cases[] = {
      {"", "", ""},
      {"abc", "zyx", "abc"},
      {"zay!", "azb!", "zay!"},
      {"room 42", "room 42", "room 57"},
      {"\xC3\xBE", "\xC3\xBE", "\xC3\xBE"},  // U+00FE, the last unit of the table
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XString::Name(c.input), c.name) << c.input;
    EXPECT_EQ(XString::String(c.input), c.string) << c.input;
    EXPECT_EQ(XString::Name(XString::Name(c.input)), c.input) << c.input;
    EXPECT_EQ(XString::String(XString::String(c.input)), c.input) << c.input;
  }
}

TEST_F(XStringTest, UnitsOutsideTheTableAreRefused) {
  // The second text starts with a plain "a": one unit outside the table is enough to refuse the
  // whole text.
  for (std::string_view text : {"\xC3\xBF", "a\xE4\xB8\xAD", "\xF0\x9F\x98\x80"}) {  // U+00FF, CJK, astral
    EXPECT_THROW(XString::Name(text), std::out_of_range) << text;
    EXPECT_THROW(XString::String(text), std::out_of_range) << text;
  }
  EXPECT_THROW(XString::InitRemap("\xC3\xBF"), std::out_of_range);
}

TEST_F(XStringTest, RepeatedKeyUnitsLetTheLaterAssignmentWin) {
  const XString::Remap t = XString::InitRemap("aab");
  EXPECT_EQ(t['a'], u'a');  // 'a' -> 'b', then 'a' -> 'a'
  // The last position maps 'b' to 'a' as well. Two inputs then share one output and mapping twice
  // no longer restores the text, so a reversible key has no repeats.
  EXPECT_EQ(t['b'], u'a');
  EXPECT_EQ(t['c'], u'c');
  EXPECT_EQ(XString::Get("abc", t), "aac");
  EXPECT_EQ(XString::GenKey("anything"), "");
}

TEST_F(XStringTest, ConcurrentFirstUseBuildsOneTable) {
  XString::SetKeys("pq", "rs");
  // Each thread writes its own element of a vector that is not resized, so the results need no
  // lock.
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] { results[i] = XString::Name("pqrs") + XString::String("pqrs"); });
  for (auto& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, "qprspqsr");
}

TEST(XStringDefaults, PlaceholderKeysAreInvolutions) {
  XString::UseDefaultKeys();
  std::string ascii;
  for (char c = 32; c < 127; ++c) ascii.push_back(c);
  EXPECT_EQ(XString::Name(XString::Name(ascii)), ascii);
  EXPECT_EQ(XString::String(XString::String(ascii)), ascii);
  // A table that changes nothing would pass both round trips; these checks rule it out.
  EXPECT_NE(XString::Name(ascii), ascii);
  EXPECT_NE(XString::String(ascii), ascii);
}

}  // namespace
