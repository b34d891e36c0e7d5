// The UI package description, a format of ours (docs/formats.md, "UI package descriptions"):
// one JSON document naming the package and its items (atlases, images on them, movie clips,
// sounds, components with their controllers and children).
//
// ParsePackageDescription reads outside bytes: everything is checked before it is used (sizes
// and counts against fixed limits, every reference to another item resolved, images inside
// their atlas, numbers finite), and a failure is an error text, never a partial result.
// qelpack writes descriptions through WritePackageDescription after the same checks, so the
// client and the tool share one implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "ui/UITypes.h"

namespace ui {

// Limits of a description; beyond them it is refused.
struct PackageLimits {
  static constexpr std::size_t kMaxBytes = 16u << 20;
  static constexpr std::size_t kMaxItems = 65536;
  static constexpr std::size_t kMaxChildren = 4096;   // per component
  static constexpr std::size_t kMaxControllers = 256;  // per component
  static constexpr std::size_t kMaxPages = 256;        // per controller
  static constexpr std::size_t kMaxFrames = 4096;      // per movie clip
  static constexpr std::size_t kMaxTextBytes = 65536;  // any one text
  static constexpr float kMaxCoordinate = 1e6f;
};

struct ControllerDesc {
  std::string name;
  std::vector<std::string> pages;
  int selected = 0;
};

// One child of a component. Which fields apply depends on the kind.
struct ChildDesc {
  ObjectType type = ObjectType::Image;
  std::string name;
  // An item of the same package this child is made from (images, movie clips, components).
  std::string src;
  float x = 0, y = 0, width = 0, height = 0;
  bool hasSize = false;
  float scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
  bool visible = true, touchable = true, grayed = false;
  int sortingOrder = 0;
  // texts (text, rich text, input; also a button's or label's title)
  std::string text;
  std::string font;
  int fontSize = 12;
  engine::Color color = engine::Color::black();
  AlignType align = AlignType::Left;
  VertAlignType verticalAlign = VertAlignType::Top;
  std::string promptText;
  bool password = false;
  int maxLength = 0;
  // image loaders, labels and buttons
  std::string url;
  std::string icon;
  FillType fill = FillType::None;
  bool showErrorSign = true;
  // graphs
  float lineSize = 0;
  engine::Color lineColor = engine::Color::black();
  engine::Color fillColor = engine::Color::white();
  bool hasShape = false;
  // buttons
  std::string title;
  bool selected = false;
  std::string sound;
  // progress bars and sliders
  double min = 0, max = 100, value = 0;
  // combo boxes
  std::vector<std::string> items;
  // lists
  std::string defaultItem;
};

struct ComponentDesc {
  std::vector<ControllerDesc> controllers;
  std::vector<ChildDesc> children;
};

struct ItemDesc {
  PackageItemType type = PackageItemType::Misc;
  std::string id;
  std::string name;
  std::string file;  // atlases, sounds, misc files: the file's name in the package
  int width = 0, height = 0;
  bool exported = false;
  // images
  std::string atlas;  // id of the atlas item
  engine::Rect rect;  // pixels of the atlas, origin top-left
  bool rotated = false;
  std::optional<engine::Rect> scale9Grid;
  // movie clips: image item ids, one per frame
  std::vector<std::string> frames;
  float interval = 0.1f;
  // components: the kind they make (component, button, label, progressbar, slider,
  // scrollbar, combobox) and their content
  ObjectType objectType = ObjectType::Component;
  ComponentDesc component;
};

struct PackageDesc {
  std::string id;
  std::string name;
  std::vector<ItemDesc> items;
};

// False with an error text (and `out` unchanged) for anything that is not a valid description.
bool ParsePackageDescription(std::span<const std::uint8_t> bytes, PackageDesc& out, std::string& error);
// Checks of a description made in memory (the same as the parser's after reading).
bool ValidatePackageDescription(const PackageDesc& desc, std::string& error);
// The compact JSON text of a valid description.
std::string WritePackageDescription(const PackageDesc& desc);

}  // namespace ui
