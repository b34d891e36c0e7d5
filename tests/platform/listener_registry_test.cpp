// The script callback registry on its own: the general callback's "flag", the once slots'
// rules, and the not-implemented repair answer.
#include "engine/Debug.h"
#include "facade_fixture.h"
#include "platform/SdkListener.h"

namespace platformtest {
namespace {

using QelGame::SdkListener;

// One input and what OnGeneralCallback0 must make of it. The last two fields are separate because
// a flag can be refused although its conversion worked, as with 0 or -1.
struct FlagCase {
  const char* data;
  int expectedFlag;      // 0: no callback
  bool exceptionLogged;  // the conversion itself failed
};

TEST_F(FacadeTest, GeneralCallback0ReadsAPositiveIntegerFlag) {
  // Text is trimmed and converted like a number, so " -7 " is refused for its sign and not as a
  // failed conversion. 4294967296 is 2 to the power of 32 and does not fit the 32-bit flag, so
  // there the conversion itself fails.
  const FlagCase cases[] = {
      {R"({"flag":3,"x":1})", 3, false},
      {R"({"flag":2.5})", 2, false},  // halves round to even
      {R"({"flag":3.5})", 4, false},
      {R"({"flag":0.4})", 0, false},
      {R"({"flag":"7"})", 7, false},
      {R"({"flag":" -7 "})", 0, false},
      {R"({"flag":true})", 1, false},
      {R"({"flag":null})", 0, false},
      {R"({"flag":"abc"})", 0, true},
      {R"({"flag":"3.5"})", 0, true},
      {R"({"flag":[1]})", 0, true},
      {R"({"flag":4294967296})", 0, true},
      {R"({"flag":1e300})", 0, true},
      {R"({"flag":0})", 0, false},
      {R"({"flag":-1})", 0, false},
      {R"({"other":1})", 0, false},
      {R"([1,2])", 0, false},
      {R"("flag")", 0, false},
      {"not json", 0, false},
      {"", 0, false},
  };
  for (const auto& c : cases) {
    // The listener and the capture are new for each row, so the log counts below belong to one
    // input.
    SdkListener listener;
    std::vector<std::pair<int, std::string>> got;
    listener.m_generalCallback =
        QelGame::SdkGeneralCallback([&](std::int32_t f, const std::string& d) { got.emplace_back(f, d); });
    engine::Debug::Capture capture;
    listener.OnGeneralCallback0(c.data);
    if (c.expectedFlag > 0) {
      // The callback gets the whole original text next to the flag, not the parsed value.
      EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{c.expectedFlag, c.data}})) << c.data;
      EXPECT_EQ(capture.Count(engine::LogType::Error), 0u) << c.data;
    } else {
      EXPECT_TRUE(got.empty()) << c.data;
      EXPECT_TRUE(capture.Contains(engine::LogType::Error, SdkListener::kBadGeneralCallbackData)) << c.data;
      // A refused input logs the error in each case; a failed conversion adds one exception line.
      // "abc" gives both, -1 just the error.
      EXPECT_EQ(capture.Count(engine::LogType::Exception), c.exceptionLogged ? 1u : 0u) << c.data;
    }
  }
}

TEST_F(FacadeTest, GeneralCallback0WithoutCallbackReadsNothing) {
  SdkListener listener;
  engine::Debug::Capture capture;
  // The same text logs an error when a callback is set. With an empty slot it is not even looked
  // at, so the log stays empty.
  listener.OnGeneralCallback0("not json");
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(FacadeTest, OnceSlotRegistrationDuringItsOwnCallbackIsLost) {
  SdkListener listener;
  int first = 0, second = 0;
  listener.m_openAlbumCallback = QelGame::SdkStringCallback([&](const std::string&) {
    ++first;
    // The slot is emptied after its callback returns, which wipes out this new registration.
    // Answer "b" therefore finds nothing, and second stays 0.
    listener.m_openAlbumCallback = QelGame::SdkStringCallback([&](const std::string&) { ++second; });
  });
  listener.OnOpenAlbumResult("a");
  listener.OnOpenAlbumResult("b");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(FacadeTest, ThrowingOnceCallbackKeepsItsSlot) {
  SdkListener listener;
  int calls = 0;
  listener.m_pushNotifedCallback = QelGame::SdkStringCallback([&](const std::string&) {
    ++calls;
    // The exception leaves before the slot is emptied, so the second answer runs the same callback
    // again and calls reaches 2.
    throw std::runtime_error("boom");
  });
  EXPECT_THROW(listener.OnPushNotifedCallback("a"), std::runtime_error);
  EXPECT_THROW(listener.OnPushNotifedCallback("b"), std::runtime_error);
  EXPECT_EQ(calls, 2);
}

TEST_F(FacadeTest, ClearingFromInsideACallbackIsSafe) {
  SdkListener listener;
  int calls = 0;
  listener.m_loginCallback = QelGame::SdkStringCallback([&](const std::string&) {
    ++calls;
    // Empties the slot whose function is running at this moment, so that function must stay alive
    // until it returns.
    listener.ClearCallbacks();
  });
  listener.OnLogin("a");
  listener.OnLogin("b");
  EXPECT_EQ(calls, 1);
}

TEST_F(FacadeTest, RegistryRepairAnswerIsNotImplementedAndCameraDoesNothing) {
  SdkListener listener;
  EXPECT_THROW(listener.QuickFixClient(), std::logic_error);
  // There is nothing to compare: the call passes by returning without an exception.
  listener.OnOpenCameraResult("x");
}

}  // namespace
}  // namespace platformtest
