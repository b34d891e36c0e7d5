/*
 * Turns a composite format text and its arguments into a string. Format scans the text, copies
 * literals and passes each placeholder's argument and specifier to ValueText, which sends numbers
 * to NumberText and the rest to FormatArg::ToString. NumberText picks a standard layout or hands
 * the specifier to CustomText. Rounding works on Decimal, a digit string with a point position, so
 * it carries through characters and not through binary arithmetic. Nothing is kept between calls.
 */
#include "foundation/Format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace QelGame {
namespace {

// The text goes in as an argument of the message, so fmt does not interpret its braces. The
// position is a byte offset; for a placeholder it is that of the opening brace.
[[noreturn]] void Malformed(std::string_view format, std::size_t at, std::string_view why) {
  throw FormatException(fmt::format("Input string was not in a correct format ({} at position {}): \"{}\"",
                                    why, at, std::string(format)));
}

// A non-negative decimal number: digits[0, point) is the integer part, the rest the fraction.
// `point` may be negative (leading fractional zeros) or beyond the digits (trailing zeros).
struct Decimal {
  std::string digits;
  // With digits "12", point 1 means 1.2, point -3 means 0.00012 and point 4 means 1200, so
  // multiplying by 100 is adding 2.
  int point = 0;
  bool negative = false;

  // An empty digit string counts as zero too; RoundTo leaves one when it cuts everything away.
  bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }

  // Keeps `keep` leading digits, rounding half away from zero.
  void RoundTo(int keep) {
    // Missing digits need no padding here, because IntegerPart and FractionPart read them as '0'.
    if (keep >= static_cast<int>(digits.size())) return;
    // With keep at -1 the leading digit already lies one place below the digit that decides the
    // rounding, so the result is zero.
    if (keep < 0) {
      digits.clear();
      return;
    }
    bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (!up) return;
    int i = keep - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
      } else {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    // The carry ran past the first digit, so the number gains a place: "995" with point 2, cut to
    // 2 digits, turns into "00" and then "100" with point 3, which makes 99.5 into 100. With keep
    // 0 the string is empty here, and 0.5 becomes 1.
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    }
  }
  void RoundToFraction(int frac) { RoundTo(point + frac); }

  // Integer digits, at least minDigits long (zero-padded on the left).
  std::string IntegerPart(int minDigits = 1) const {
    std::string s;
    for (int i = 0; i < point; ++i)
      s += i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    // Leading zeros go before the padding, so a value below 1 gives "" for minDigits 0 and "0" for
    // 1.
    auto nz = s.find_first_not_of('0');
    s = nz == std::string::npos ? std::string() : s.substr(nz);
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<std::size_t>(minDigits) - s.size(), '0');
    return s;
  }
  // Exactly `count` fraction digits (zero-padded).
  std::string FractionPart(int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) {
      // A negative index is a zero between the decimal point and the first digit: digits "12" with
      // point -3 and count 5 give "00012".
      int at = point + i;
      s += at >= 0 && at < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(at)] : '0';
    }
    return s;
  }
};

// A numeric argument: an exact integer or a floating value.
struct Number {
  bool isInteger = false;
  bool isSingle = false;
  bool negative = false;
  std::uint64_t magnitude = 0;  // integers
  std::int64_t signedValue = 0;
  // When set, signedValue stays 0 and magnitude alone holds the number.
  bool isUnsigned = false;
  double value = 0;  // floating values

  // Gives nullopt for nil, bool, text and objects, which is how ValueText knows that the specifier
  // does not apply.
  static std::optional<Number> Of(const FormatArg::Value& v) {
    Number n;
    if (auto* i = std::get_if<std::int64_t>(&v)) {
      n.isInteger = true;
      n.negative = *i < 0;
      n.signedValue = *i;
      // Negating in unsigned arithmetic also covers the smallest int64, whose absolute value has
      // no signed form. For -5 the complement is 4, and adding 1 gives 5.
      n.magnitude = n.negative ? ~static_cast<std::uint64_t>(*i) + 1 : static_cast<std::uint64_t>(*i);
    } else if (auto* u = std::get_if<std::uint64_t>(&v)) {
      n.isInteger = true;
      n.isUnsigned = true;
      n.magnitude = *u;
    } else if (auto* f = std::get_if<float>(&v)) {
      n.isSingle = true;
      n.value = *f;
      // signbit reports -0.0 as negative, which a comparison with 0 would not.
      n.negative = std::signbit(*f);
    } else if (auto* d = std::get_if<double>(&v)) {
      n.value = *d;
      n.negative = std::signbit(*d);
    } else {
      return std::nullopt;
    }
    return n;
  }

