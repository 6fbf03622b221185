#pragma once
// SubRip subtitle files: one file per language, written as UTF-8 with CR LF line ends; read as
// UTF-8 (with or without a byte-order mark) or Windows-1252 by what the file holds as a whole
// (core/TextEncoding.h). Entries are read whole or the file is refused with the line that does not
// fit.

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextEncoding.h"
#include "markers/SubTitleTable.h"

namespace fw {

// One entry as read: its time texts (12 characters, hh:mm:ss,mmm) and its text, lines joined
// by CR LF.
struct TSrtEntry {
    int Line = 0;          // 1-based line of the entry's number
    std::string Start;
    std::string End;
    std::string Text;
};

// Characters of a UTF-8 text (code points).
size_t Utf8Length(const std::string& text);
// Text of a subtitle file as UTF-8 (ReadTextBytes): a UTF-8 byte-order mark is dropped.
std::string DecodeSubtitleBytes(const std::string& bytes);

// Reads entries from lines. False with a message naming the first line that does not fit (a
// number line, a time line, up to 80 characters of text, then a blank line or the end).
bool ParseSrt(const std::vector<std::string>& lines, std::vector<TSrtEntry>& entries, std::string& error);
// ReadWholeFile, ReadTextBytes, SplitLines and ParseSrt. Throws TFileError. note, when given,
// receives the log line of a doubtful reading (TextReadingNote), else is emptied.
bool ReadSrtFile(const std::string& fileName, std::vector<TSrtEntry>& entries, std::string& error,
                 std::string* note = nullptr);

// The file text for language 1 or 2 at the frame rate fps: one entry per row whose text in that
// language is not blank, numbered from 1 without gaps. Empty when there is no such row.
std::string SrtText(const std::vector<TSubTitleRow>& rows, int language, double fps);

// "<video path without extension>_SubLang_<n>.srt".
std::string DefaultSrtName(const std::string& videoName, int language);
// The paired file of a name ending in "_1.srt" or "_2.srt" (the other number); empty otherwise.
std::string CompanionSrtName(const std::string& fileName);

// "0:00:01,13": characters 2 to 9 of an SRT time and its milliseconds in frames at streamFrameRate.
std::string SrtDisplayTime(const std::string& srtTime, double streamFrameRate);

} // namespace fw
