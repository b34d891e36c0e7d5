// The preferences file: engine::PlayerPrefs loading it, and the file text itself
// (engine::prefs_file).
//
// Input: the file's text. Checks: loading never throws, whatever the JSON holds; what reads,
// written again, reads back the same entries, bit for bit; the store loaded from the file
// answers for a key of it as the text said.
#include <cmath>
#include <cstring>
#include <fstream>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "engine/PlayerPrefsFile.h"

namespace pf = engine::prefs_file;

namespace {

bool SameValue(const pf::Value& a, const pf::Value& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a)) {
    const float fb = std::get<float>(b);
    return std::memcmp(fa, &fb, sizeof fb) == 0 || (std::isnan(*fa) && std::isnan(fb));
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  engine::Application::SetPersistentDataPath((fuzz::ScratchRoot() / "persistent").string());
  std::filesystem::create_directories(fuzz::ScratchRoot() / "persistent");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  pf::Map values{{"left", 1}};
  const bool whole = pf::Parse(text, values);
  if (!whole) QEL_FUZZ_CHECK(values.empty(), "entries left from a damaged file");

  pf::Map back;
  QEL_FUZZ_CHECK(pf::Parse(pf::Format(values), back), "written file reads as damaged");
  QEL_FUZZ_CHECK(back.size() == values.size(), "round trip entry count");
  for (const auto& [key, value] : values) {
    const auto it = back.find(key);
    QEL_FUZZ_CHECK(it != back.end() && SameValue(it->second, value), "round trip entry");
  }

  // Through the store: the file read lazily on first use.
  fuzz::WriteFile(engine::PlayerPrefs::FilePath(), std::span(data, size));
  engine::PlayerPrefs::ResetForTests();
  if (values.empty()) {
    QEL_FUZZ_CHECK(!engine::PlayerPrefs::HasKey("left"), "a key from nowhere");
  } else {
    const auto& [key, value] = *values.begin();
    QEL_FUZZ_CHECK(engine::PlayerPrefs::HasKey(key), "the store lost a key");
    if (const auto* i = std::get_if<std::int32_t>(&value))
      QEL_FUZZ_CHECK(engine::PlayerPrefs::GetInt(key, ~*i) == *i, "the store's int");
    else if (const auto* s = std::get_if<std::string>(&value))
      QEL_FUZZ_CHECK(engine::PlayerPrefs::GetString(key, *s + "x") == *s, "the store's text");
  }
  engine::PlayerPrefs::ResetForTests();
  return 0;
}
