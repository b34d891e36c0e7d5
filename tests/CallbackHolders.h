// Stored callbacks that replace or clear their own holder while they run: a table of holders and
// the walk every test program with such holders runs over its own table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace callbacktest {

using Body = std::function<void()>;

// One holder: `set` puts a callback that runs `body` in it (an empty body clears it), `run` drives
// the holder once (the callback runs when one is there).
struct Holder {
  const char* name;
  std::function<void(const Body& body)> set;
  std::function<void()> run;
};

// A callback that replaces its holder with a second one, which clears the holder in turn: each
// runs to its end on its own captures, and the holder then stays empty.
inline void ExpectEachRunsToItsEnd(const std::vector<Holder>& holders) {
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.name);
    std::vector<std::string> runs;
    const auto tag = std::make_shared<std::string>("first");
    h.set([&, tag] {
      h.set([&] {
        runs.push_back("second");
        h.set(nullptr);
        runs.push_back("second ended");
      });
      runs.push_back(*tag);
    });
    h.run();
    h.run();
    h.run();
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second", "second ended"}));
  }
}

}  // namespace callbacktest
