// Shared vocabulary of the UI toolkit stand-in: object kinds, package item kinds, alignment,
// fill, relations, scaling and the destroy method of resources handed in by a package's
// resource callback.
//
// The toolkit draws nothing: it keeps the object tree, its sizes, positions, sort orders,
// visibility and events, and the engine objects behind the display tree, so tests and the
// headless client can assert on them. Lua reaches its classes under the table "Gavix".
// Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace ui {

// The kind a package (or code) asks the object factory for.
enum class ObjectType : int {
  Image = 0,
  MovieClip = 1,
  Graph = 2,
  Loader = 3,
  Group = 4,
  Text = 5,
  RichText = 6,
  InputText = 7,
  Component = 8,
  List = 9,
  Label = 10,
  Button = 11,
  ComboBox = 12,
  ProgressBar = 13,
  Slider = 14,
  ScrollBar = 15,
  Tree = 16,
};

// Kinds of package items; sound is 2.
enum class PackageItemType : int {
  Image = 0,
  MovieClip = 1,
  Sound = 2,
  Component = 3,
  Atlas = 4,
  Font = 5,
  Misc = 7,
  Unknown = 8,
};

// What the toolkit does with a resource it got from a package's resource callback when it no
// longer needs it: nothing, destroy the engine object, or unload it as a built-in resource.
enum class DestroyMethod : int { Destroy = 0, Unload = 1, None = 2 };

enum class AlignType : int { Left = 0, Center = 1, Right = 2 };
enum class VertAlignType : int { Top = 0, Middle = 1, Bottom = 2 };

// How an image loader fits its content into its own size.
enum class FillType : int { None = 0, Scale = 1, ScaleMatchHeight = 2, ScaleMatchWidth = 3, ScaleFree = 4, ScaleNoBorder = 5 };

// Relations between a UI object and a target (usually its parent or the UI root).
enum class RelationType : int {
  Left_Left = 0,
  Left_Center = 1,
  Left_Right = 2,
  Center_Center = 3,
  Right_Left = 4,
  Right_Center = 5,
  Right_Right = 6,
  Top_Top = 7,
  Top_Middle = 8,
  Top_Bottom = 9,
  Middle_Middle = 10,
  Bottom_Top = 11,
  Bottom_Middle = 12,
  Bottom_Bottom = 13,
  Width = 14,
  Height = 15,
  Size = 16,
};

// The content scaler's modes.
enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode : int { MatchWidthOrHeight = 0, MatchWidth = 1, MatchHeight = 2 };

// Names used in package descriptions ("image", "text", ...) and back; false / "" when unknown.
bool ParseObjectType(std::string_view name, ObjectType& out);
std::string_view ObjectTypeName(ObjectType type);

}  // namespace ui
