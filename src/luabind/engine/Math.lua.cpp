// Members of the maths value types for scripts. The binding's core makes the classes (fields,
// constructors, arithmetic); these add the named constants, the static helpers and the derived
// properties that game scripts use.
#include "engine/Math.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {
namespace {

using namespace engine;

// Adds constants, helpers and derived values to the three vector classes. StaticProperty and
// StaticMethod entries are reached through the class, Property entries through a single value. The
// properties are given a getter alone, so this code offers scripts no way to assign to magnitude
// or normalized.
void RegisterVectors(Registry& r) {
  r.Class<Vector2>("Engine.Vector2")
      .StaticProperty("zero", &Vector2::zero)
      .StaticProperty("one", &Vector2::one)
      .StaticProperty("up", &Vector2::up)
      .StaticProperty("right", &Vector2::right)
      .StaticMethod("Dot", &Vector2::Dot)
      .StaticMethod("Distance", &Vector2::Distance)
      .StaticMethod("Lerp", &Vector2::Lerp)
      .Property("magnitude", &Vector2::magnitude)
      .Property("sqrMagnitude", &Vector2::sqrMagnitude)
      .Property("normalized", &Vector2::normalized);

  // Lerp and LerpUnclamped are two names, not two overloads of one, so a script picks between them
  // by name and the arguments play no part in the choice.
  r.Class<Vector3>("Engine.Vector3")
      .StaticProperty("zero", &Vector3::zero)
      .StaticProperty("one", &Vector3::one)
      .StaticProperty("up", &Vector3::up)
      .StaticProperty("down", &Vector3::down)
      .StaticProperty("forward", &Vector3::forward)
      .StaticProperty("back", &Vector3::back)
      .StaticProperty("right", &Vector3::right)
      .StaticProperty("left", &Vector3::left)
      .StaticMethod("Dot", &Vector3::Dot)
      .StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Distance", &Vector3::Distance)
      .StaticMethod("Lerp", &Vector3::Lerp)
      .StaticMethod("LerpUnclamped", &Vector3::LerpUnclamped)
      .StaticMethod("Scale", &Vector3::Scale)
      .StaticMethod("Min", &Vector3::Min)
      .StaticMethod("Max", &Vector3::Max)
      .StaticMethod("Angle", &Vector3::Angle)
      .StaticMethod("Project", &Vector3::Project)
      .StaticMethod("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .StaticMethod("MoveTowards", &Vector3::MoveTowards)
      .StaticMethod("ClampMagnitude", &Vector3::ClampMagnitude)
      .Property("magnitude", &Vector3::magnitude)
      .Property("sqrMagnitude", &Vector3::sqrMagnitude)
      .Property("normalized", &Vector3::normalized);

  // This list is shorter than the other two: it adds no Distance and no normalized. A script
  // helper written for Vector2 or Vector3 can't count on finding those two here.
  r.Class<Vector4>("Engine.Vector4")
      .StaticProperty("zero", &Vector4::zero)
      .StaticProperty("one", &Vector4::one)
      .StaticMethod("Dot", &Vector4::Dot)
      .StaticMethod("Lerp", &Vector4::Lerp)
      .Property("magnitude", &Vector4::magnitude)
      .Property("sqrMagnitude", &Vector4::sqrMagnitude);
}

void RegisterRotations(Registry& r) {
  // Euler is overloaded in C++, so its bare address would be ambiguous and the casts pick one
  // signature each: three floats, or one Vector3. LookRotation goes through lambdas because a
  // function pointer carries its full parameter list and no default values. With them, a script
  // can pass forward alone or forward and up.
  r.Class<Quaternion>("Engine.Quaternion")
      .StaticProperty("identity", &Quaternion::identity)
      .StaticMethod("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler))
      .StaticMethod("Euler", static_cast<Quaternion (*)(Vector3)>(&Quaternion::Euler))
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
      .StaticMethod("LookRotation", [](Vector3 forward) { return Quaternion::LookRotation(forward); })
      .StaticMethod("LookRotation", [](Vector3 forward, Vector3 up) { return Quaternion::LookRotation(forward, up); })
      .StaticMethod("FromToRotation", &Quaternion::FromToRotation)
      .StaticMethod("Inverse", &Quaternion::Inverse)
      .StaticMethod("Dot", &Quaternion::Dot)
      .StaticMethod("Angle", &Quaternion::Angle)
      .StaticMethod("Slerp", &Quaternion::Slerp)
      .StaticMethod("Lerp", &Quaternion::Lerp)
      .StaticMethod("RotateTowards", &Quaternion::RotateTowards)
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .Property("normalized", &Quaternion::normalized);

  // TRS, Translate, Rotate and Scale are static because they are called without a matrix at hand.
  // The inverse, transpose and determinant are properties, read without parentheses, while the Get
  // and Multiply entries are methods and are called on a matrix.
  r.Class<Matrix4x4>("Engine.Matrix4x4")
      .StaticProperty("identity", &Matrix4x4::identity)
      .StaticProperty("zero", &Matrix4x4::zero)
      .StaticMethod("TRS", &Matrix4x4::TRS)
      .StaticMethod("Translate", &Matrix4x4::Translate)
      .StaticMethod("Rotate", &Matrix4x4::Rotate)
      .StaticMethod("Scale", &Matrix4x4::Scale)
      .Property("inverse", &Matrix4x4::inverse)
      .Property("transpose", &Matrix4x4::transpose)
      .Property("determinant", &Matrix4x4::determinant)
      .Property("isIdentity", &Matrix4x4::isIdentity)
      .Method("GetColumn", &Matrix4x4::GetColumn)
      .Method("GetRow", &Matrix4x4::GetRow)
      .Method("GetPosition", &Matrix4x4::GetPosition)
      .Method("MultiplyPoint", &Matrix4x4::MultiplyPoint)
      .Method("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4)
      .Method("MultiplyVector", &Matrix4x4::MultiplyVector);
}

// Handles the two remaining value types. They share nothing but the registry they are added to.
void RegisterColorAndRect(Registry& r) {
  // The named colours are getters on the class, with no setter, so a script can't replace a shared
  // constant such as white through them.
  r.Class<Color>("Engine.Color")
      .StaticProperty("white", &Color::white)
      .StaticProperty("black", &Color::black)
      .StaticProperty("clear", &Color::clear)
      .StaticProperty("red", &Color::red)
      .StaticProperty("green", &Color::green)
      .StaticProperty("blue", &Color::blue)
      .StaticProperty("yellow", &Color::yellow)
      .StaticProperty("gray", &Color::gray)
      .StaticMethod("Lerp", &Color::Lerp);

  // The edges, position, size and center have getters only, so a script can read xMax here but
  // can't move an edge by assigning to it. MinMaxRect is static, as it needs no existing rect.
  r.Class<Rect>("Engine.Rect")
      .StaticMethod("MinMaxRect", &Rect::MinMaxRect)
      .Property("xMin", &Rect::xMin)
      .Property("yMin", &Rect::yMin)
      .Property("xMax", &Rect::xMax)
      .Property("yMax", &Rect::yMax)
      .Property("position", &Rect::position)
      .Property("size", &Rect::size)
      .Property("center", &Rect::center)
      .Method("Contains", &Rect::Contains)
      .Method("Overlaps", &Rect::Overlaps);
}

}  // namespace

// Passes one registry through the three groups, which are otherwise hidden in the unnamed
// namespace. No group names a class of another or declares a base, so their order among themselves
// carries no meaning. A new maths type needs its own call here, or a place in one of the groups.
void RegisterMathExports(Registry& r) {
  RegisterVectors(r);
  RegisterRotations(r);
  RegisterColorAndRect(r);
}

}  // namespace luabind::detail
