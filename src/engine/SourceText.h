// The printed form of a C++ call site in log lines: the file as a path inside the repository
// (from its top folder "src", "tests", "bench" or "fuzz" on, whatever the build machine's
// folders or the compiler's relative path were; the file's name alone when it has none of
// them) and the function as its
// qualified name, without return type, parameters, template arguments or the compiler's
// internal names (a coroutine's frame type, for one).
#pragma once

#include <string>
#include <string_view>

namespace engine {

std::string SourceFileText(std::string_view file);
std::string FunctionText(std::string_view function);

}  // namespace engine
