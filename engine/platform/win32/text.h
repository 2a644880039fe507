#pragma once
// The engine keeps its texts in UTF-8; Windows takes names as UTF-16. Every
// conversion goes through here, so no name is ever squeezed through the ANSI
// code page, where a character it lacks would turn into '?', a wildcard.

#include <string>
#include <string_view>

namespace mirt::win32 {

std::wstring widen(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
// For messages only: what `code_page` cannot show becomes '?'.
std::string to_code_page(std::wstring_view wide, unsigned code_page);
// What a console program's output is read in: the console's output code page
// (which chcp sets), or the ANSI code page in a process without a console.
unsigned output_code_page();

// A name as Windows compares names, letters of either case alike.
std::wstring folded(std::wstring_view name);

// The path as the wide file functions must be given it: unchanged while it is
// short, made absolute with the \\?\ prefix once it would pass MAX_PATH (a
// directory's limit is 12 characters shorter), as the plain form stops there.
std::wstring file_path(std::wstring_view path);
inline std::wstring file_path(std::string_view utf8) { return file_path(widen(utf8)); }

}  // namespace mirt::win32
