// engine::SourceLocation: std::source_location where the standard library can offer it, else a
// stand-in with the same members built on the compiler's location builtins (libstdc++ 12 defines
// std::source_location only when the compiler has __builtin_source_location, which clang 14
// lacks). Use it instead of std::source_location so the code builds with both compilers.
#pragma once

#if defined(__has_builtin)
#if __has_builtin(__builtin_source_location)
#define QEL_STD_SOURCE_LOCATION 1
#endif
#endif

#ifdef QEL_STD_SOURCE_LOCATION
#include <source_location>

namespace engine {
using SourceLocation = std::source_location;
}  // namespace engine

#else
#include <cstdint>

namespace engine {

class SourceLocation {
 public:
  // The defaults are evaluated at the caller, as std::source_location::current() is.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }

  constexpr SourceLocation() noexcept = default;
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace engine

#endif