  bool IsSpecial() const { return !isInteger && !std::isfinite(value); }
  // Call it only when IsSpecial is true, since a finite value of 0 or more would come out as
  // "Infinity".
  std::string SpecialText() const {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
  }

  // Digits with `frac` fraction digits plus guard digits, before rounding.
  Decimal Fixed(int frac) const {
    Decimal d;
    d.negative = negative;
    if (isInteger) {
      d.digits = fmt::format("{}", magnitude);
      d.point = static_cast<int>(d.digits.size());
      return d;
    }
    // The guard digits let RoundTo see the stored binary value: 2.675 is held slightly lower,
    // reads 2.67499... and gives 2.67 for two places, while 0.125 is exact and gives 0.13. A
    // double has at most 1074 fraction digits, so the limit of 1100 loses none.
    std::string s = fmt::format("{:.{}f}", std::fabs(value), std::min(frac + 25, 1100));
    auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    if (intPart == "0") intPart.clear();
    d.digits = intPart + (dot == std::string::npos ? std::string() : s.substr(dot + 1));
    d.point = static_cast<int>(intPart.size());
    return d;
  }
  // Digits with `significant` digits plus guard digits, before rounding.
  Decimal Scientific(int significant) const {
    if (isInteger) return Fixed(0);
    Decimal d;
    d.negative = negative;
    std::string s = fmt::format("{:.{}e}", std::fabs(value), significant + 25);
    auto e = s.find('e');
    // The text has the form d.ddde+XX. Skipping the dot leaves one digit before it, so point is
    // the exponent plus 1: 1234.5 gives "12345" and zeros, with point 4.
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.point = std::atoi(s.c_str() + e + 1) + 1;
    return d;
  }
  // The shortest digits that read back as the same value.
  Decimal Shortest() const {
    if (isInteger) return Fixed(0);
    Decimal d;
    d.negative = negative;
    // fmt's general form is the shortest round-trip text; parse its digits and exponent.
    std::string s = isSingle ? fmt::format("{}", std::fabs(static_cast<float>(value))) : fmt::format("{}", std::fabs(value));
    int exp = 0;
    auto e = s.find('e');
    if (e != std::string::npos) {
      exp = std::atoi(s.c_str() + e + 1);
      s.resize(e);
    }
    auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    d.digits = intPart + fracPart;
    d.point = static_cast<int>(intPart.size()) + exp;
    auto nz = d.digits.find_first_not_of('0');
    if (nz == std::string::npos) {
      d.digits = "0";
      d.point = 1;
    } else {
      // Each leading zero removed moves the point one place left: 0.00012 starts as "000012" with
      // point 1 and ends as "12" with point -3.
      d.digits.erase(0, nz);
      d.point -= static_cast<int>(nz);
      while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    }
    return d;
  }
};

// Takes the rounded Decimal, so that -0.001 with F2 prints 0.00 without a minus.
std::string Sign(const Decimal& d) { return d.negative && !d.IsZero() ? "-" : ""; }

std::string Group(const std::string& intDigits) {
  std::string out;
  int n = static_cast<int>(intDigits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in when the digits still to write are a multiple of 3: 1234567 gives 1,234,567.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += intDigits[static_cast<std::size_t>(i)];
  }
  return out;
}

std::string ExponentText(int exp, char letter, int minDigits) {
  std::string digits = fmt::format("{}", exp < 0 ? -exp : exp);
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  return std::string(1, letter) + (exp < 0 ? "-" : "+") + digits;
}

