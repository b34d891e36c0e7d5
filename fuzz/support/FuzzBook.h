// The resource book of a harness: made once per process over a scratch data root, with the
// logger silenced, so every input reuses it.
#pragma once

#include <filesystem>
#include <memory>

#include "FuzzSupport.h"
#include "engine/Application.h"
#include "foundation/Logger.h"
#include "resources/ResourceFileBook.h"

namespace fuzz {

inline QelGame::ResourceFileBook& ScratchBook(const std::filesystem::path& dataRoot) {
  static std::shared_ptr<QelGame::ResourceFileBook> book = [&] {
    engine::Application::SetDataRoots(dataRoot.string());
    QelGame::Logger::set_logLevel(QelGame::LogLevel::None);
    return QelGame::ResourceFileBook::instance();
  }();
  return *book;
}

}  // namespace fuzz
