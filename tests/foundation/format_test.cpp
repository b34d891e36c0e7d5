/*
 * Feeds Format tables of format text, arguments and expected output, first well-formed input and
 * then input that must raise FormatException. Separate tests cover engine objects, which appear
 * through their ToString, and the variadic call form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Format.h"

using QelGame::Format;
using QelGame::FormatArg;
using QelGame::FormatArgs;
using QelGame::FormatException;

namespace {

// Both tables use this row type; the malformed one does not read expected.
struct Case {
  const char* format;
  FormatArgs args;
  const char* expected;
};

class NamedThing : public engine::ObjectBase {
 public:
  std::string ToString() const override { return "thing"; }
};

TEST(Format, ProducesCompositeText) {
  const double inf = std::numeric_limits<double>::infinity();
  // Halves round away from zero: 2.5 with 00 gives 03 and 0.125 with F2 gives 0.13. A value that
  // rounds to zero loses its minus sign, as -0.04 with F1 does. Zero padding counts digits without
  // the sign, so -5 with 000 gives -005. Hex shows integers as 64 bits, hence sixteen F for -1. A
  // positive width aligns right and a negative one left.
  const std::vector<Case> cases = {
      {"{0}", {5}, "5"},
      {"{0}{1}{0}", {"a", "b"}, "aba"},
      {"{{0}} a}}b", {}, "{0} a}b"},
      {"{0:00}", {7}, "07"},
      {"{0:00}", {123}, "123"},
      {"{0:00}", {2.5}, "03"},
      {"{0:000}", {-5}, "-005"},
      {"{0:D2}", {5}, "05"},
      {"{0:D2}", {-5}, "-05"},
      {"{0:F2}", {3.14159}, "3.14"},
      {"{0:F2}", {0.125}, "0.13"},
      {"{0:F0}", {2.5}, "3"},
      {"{0:F2}", {3}, "3.00"},
      {"{0:F1}", {-0.04}, "0.0"},
      {"{0:N0}", {1234567}, "1,234,567"},
      {"{0:N2}", {-1234.5}, "-1,234.50"},
      {"{0:X}", {255}, "FF"},
      {"{0:x4}", {255}, "00ff"},
      {"{0:X}", {-1}, "FFFFFFFFFFFFFFFF"},
      {"{0:E2}", {12345.678}, "1.23E+004"},
      {"{0:P1}", {0.1234}, "12.3 %"},
      {"{0:G3}", {12345.0}, "1.23E+04"},
      {"{0:0.00}", {3.14159}, "3.14"},
      {"{0:0.##}", {1.5}, "1.5"},
      {"{0:#,##0}", {1234567}, "1,234,567"},
      {"{0:#.#}", {0.25}, ".3"},
      {"{0,5}|{1,-5}|", {"ab", "cd"}, "   ab|cd   |"},
      {"{0,3}", {"中"}, "  中"},
      {"{0}", {0.1}, "0.1"},
      {"{0}", {0.1f}, "0.1"},
      {"{0}", {1.0}, "1"},
      {"{0}", {1e20}, "1E+20"},
      {"{0}", {1e-5}, "1E-05"},
      {"{0}", {0.0001}, "0.0001"},
      {"{0}", {123456789012345.0}, "123456789012345"},
      {"{0}", {std::nan("")}, "NaN"},
      {"{0}|{1}", {inf, -inf}, "Infinity|-Infinity"},
      {"{0}|{1}|{2}", {true, false, nullptr}, "True|False|"},
      {"{0}", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"{0}", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"{0:F2}", {"text"}, "text"},
      // Outside text is data, never a format.
      {"{0}", {"%s%n{1}{"}, "%s%n{1}{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.args), c.expected);
  }
}

TEST(Format, ObjectsUseTheirTextForm) {
  auto thing = std::make_shared<NamedThing>();
  EXPECT_EQ(Format("<{0}>", thing), "<thing>");
  // A null object pointer formats as empty text and does not raise.
  EXPECT_EQ(Format("<{0}>", std::shared_ptr<NamedThing>()), "<>");
}

TEST(Format, VariadicFormMatchesListForm) {
  EXPECT_EQ(Format("{0}:{1}:{2}", 1, std::string("x"), 'c'), "1:x:c");
  EXPECT_EQ(Format("plain"), "plain");
}

TEST(Format, MalformedTextRaises) {
  // Covers unbalanced braces, an index that is not a number or has no argument, a missing width,
  // an unknown specifier, and D or X applied to a fraction.
  const std::vector<Case> cases = {
      {"{", {1}, ""},       {"}", {1}, ""},        {"{0", {1}, ""},    {"{a}", {1}, ""},
      {"{1}", {1}, ""},     {"{0:F2{}", {1}, ""},  {"{0,}", {1}, ""},  {"{0:Q}", {1}, ""},
      {"{0:D2}", {2.5}, ""}, {"{0:X}", {1.5}, ""}, {"{-1}", {1}, ""}, {"{0}", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_THROW(Format(c.format, c.args), FormatException);
  }
}

}  // namespace
