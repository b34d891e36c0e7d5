/*
 * Turns argument and resource codes into thrown exceptions. The Throw functions look up the
 * parameter name and the key text, and the argument exceptions pass both through Describe to build
 * what(). Message() keeps the bare key text, so the fallback wording and the parameter suffix
 * appear in what() alone.
 */
#include "foundation/collections/ThrowHelper.h"

#include <utility>

namespace CustomGeneric {

namespace {

// An empty message is replaced by the fallback, and an empty paramName drops the suffix. For
// example, an empty message with "match" and "Argument is null" gives: Argument is null (parameter
// "match").
std::string Describe(std::string_view message, std::string_view paramName, std::string_view fallback) {
  std::string text(message.empty() ? fallback : message);
  if (!paramName.empty()) {
    text += " (parameter \"";
    text += paramName;
    text += "\")";
  }
  return text;
}

}  // namespace

// what_ copies the member message_, not the parameter, which has already been moved from. This
// relies on message_ being declared before what_.
Exception::Exception(std::string message) : message_(std::move(message)), what_(message_) {}

Exception::Exception(std::string message, std::string what)
    : message_(std::move(message)), what_(std::move(what)) {}

ArgumentException::ArgumentException(std::string message, std::string paramName)
    : ArgumentException(std::move(message), std::move(paramName), "Invalid argument") {}

// message is copied, not moved, into the base: Describe reads it in the same argument list, whose
// evaluation order is unspecified. paramName can be moved because the base is built before the
// member.
ArgumentException::ArgumentException(std::string message, std::string paramName, std::string_view fallback)
    : Exception(message, Describe(message, paramName, fallback)), paramName_(std::move(paramName)) {}

// Message() stays empty for this kind; only what() carries text.
ArgumentNullException::ArgumentNullException(std::string paramName)
    : ArgumentException({}, std::move(paramName), "Argument is null") {}

// The name comes first here, the reverse of ArgumentException. Both are strings, so swapped
// arguments would still compile.
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName, std::string message)
    : ArgumentException(std::move(message), std::move(paramName), "Argument is out of range") {}

std::string ThrowHelper::GetArgumentName(ExceptionArgument argument) {
  switch (argument) {
    case ExceptionArgument::key: return "key";
    case ExceptionArgument::capacity: return "capacity";
    case ExceptionArgument::dictionary: return "dictionary";
    case ExceptionArgument::index: return "index";
    case ExceptionArgument::value: return "value";
    case ExceptionArgument::count: return "count";
    case ExceptionArgument::startIndex: return "startIndex";
    case ExceptionArgument::match: return "match";
    case ExceptionArgument::collection: return "collection";
  }
  // Reached only for a value outside the enumerators; Describe then omits the suffix.
  return {};
}

std::string ThrowHelper::GetResourceString(ExceptionResource resource) {
  const char* name = nullptr;
  switch (resource) {
    // An empty text lets Describe use its fallback in argument errors.
    case ExceptionResource::None: return {};
    case ExceptionResource::Argument_AddingDuplicateWithKey: name = "Argument_AddingDuplicateWithKey"; break;
    case ExceptionResource::Arg_HTCapacityOverflow: name = "Arg_HTCapacityOverflow"; break;
    case ExceptionResource::InvalidOperation_ConcurrentOperationsNotSupported:
      name = "InvalidOperation_ConcurrentOperationsNotSupported";
      break;
    case ExceptionResource::InvalidOperation_EnumFailedVersion: name = "InvalidOperation_EnumFailedVersion"; break;
    case ExceptionResource::InvalidOperation_EnumOpCantHappen: name = "InvalidOperation_EnumOpCantHappen"; break;
    case ExceptionResource::NotSupported_KeyCollectionSet: name = "NotSupported_KeyCollectionSet"; break;
    case ExceptionResource::NotSupported_ValueCollectionSet: name = "NotSupported_ValueCollectionSet"; break;
    case ExceptionResource::ArgumentOutOfRange_Index: name = "ArgumentOutOfRange_Index"; break;
    case ExceptionResource::ArgumentOutOfRange_ListInsert: name = "ArgumentOutOfRange_ListInsert"; break;
    case ExceptionResource::ArgumentOutOfRange_SmallCapacity: name = "ArgumentOutOfRange_SmallCapacity"; break;
    case ExceptionResource::ArgumentOutOfRange_NeedNonNegNum: name = "ArgumentOutOfRange_NeedNonNegNum"; break;
    case ExceptionResource::ArgumentOutOfRange_BiggerThanCollection:
      name = "ArgumentOutOfRange_BiggerThanCollection";
      break;
    case ExceptionResource::ArgumentOutOfRange_Count: name = "ArgumentOutOfRange_Count"; break;
    case ExceptionResource::Argument_InvalidOffLen: name = "Argument_InvalidOffLen"; break;
  }
  // An unlisted value leaves name null and yields an empty text, not a bare "SR." prefix.
  return name ? std::string("SR.") + name : std::string();
}

void ThrowHelper::ThrowArgumentNullException(ExceptionArgument argument) {
  throw ArgumentNullException(GetArgumentName(argument));
}

void ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument argument, ExceptionResource resource) {
  throw ArgumentOutOfRangeException(GetArgumentName(argument), GetResourceString(resource));
}

void ThrowHelper::ThrowArgumentException(ExceptionResource resource) {
  // With no parameter name, what() equals the key text unless that is empty.
  throw ArgumentException(GetResourceString(resource), {});
}

void ThrowHelper::ThrowAddingDuplicateWithKeyArgumentException(std::string_view keyText) {
  std::string message = GetResourceString(ExceptionResource::Argument_AddingDuplicateWithKey);
  // The space is added even when keyText is empty, so exact comparisons must include it.
  message += ' ';
  message += keyText;
  throw ArgumentException(std::move(message), {});
}

void ThrowHelper::ThrowInvalidOperationException(ExceptionResource resource) {
  // This type has no fallback wording, so None would leave what() empty as well.
  throw InvalidOperationException(GetResourceString(resource));
}

void ThrowHelper::ThrowNotSupportedException(ExceptionResource resource) {
  throw NotSupportedException(GetResourceString(resource));
}

// Uses a literal without the "SR." prefix, and its Kind() is General, not NotSupported.
void ThrowHelper::ThrowCopyToNotSupported() { throw Exception("CopyTo?"); }

}  // namespace CustomGeneric
