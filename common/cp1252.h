#pragma once
// The program's files are single-byte text in Windows-1252 (the code page the
// reports were always written in); inside the program text is UTF-8.
#include <string>
#include <string_view>

namespace lintor {

// Every byte maps to one character; the five bytes that Windows-1252 leaves
// undefined map to the C1 control of the same value, so nothing is lost.
std::string Cp1252ToUtf8(std::string_view bytes);

// A character without a Windows-1252 byte becomes kUnmappable; malformed
// UTF-8 is taken byte by byte as Windows-1252.
inline constexpr char kUnmappable = '?';
std::string Utf8ToCp1252(std::string_view text);

}  // namespace lintor