// d.ddd with `frac` fraction digits, then the exponent.
std::string ScientificText(Decimal d, int frac, char letter, int expDigits, bool trimZeros) {
  d.RoundTo(frac + 1);
  // Read after the rounding, because a carry moves the point: 9.96 with one fraction digit becomes
  // "100" with point 2, so the exponent is 1 and E1 gives 1.0E+001. The resize below drops the
  // spare digit.
  int exp = d.IsZero() ? 0 : d.point - 1;
  std::string mant = d.digits.empty() ? "0" : d.digits.substr(0, 1);
  std::string rest = d.digits.size() > 1 ? d.digits.substr(1) : "";
  rest.resize(static_cast<std::size_t>(std::max(frac, 0)), '0');
  if (trimZeros) while (!rest.empty() && rest.back() == '0') rest.pop_back();
  return Sign(d) + mant + (rest.empty() ? "" : "." + rest) + ExponentText(exp, letter, expDigits);
}

// General form: fixed while -5 < exponent < precision, else scientific.
std::string GeneralText(Decimal d, int precision, char letter) {
  // Rounding comes before the choice of form, since a carry can change it: 99.9 with precision 2
  // becomes 100, whose exponent 2 reaches the precision, and prints 1E+02.
  if (precision > 0) d.RoundTo(precision);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.IsZero()) return "0";
  int exp = d.point - 1;
  if (exp >= precision || exp < -4)
    return ScientificText(d, static_cast<int>(d.digits.size()) - 1, letter, 2, true);
  // Counts the digits right of the point; 1200 held as "12" with point 4 needs none.
  int frac = std::max(0, static_cast<int>(d.digits.size()) - d.point);
  std::string f = d.FractionPart(frac);
  return Sign(d) + d.IntegerPart() + (f.empty() ? "" : "." + f);
}

std::string DefaultText(const Number& n) {
  if (n.isInteger) return n.isUnsigned ? fmt::format("{}", n.magnitude) : fmt::format("{}", n.signedValue);
  if (n.IsSpecial()) return n.SpecialText();
  Decimal d = n.Shortest();
  // Unlike Sign, this form keeps the minus of -0.0.
  if (d.IsZero()) return n.negative ? "-0" : "0";
  // The 7 and 15 limit the digits and also set where the exponent form starts: 1e6f prints
  // 1000000, 1e7f prints 1E+07.
  return GeneralText(d, n.isSingle ? 7 : 15, 'E');
}

