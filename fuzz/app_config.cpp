// The desktop configuration file "appconfig.txt": SdkPC::ParseAppConfig.
//
// Input: the file's text. Checks: every setting read has a non-empty key; keys and values are
// trimmed and hold no line break and no "="; each one written back as a "key=value" line (the
// keys led by a space, so none reads as a comment) reads back the same settings.
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "platform/SdkPC.h"

namespace {

bool Trimmed(const std::string& s) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  return s.empty() || (kBlank.find(s.front()) == std::string_view::npos && kBlank.find(s.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> configs;
  QelGame::SdkPC::ParseAppConfig(text, configs);
  std::string again;
  for (const auto& [key, value] : configs) {
    QEL_FUZZ_CHECK(!key.empty(), "an empty key");
    QEL_FUZZ_CHECK(Trimmed(key) && Trimmed(value), "untrimmed setting " + key);
    QEL_FUZZ_CHECK(key.find_first_of("=\n") == std::string::npos, "a key holding = or a line feed: " + key);
    QEL_FUZZ_CHECK(value.find_first_of("=\n") == std::string::npos, "a value holding = or a line feed: " + value);
    again += " " + key + "=" + value + "\n";
  }
  std::map<std::string, std::string> back;
  QelGame::SdkPC::ParseAppConfig(again, back);
  QEL_FUZZ_CHECK(back == configs, "the settings written back read differently");
  return 0;
}
