// The toolkit's XML reader over translation files: any text parses or throws
// std::runtime_error, and a parsed document can become the translated-strings source.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "ui/XML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto doc = ui::XML::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    ui::TranslationHelper::LoadFromXML(*doc);
    ui::TranslationHelper::Clear();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
