// A list's item renderer that replaces or clears itself, or drops the list's last owner, while it
// renders: it runs to its end on its own captures and the walk goes on with what it left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/GObjects.h"
#include "ui/GWidgets.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

using ui::GObject;
using Renderer = ui::GList::ListItemRenderer;

TEST_F(UITest, AListsItemRendererMayReplaceOrClearItselfOrDropTheList) {
  struct Case {
    const char* name;
    // What the renderer does at the first item.
    std::function<void(std::shared_ptr<ui::GList>& list, std::vector<std::string>& runs)> act;
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      {"replaces itself",
       [](std::shared_ptr<ui::GList>& list, std::vector<std::string>& runs) {
         list->itemRenderer = [&runs](int i, const std::shared_ptr<GObject>&) { runs.push_back("second " + std::to_string(i)); };
       },
       {"first 0", "second 1"}},
      {"clears itself", [](std::shared_ptr<ui::GList>& list, std::vector<std::string>&) { list->itemRenderer = nullptr; },
       {"first 0"}},
      {"drops the list's last owner", [](std::shared_ptr<ui::GList>& list, std::vector<std::string>&) { list.reset(); },
       {"first 0", "first 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = GObject::Make<ui::GList>();
    list->AddChild(GObject::Make<ui::GGraph>());
    list->AddChild(GObject::Make<ui::GGraph>());
    std::vector<std::string> runs;
    const auto tag = std::make_shared<std::string>("first ");
    bool acted = false;
    list->itemRenderer = [&, tag](int i, const std::shared_ptr<GObject>&) {
      if (!std::exchange(acted, true)) c.act(list, runs);
      runs.push_back(*tag + std::to_string(i));
    };
    list->set_numItems(2);
    EXPECT_EQ(runs, c.runs);
  }
}

}  // namespace
}  // namespace uitest