// Custom pattern of '0', '#', '.', ',', '%' and literals ('...', "...", \x quoted).
std::string CustomText(const Number& n, std::string_view pattern) {
  // Sections: positive;negative;zero.
  std::vector<std::string_view> sections;
  {
    // A semicolon inside quotes or after a backslash is literal, so this split must follow the
    // same quoting rules as the token scan below. Sections past the third are not used.
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\\') {
        ++i;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ';') {
        sections.push_back(pattern.substr(start, i - start));
        start = i + 1;
      }
    }
    sections.push_back(pattern.substr(start));
  }
  std::string_view pat = sections[0];
  bool explicitNegative = false;
  // An empty second section falls back to the first, with an automatic minus. A filled one decides
  // by itself how a negative looks: -5 with "0;(0)" gives (5).
  if (n.negative && sections.size() >= 2 && !sections[1].empty()) {
    pat = sections[1];
    explicitNegative = true;
  }

  // Shape of the pattern.
  struct Token {
    char kind;  // '0', '#', '.', ',', '%', 'L' literal
    std::string text;
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pat.size(); ++i) {
    char c = pat[i];
    if (c == '\\' && i + 1 < pat.size()) {
      tokens.push_back({'L', std::string(1, pat[++i])});
    } else if (c == '\'' || c == '"') {
      auto end = pat.find(c, i + 1);
      // An unclosed quote takes the rest of the section as literal text.
      if (end == std::string_view::npos) end = pat.size();
      tokens.push_back({'L', std::string(pat.substr(i + 1, end - i - 1))});
      i = end;
    } else if (c == '0' || c == '#' || c == '.' || c == ',' || c == '%') {
      tokens.push_back({c, {}});
    } else {
      tokens.push_back({'L', std::string(1, c)});
    }
  }
  // Without a '.', dot stays at the token count, so every place counts as an integer place.
  std::size_t dot = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == '.') {
      dot = i;
      break;
    }
  int minInt = 0, intPlaces = 0, minFrac = 0, maxFrac = 0, percent = 0;
  bool grouping = false, seenZero = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    char k = tokens[i].kind;
    if (k == '%') ++percent;
    if (i < dot) {
      if (k == '0') seenZero = true;
      if (k == '0' || k == '#') {
        ++intPlaces;
        // Places right of the first '0' are mandatory too, even '#': "0##" prints 5 as 005.
        if (seenZero) ++minInt;
      }
      if (k == ',' && intPlaces > 0) {
        // A comma groups only with a digit place on both sides, as in "#,##0".
        for (std::size_t j = i + 1; j < dot; ++j)
          if (tokens[j].kind == '0' || tokens[j].kind == '#') grouping = true;
      }
    } else if (i > dot) {
      // A '0' also makes the fraction places before it mandatory: "0.#0" gives minFrac 2, while
      // "0.0#" gives minFrac 1 and maxFrac 2.
      if (k == '0') minFrac = ++maxFrac;
      if (k == '#') ++maxFrac;
    }
  }
  if (intPlaces == 0 && maxFrac == 0) {
    // No placeholder at all: the literals alone.
    std::string out;
    for (auto& t : tokens) out += t.kind == 'L' ? t.text : (t.kind == '%' ? "%" : (t.kind == ',' ? "," : ""));
    return out;
  }

  if (n.IsSpecial()) return n.SpecialText();
  // Each '%' multiplies by 100 through a point shift of two, so two more digits are requested
  // first: 0.256 with "0%" gives 26%.
  Decimal d = n.Fixed(maxFrac + 2 * percent);
  d.point += 2 * percent;
  d.RoundToFraction(maxFrac);
  // Tested after the rounding, so 0.004 with "0.00;-0.00;none" gives none. The section passed on
  // has no separator left, so the call goes one level deep.
  if (d.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
    Number zero;
    zero.isInteger = true;
    return CustomText(zero, sections[2]);
  }
  // No minimum is asked for, so "#.##" prints 0.5 as .5; mandatory zeros are added below.
  std::string intDigits = d.IntegerPart(0);
  std::string frac = d.FractionPart(maxFrac);
  while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();

  // Integer section: digits fill placeholders from the right; extra digits go to the leftmost.
  std::string intOut;
  if (grouping) {
    std::string digits = intDigits;
    // Padding comes before grouping so that the zeros get commas too: "0,000" prints 5 as 0,005.
    if (static_cast<int>(digits.size()) < minInt) digits.insert(0, static_cast<std::size_t>(minInt) - digits.size(), '0');
    std::string grouped = Group(digits);
    std::string prefix, suffix;
    bool afterPlaces = false;
    for (std::size_t i = 0; i < dot; ++i) {
      char k = tokens[i].kind;
      // The grouped digits are written as one block, so a literal between two places moves behind
      // the number.
      if (k == '0' || k == '#' || k == ',') afterPlaces = true;
      else if (k == 'L' || k == '%') (afterPlaces ? suffix : prefix) += k == '%' ? "%" : tokens[i].text;
    }
    intOut = prefix + grouped + suffix;
  } else {
    int di = static_cast<int>(intDigits.size()) - 1;
    int placesLeft = intPlaces;
    std::vector<std::string> parts;
    // Walks left from the point, so parts fills in reverse order and is joined backwards: "00-00"
    // with 12345 collects 5, 4, -, 3, 12 and gives 123-45.
    for (std::size_t i = dot; i-- > 0;) {
      char k = tokens[i].kind;
      if (k == '0' || k == '#') {
        --placesLeft;
        int placeFromRight = intPlaces - placesLeft;  // 1-based
        // The leftmost place takes all digits still left, so a pattern with too few places does
        // not cut the number.
        if (placesLeft == 0) {
          std::string rest = di >= 0 ? intDigits.substr(0, static_cast<std::size_t>(di) + 1) : "";
          if (rest.empty() && placeFromRight <= minInt) rest = "0";
          parts.push_back(rest);
          di = -1;
        } else if (di >= 0) {
          parts.push_back(std::string(1, intDigits[static_cast<std::size_t>(di--)]));
        } else if (placeFromRight <= minInt) {
          parts.push_back("0");
        }
      } else if (k == 'L') {
        parts.push_back(tokens[i].text);
      } else if (k == '%') {
        parts.push_back("%");
      }
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) intOut += *it;
  }

  // Fraction section.
  std::string fracOut;
  if (dot < tokens.size()) {
    std::size_t fi = 0;
    for (std::size_t i = dot + 1; i < tokens.size(); ++i) {
      char k = tokens[i].kind;
      if (k == '0' || k == '#') {
        // Trailing zeros were trimmed from frac, so an optional place may find no digit and print
        // nothing.
        if (fi < frac.size()) fracOut += frac[fi++];
      } else if (k == 'L') {
        fracOut += tokens[i].text;
      } else if (k == '%') {
        fracOut += '%';
      }
    }
    // The point appears only when digits remain: "0.##" prints 3 as 3.
    if (!frac.empty()) fracOut.insert(0, ".");
  }
  bool showMinus = d.negative && !explicitNegative && !d.IsZero();
  return (showMinus ? "-" : "") + intOut + fracOut;
}

