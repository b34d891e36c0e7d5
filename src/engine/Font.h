// Fonts: a named font file held as opaque bytes (the UI toolkit builds its dynamic fonts over
// them; nothing rasterises here). The bytes are shared, never copied. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Font : public Object {
 public:
  QEL_TYPE(Font, "Engine.Font", Object)

  Font(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> data)
      : Object(std::move(name)), data_(std::move(data)) {}
  explicit Font(std::string name) : Font(std::move(name), nullptr) {}

  // The font file's bytes (empty for a destroyed font or one made without data).
  std::span<const std::uint8_t> data() const {
    return data_ && !IsDestroyed() ? std::span<const std::uint8_t>(*data_) : std::span<const std::uint8_t>();
  }
  bool dynamic() const { return true; }

 protected:
  void OnObjectDestroy() override { data_.reset(); }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> data_;
};

}  // namespace engine
