// The host's general callback with a JSON text: SdkListener::OnGeneralCallback0.
//
// Input: the text. Checks: it never throws; the script callback is called at most once, with
// the text unchanged and a positive flag, and exactly when the text is a JSON object whose
// "flag" is a whole number from 1 to 2^31 - 1 (the text and boolean forms it also converts
// may call it too); otherwise the fixed error line is logged.
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/Debug.h"
#include "platform/SdkListener.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int calls = 0;
  std::int32_t flag = 0;
  std::string seen;
  QelGame::SdkListener listener;
  listener.m_generalCallback = QelGame::SdkGeneralCallback([&](std::int32_t f, const std::string& d) {
    ++calls;
    flag = f;
    seen = d;
  });

  engine::Debug::Capture capture;
  listener.OnGeneralCallback0(text);
  QEL_FUZZ_CHECK(calls <= 1, "called " + std::to_string(calls) + " times");
  const bool logged = capture.Contains(engine::LogType::Error, QelGame::SdkListener::kBadGeneralCallbackData);
  QEL_FUZZ_CHECK((calls == 1) != logged, "neither or both of a call and the error line");
  if (calls == 1) {
    QEL_FUZZ_CHECK(flag > 0, "called with flag " + std::to_string(flag));
    QEL_FUZZ_CHECK(seen == text, "called with another text");
  }

  // An integer flag in range must reach the script.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_object() && doc.contains("flag") && doc["flag"].is_number_integer()) {
    const nlohmann::json& v = doc["flag"];
    const std::int64_t f = !v.is_number_unsigned()                                                ? v.get<std::int64_t>()
                           : v.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int32_t>::max()} ? -1
                                                                                                    : v.get<std::int64_t>();
    if (f >= 1 && f <= std::numeric_limits<std::int32_t>::max())
      QEL_FUZZ_CHECK(calls == 1 && flag == f, "an integer flag was dropped");
    else
      QEL_FUZZ_CHECK(calls == 0, "a flag out of range was passed on");
  }

  // Without a script callback the text is not read at all.
  QelGame::SdkListener silent;
  engine::Debug::Capture quiet;
  silent.OnGeneralCallback0(text);
  QEL_FUZZ_CHECK(quiet.lines().empty(), "logged without a callback");
  return 0;
}