// Runs only on a text that passed IsStandardSpec, so atoi sees at most two digits and yields 0 to
// 99.
int ParsePrecision(std::string_view spec, int fallback) {
  if (spec.size() <= 1) return fallback;
  return std::atoi(std::string(spec.substr(1)).c_str());
}

// A longer text is a custom pattern, so "D100" prints 5 as D105: two literals, then two places.
bool IsStandardSpec(std::string_view spec) {
  if (spec.empty() || spec.size() > 3) return false;
  char c = spec[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return std::all_of(spec.begin() + 1, spec.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::string NumberText(const Number& n, std::string_view spec) {
  if (spec.empty()) return DefaultText(n);
  if (!IsStandardSpec(spec)) return CustomText(n, spec);
  char kind = spec[0];
  char upper = static_cast<char>(kind >= 'a' ? kind - 32 : kind);
  // D and X are left out so that NaN and the infinities reach the integer check there and throw
  // like other floating values.
  if (n.IsSpecial() && upper != 'D' && upper != 'X') return n.SpecialText();
  switch (upper) {
    case 'D': {
      if (!n.isInteger) throw FormatException("Format specifier was invalid: \"" + std::string(spec) + "\"");
      std::string digits = fmt::format("{}", n.magnitude);
      // The width counts digits without the sign: -5 with D3 gives -005.
      std::size_t width = static_cast<std::size_t>(ParsePrecision(spec, 0));
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      return (n.negative ? "-" : "") + digits;
    }
    case 'X': {
      if (!n.isInteger) throw FormatException("Format specifier was invalid: \"" + std::string(spec) + "\"");
      // FormatArg widens signed types to 64 bits, so -1 prints sixteen F's even when it came from
      // an int.
      std::uint64_t bits = n.isUnsigned ? n.magnitude : static_cast<std::uint64_t>(n.signedValue);
      std::string digits = kind == 'X' ? fmt::format("{:X}", bits) : fmt::format("{:x}", bits);
      std::size_t width = static_cast<std::size_t>(ParsePrecision(spec, 0));
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      return digits;
    }
    case 'F':
    case 'N': {
      int p = ParsePrecision(spec, 2);
      Decimal d = n.Fixed(p);
      d.RoundToFraction(p);
      std::string ip = d.IntegerPart();
      std::string fp = d.FractionPart(p);
      return Sign(d) + (upper == 'N' ? Group(ip) : ip) + (p > 0 ? "." + fp : "");
    }
    case 'P': {
      int p = ParsePrecision(spec, 2);
      Decimal d = n.Fixed(p + 2);
      // Scales by 100 without arithmetic: 0.1234 with P1 gives 12.3 %.
      d.point += 2;
      d.RoundToFraction(p);
      std::string fp = d.FractionPart(p);
      return Sign(d) + Group(d.IntegerPart()) + (p > 0 ? "." + fp : "") + " %";
    }
    case 'E': {
      int p = ParsePrecision(spec, 6);
      // One digit stands before the point, hence p + 1; passing kind keeps the letter's case.
      // 1234.5 with E2 gives 1.23E+003.
      return ScientificText(n.Scientific(p + 1), p, kind, 3, false);
    }
    case 'G': {
      int p = ParsePrecision(spec, 0);
      if (p == 0) return DefaultText(n);
      // Integers are rounded here too: 12345 with G3 gives 1.23E+04.
      return GeneralText(n.Scientific(p), p, kind == 'g' ? 'e' : 'E');
    }
    case 'R':
      return DefaultText(n);
    default:
      throw FormatException("Format specifier was invalid: \"" + std::string(spec) + "\"");
  }
}

std::string ValueText(const FormatArg& arg, std::string_view spec) {
  const auto& v = arg.value();
  if (auto n = Number::Of(v)) return NumberText(*n, spec);
  return arg.ToString();
}

// Width in UTF-16 units, as alignment counts it.
std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Continuation bytes are skipped. A lead byte from 0xF0 starts a four-byte sequence, which
    // UTF-16 stores as a surrogate pair, hence 2.
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

std::string FormatArg::ToString() const {
  return std::visit(
      [this](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The last branch reads the result of Number::Of unchecked, so a type added to Value needs
        // its own branch here or support in Of.
        if constexpr (std::is_same_v<T, std::monostate>) return "";
        else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
        else if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, engine::ObjectPtr>) return v ? v->ToString() : "";
        else return DefaultText(*Number::Of(value_));
      },
      value_);
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  const std::size_t n = format.size();
  std::size_t i = 0;
  while (i < n) {
    char c = format[i];
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      Malformed(format, i, "unmatched '}'");
    }
    if (c != '{') {
      // The character at i is no brace, so next lies beyond i and the loop advances.
      auto next = format.find_first_of("{}", i);
      if (next == std::string_view::npos) next = n;
      out.append(format.substr(i, next - i));
      i = next;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    const std::size_t open = i++;
    // Index.
    if (i >= n || format[i] < '0' || format[i] > '9') Malformed(format, open, "missing index");
    std::size_t index = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      index = index * 10 + static_cast<std::size_t>(format[i] - '0');
      // Checked after each digit, so a long run of digits stops here before it can overflow.
      if (index >= 1000000) Malformed(format, open, "index too large");
      ++i;
    }
    while (i < n && format[i] == ' ') ++i;
    // Alignment.
    long width = 0;
    if (i < n && format[i] == ',') {
      ++i;
      while (i < n && format[i] == ' ') ++i;
      bool left = false;
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      if (i >= n || format[i] < '0' || format[i] > '9') Malformed(format, open, "bad alignment");
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        width = width * 10 + (format[i] - '0');
        if (width >= 1000000) Malformed(format, open, "alignment too large");
        ++i;
      }
      // The sign now carries the side: a positive width pads on the left, a negative one on the
      // right.
      if (left) width = -width;
      while (i < n && format[i] == ' ') ++i;
    }
    // Specifier.
    std::string_view spec;
    if (i < n && format[i] == ':') {
      std::size_t start = ++i;
      while (i < n && format[i] != '}') {
        // The specifier ends at the first '}', so it cannot contain braces, not even doubled or
        // quoted ones.
        if (format[i] == '{') Malformed(format, open, "'{' inside a specifier");
        ++i;
      }
      spec = format.substr(start, i - start);
    }
    if (i >= n || format[i] != '}') Malformed(format, open, "unclosed placeholder");
    ++i;
    // Comes after the closing brace was found, so a malformed placeholder reports its syntax
    // first.
    if (index >= args.size())
      throw FormatException(fmt::format(
          "Index (zero based) must be greater than or equal to zero and less than the size of the argument list "
          "(index {}, {} arguments): \"{}\"",
          index, args.size(), std::string(format)));
    std::string text = ValueText(args[index], spec);
    // Text wider than the field is not cut. With "{0,-8}", "ab" has length 2 and gets six spaces
    // after it.
    std::size_t len = Utf16Length(text);
    std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
    if (width > 0 && len < w) out.append(w - len, ' ');
    out += text;
    if (width < 0 && len < w) out.append(w - len, ' ');
  }
  return out;
}

}  // namespace QelGame
