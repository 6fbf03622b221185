#pragma once
// Text files written by earlier versions of the program are in the 8-bit Windows-1252 code page;
// everything this program writes is UTF-8. A file is read by what it holds as a whole: UTF-8 when
// its valid multi-byte UTF-8 sequences outnumber the bytes that fit no sequence (or it begins with
// the UTF-8 byte-order mark), else Windows-1252. In a file read as UTF-8 each stray byte is read as
// its Windows-1252 character: a letter typed in an older editor stays that letter, and the valid
// UTF-8 around it is kept.

#include <string>

namespace fw {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const std::string& text);

// The Windows-1252 bytes of text as UTF-8. The five bytes the code page leaves undefined map to
// the C1 control characters of the same value.
std::string Windows1252ToUtf8(const std::string& text);

// How the bytes of a text file were read.
struct TTextReading {
    std::string Text;                 // the text as UTF-8, without the UTF-8 byte-order mark(s) it began with
    bool Windows1252 = false;         // the file as a whole was read as Windows-1252
    // Read as UTF-8: the bytes that are not UTF-8 (each read as its Windows-1252 character).
    // Read as Windows-1252: the sequences that would have been valid UTF-8 (each read as two to
    // four Windows-1252 characters).
    size_t Doubtful = 0;
    size_t FirstDoubtfulLine = 0;     // 1-based line of the first of them; 0 when there is none
};

TTextReading ReadTextBytes(const std::string& bytes);

// ReadTextBytes(text).Text.
std::string TextAsUtf8(const std::string& text);

// The log line for a file whose reading is doubtful ("TXT1", "TXT2"); empty when it is not.
std::string TextReadingNote(const TTextReading& reading, const std::string& fileName);

} // namespace fw
