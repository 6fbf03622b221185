#pragma once
// Navigation commands as text in dvdauthor's command language, the words an author writes in a
// dvdauthor XML file: "g3 = 7;", "if (g1 == 2) jump title 2;", "call vmgm menu 1 resume 3;",
// "button = 1024;", "exit;". Registers are g0 to g15 and s0 to s23, with dvdauthor's names for
// s1 (audio), s2 (subtitle), s3 (angle), s8 (button) and s20 (region).

#include <string>

#include "dvdplayer/DvdTypes.h"

namespace fw::dvd {

// The command as one line of text. A command that does several things (a set and a link, a set
// and a compare) gives them in the order the player does them, as dvdauthor statements one after
// the other; a conditional part is wrapped in "if (...) { ... }". Commands dvdauthor has no
// words for keep the player's name ("swap(g1, g2);", "SetTmpPML(3);"), and a command no player
// knows is "unknown command" with its eight bytes.
std::string CommandText(const TDvdCommand& command);

// A register's name as commands name it: index 0 to 15 a GPRM ("g3"), 16 + n SPRM n ("s7",
// "button").
std::string RegisterName(int index);
// The index RegisterName gives name, or -1 when it names no register ("g3", "s8", "button").
int RegisterIndex(const std::string& name);
inline constexpr int RegisterIndexCount = 16 + 24;

} // namespace fw::dvd
