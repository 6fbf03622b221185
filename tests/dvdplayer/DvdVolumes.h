#pragma once
// DVD volumes built at test time with dvdauthor (and spumux for menu buttons) from a few seconds
// of ffmpeg video, cached in the fixture folder.

#include <string>
#include <vector>

namespace fwtest {

// The menu video with two buttons, (100,100)-(300,150) above (100,200)-(300,250).
std::string MenuWithButtons();
// Three seconds of PAL video with audio, a GOP every half second.
std::string TitleVideo();
// Three seconds of NTSC 16:9 video with audio, a GOP every half second.
std::string NtscTitleVideo();

// The title video with a subtitle made by spumux from a picture: a white box with a black edge at
// (200,400)-(520,460), shown from 0.1 s to 2.0 s.
std::string SubtitledTitleVideo();

// Builds (once) the volume of a dvdauthor script whose body is put inside <dvdauthor>; the
// script names the menu and title videos as @MENU@, @TITLE@, @SUBTITLED@ and @NTSC@. Returns the volume folder.
std::string BuildVolume(const std::string& name, const std::string& body);

// The volume most tests play:
//  first play: g0 = 3, then the VMG menu.
//  VMG menu (title menu), still without end: pre g3 += 1; button 1: g1 = 1, title 1;
//    button 2: g1 = 2, title 2.
//  Title set root menu, still without end: button 1 resumes, button 2 jumps to the VMG menu.
//  Title 1: three chapters of one second; pre: g2 = 7 when g1 is 1, else 9;
//    post: g4 = g2 + g0, then calls the VMG menu.
//  Title 2: one chapter, a cell still of 3 seconds and a PGC still of 2; post calls the VMG menu.
std::string MenuVolume();
// The dvdauthor script of MenuVolume, for a test that builds a changed copy of it.
std::string MenuVolumeScript();

// First play turns sub-pictures on at stream 1 ("0 (Stream 1) - On") and starts the one title,
// the subtitled video (@SUBTITLED@).
std::string SubtitleVolume();

// Copies a volume folder to dest (a fresh folder) so a test can damage the copy.
void CopyVolume(const std::string& volume, const std::string& dest);

// One damaged IFO file of a volume: the file (VIDEO_TS or VTS_01_0) and the bytes that replace
// both it and its backup.
struct TDamagedIfo {
    std::string Name;      // what was damaged, for the test's messages
    std::string File;
    std::string Bytes;
};

// Damaged versions of the two IFO files of volume (a volume of one title set), the ways discs
// and copies go wrong: counts of the tables made huge, table and PGC offsets pointing past the
// end of the file, last-byte fields beyond the file, the file cut short, and bits flipped at
// random (a fixed seed, so that every run tries the same).
std::vector<TDamagedIfo> DamagedIfos(const std::string& volume);

// Writes damage into copy (a copy of the volume the damage was made from), into the IFO file and,
// unless ifoOnly, its backup; RestoreIfos puts the good files back.
void WriteDamage(const std::string& copy, const TDamagedIfo& damage, bool ifoOnly = false);
void RestoreIfos(const std::string& copy, const std::string& volume);

} // namespace fwtest
