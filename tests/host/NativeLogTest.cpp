/*
 * Checks the native log functions and the bounded buffer behind them: a function is looked up by
 * library and name, and each call stores one line with that function's level. The buffer is
 * static, so the tests that read it clear it first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/NativeLog.h"

namespace host {
namespace {

TEST(NativeLogTest, FunctionsAreFoundByNameInTheHostTable) {
  EXPECT_EQ(FindNativeFunction("JNIHelper", "jni_logd"), &jni_logd);
  EXPECT_EQ(FindNativeFunction("JNIHelper", "jni_logw"), &jni_logw);
  EXPECT_EQ(FindNativeFunction("JNIHelper", "jni_loge"), &jni_loge);
  EXPECT_EQ(FindNativeFunction("JNIHelper", "jni_logi"), nullptr);
  EXPECT_EQ(FindNativeFunction("Other", "jni_logd"), nullptr);
}

TEST(NativeLogTest, TextIsKeptAsGivenNeverAsAFormat) {
  NativeLog::Clear();
  // As a printf format, %s and %n would access arguments that were never passed. The doubled %%
  // must stay doubled too, which shows that no formatting took place.
  FindNativeFunction("JNIHelper", "jni_loge")("100%% done %s %n 中文");
  // A null pointer still produces a line, with empty text.
  jni_logd(nullptr);
  auto lines = NativeLog::lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (NativeLogLine{NativeLogLevel::Error, "100%% done %s %n 中文"}));
  EXPECT_EQ(lines[1], (NativeLogLine{NativeLogLevel::Debug, ""}));
}

TEST(NativeLogTest, SeveralThreadsWriteIntoABoundedBuffer) {
  NativeLog::Clear();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 1500;  // more than the capacity in all
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      auto fn = t % 2 ? &jni_logw : &jni_logd;
      for (int i = 0; i < kPerThread; ++i) fn(("t" + std::to_string(t) + " " + std::to_string(i)).c_str());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(NativeLog::lines().size(), NativeLog::kCapacity);
  // 4 threads times 1500 lines make 6000, so kept and dropped lines must add up to 6000.
  EXPECT_EQ(NativeLog::droppedCount(), kThreads * kPerThread - NativeLog::kCapacity);
  // The newest lines are kept: the very last line written is some thread's final line.
  bool anyFinal = false;
  // Which thread writes last is not known, so one match is enough.
  for (int t = 0; t < kThreads; ++t)
    anyFinal |= NativeLog::Contains(t % 2 ? NativeLogLevel::Warning : NativeLogLevel::Debug,
                                    "t" + std::to_string(t) + " " + std::to_string(kPerThread - 1));
  EXPECT_TRUE(anyFinal);
  NativeLog::Clear();
}

}  // namespace
}  // namespace host
