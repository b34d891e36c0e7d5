// The launch string table ("Localization/strings", a built-in text of the package): any text
// gives a table or none, never a failure, with no more entries than the text can name; text
// nested deeper than the reader's limit is refused while it is read.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Localization.h"
#include "foundation/ConsoleWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = QelGame::Localization::Parse(text);
  // Each entry takes at least `"":{}` and a separator of the text.
  if (table) QEL_FUZZ_CHECK(table->size() <= size / 5, "more entries than the text can name");
  QelGame::ConsoleWindow::logQueue().Clear();  // the error lines of a bad text
  return 0;
}
