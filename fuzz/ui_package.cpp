// Harness for the UI package reader (docs/formats.md, "UI package descriptions"): any bytes are
// read; a description that reads is written again and must read back to the same text, and a
// package made from it builds every component it holds.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "ui/GObject.h"
#include "ui/PackageDescription.h"
#include "ui/UIPackage.h"
#include "ui/UIState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    engine::Debug::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  std::span<const std::uint8_t> bytes(data, size);
  ui::PackageDesc desc;
  std::string error;
  if (!ui::ParsePackageDescription(bytes, desc, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string written = ui::WritePackageDescription(desc);
  ui::PackageDesc again;
  if (!ui::ParsePackageDescription(std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()),
                                   again, error) ||
      ui::WritePackageDescription(again) != written)
    std::abort();

  auto pkg = ui::UIPackage::AddPackage(bytes, "fuzz", nullptr);
  if (!pkg) std::abort();  // a description that reads always makes a package
  for (const auto& item : pkg->GetItems())
    if (auto obj = pkg->CreateObject(item->name)) obj->Dispose();
  ui::ResetForTests();
  engine::Engine::ResetForTests();
  return 0;
}
