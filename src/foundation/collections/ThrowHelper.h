// Errors raised by the collections of CustomGeneric.
//
// Every misuse of a map or list is raised through ThrowHelper as one of six kinds. Messages are
// fixed key texts ("SR." + an ExceptionResource name) so that callers and scripts can compare
// them exactly; argument errors also carry the offending parameter's name.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/Debug.h"

namespace CustomGeneric {

enum class ErrorKind : std::uint8_t {
  General,
  Argument,
  ArgumentNull,
  ArgumentOutOfRange,
  InvalidOperation,
  NotSupported,
};

// The general error; base of every collection error.
class Exception : public std::exception, public engine::ExceptionDetails {
 public:
  explicit Exception(std::string message);

  virtual ErrorKind Kind() const { return ErrorKind::General; }
  std::string TypeName() const override { return "Exception"; }
  // The fixed message text, empty when the error carries none.
  const std::string& Message() const { return message_; }
  // Message plus the parameter name where there is one.
  const char* what() const noexcept override { return what_.c_str(); }

 protected:
  Exception(std::string message, std::string what);

 private:
  std::string message_;
  std::string what_;
};

class ArgumentException : public Exception {
 public:
  ArgumentException(std::string message, std::string paramName);

  ErrorKind Kind() const override { return ErrorKind::Argument; }
  std::string TypeName() const override { return "ArgumentException"; }
  // Empty when the error names no parameter.
  const std::string& ParamName() const { return paramName_; }

 protected:
  ArgumentException(std::string message, std::string paramName, std::string_view fallback);

 private:
  std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(std::string paramName);

  ErrorKind Kind() const override { return ErrorKind::ArgumentNull; }
  std::string TypeName() const override { return "ArgumentNullException"; }
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  ArgumentOutOfRangeException(std::string paramName, std::string message);

  ErrorKind Kind() const override { return ErrorKind::ArgumentOutOfRange; }
  std::string TypeName() const override { return "ArgumentOutOfRangeException"; }
};

class InvalidOperationException : public Exception {
 public:
  using Exception::Exception;

  ErrorKind Kind() const override { return ErrorKind::InvalidOperation; }
  std::string TypeName() const override { return "InvalidOperationException"; }
};

class NotSupportedException : public Exception {
 public:
  using Exception::Exception;

  ErrorKind Kind() const override { return ErrorKind::NotSupported; }
  std::string TypeName() const override { return "NotSupportedException"; }
};

// Parameter names used by the collections.
enum class ExceptionArgument : std::uint8_t {
  key,
  capacity,
  dictionary,
  index,
  value,
  count,
  startIndex,
  match,
  collection,
};

// Message keys; the text of each is "SR." followed by its name.
enum class ExceptionResource : std::uint8_t {
  None,  // no message
  Argument_AddingDuplicateWithKey,
  Arg_HTCapacityOverflow,
  InvalidOperation_ConcurrentOperationsNotSupported,
  InvalidOperation_EnumFailedVersion,
  InvalidOperation_EnumOpCantHappen,
  NotSupported_KeyCollectionSet,
  NotSupported_ValueCollectionSet,
  ArgumentOutOfRange_Index,
  ArgumentOutOfRange_ListInsert,
  ArgumentOutOfRange_SmallCapacity,
  ArgumentOutOfRange_NeedNonNegNum,
  ArgumentOutOfRange_BiggerThanCollection,
  ArgumentOutOfRange_Count,
  Argument_InvalidOffLen,
};

class ThrowHelper {
 public:
  static std::string GetArgumentName(ExceptionArgument argument);
  // "SR." + the key's name; empty for None.
  static std::string GetResourceString(ExceptionResource resource);

  [[noreturn]] static void ThrowArgumentNullException(ExceptionArgument argument);
  [[noreturn]] static void ThrowArgumentOutOfRangeException(
      ExceptionArgument argument, ExceptionResource resource = ExceptionResource::None);
  [[noreturn]] static void ThrowArgumentException(ExceptionResource resource);
  // "SR.Argument_AddingDuplicateWithKey " followed by the key's text.
  [[noreturn]] static void ThrowAddingDuplicateWithKeyArgumentException(std::string_view keyText);
  [[noreturn]] static void ThrowInvalidOperationException(ExceptionResource resource);
  [[noreturn]] static void ThrowNotSupportedException(ExceptionResource resource);
  // The key and value views refuse CopyTo with this general error.
  [[noreturn]] static void ThrowCopyToNotSupported();
};

}  // namespace CustomGeneric
