#pragma once
// Text files written by earlier versions of the program are in the 8-bit Windows-1252 code page;
// everything this program writes is UTF-8. Readers tell the two apart by UTF-8 validity.

#include <string>

namespace fw {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const std::string& text);

// The Windows-1252 bytes of text as UTF-8. The five bytes the code page leaves undefined map to
// the C1 control characters of the same value.
std::string Windows1252ToUtf8(const std::string& text);

// text itself when it is valid UTF-8, else its Windows-1252 reading as UTF-8.
std::string TextAsUtf8(const std::string& text);

} // namespace fw
