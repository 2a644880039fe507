#include "names/folding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace mirt {

namespace {

struct CaseMapping {
  std::uint16_t lower, upper;
};

// Sorted by `lower`; ASCII letters are mapped by code.
constexpr CaseMapping kUpperCase[] = {
#include "names/upper_case_table.inc"
};

constexpr char32_t kNone = 0xFFFFFFFF;

// The code point at `at`, moving `at` past it; kNone for a byte that begins
// no valid sequence of two or three bytes, which is then passed by alone.
// Four-byte sequences lie beyond the plane that is folded: kNone too, each
// byte standing for itself.
char32_t next_code_point(std::string_view text, std::size_t* at) {
  const unsigned char first = static_cast<unsigned char>(text[*at]);
  const std::size_t length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return kNone;
  }
  char32_t code = length == 1 ? first : length == 2 ? first & 0x1F : first & 0x0F;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[*at + i]);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return kNone;
    }
    code = code << 6 | (next & 0x3F);
  }
  const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF)) {
    ++*at;
    return kNone;
  }
  *at += length;
  return code;
}

void append_utf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

char32_t upper(char32_t code) {
  if (code < 0x80) return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
  const auto found = std::lower_bound(std::begin(kUpperCase), std::end(kUpperCase), code,
                                      [](const CaseMapping& m, char32_t c) { return m.lower < c; });
  return found != std::end(kUpperCase) && found->lower == code ? found->upper : code;
}

// A lower case letter whose upper case is `code`; `code` itself when none is.
char32_t lower(char32_t code) {
  if (code < 0x80) return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
  const auto found = std::find_if(std::begin(kUpperCase), std::end(kUpperCase),
                                  [code](const CaseMapping& m) { return m.upper == code; });
  return found != std::end(kUpperCase) ? found->lower : code;
}

char32_t swapped(char32_t code) {
  const char32_t up = upper(code);
  return up != code ? up : lower(code);
}

// `name` with each character `folding` maps turned by `turn`.
template <typename Turn>
std::string mapped(std::string_view name, NameFolding folding, Turn turn) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t start = at;
    const char32_t code = next_code_point(name, &at);
    const bool maps =
        code != kNone && folding != NameFolding::exact && (code < 0x80 || folding == NameFolding::unicode);
    if (maps)
      append_utf8(turn(code), &out);
    else
      out.append(name.substr(start, at - start));
  }
  return out;
}

}  // namespace

std::string folded(std::string_view name, NameFolding folding) { return mapped(name, folding, upper); }

bool same_folded(std::string_view a, std::string_view b, NameFolding folding) {
  return a == b || (folding != NameFolding::exact && folded(a, folding) == folded(b, folding));
}

std::string other_case(std::string_view name, NameFolding folding) { return mapped(name, folding, swapped); }

}  // namespace mirt
