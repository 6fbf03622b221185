#pragma once
// Titles and file filters of the window's file dialogs, in the interface language: the key
// "Dialog.Title" or "Dialog.Filter" of section "Language", else the built-in English text.
// Filters are written "Text|*.a;*.b|Other|*.c".

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace fw {

std::string DialogText(const std::string& key);
// "Text|*.a;*.b|Other|*.c" as a Qt filter list ("Text (*.a *.b);;Other (*.c)"); a text that
// shows its patterns already ("Chapter Lists (*.txt)") shows them once, as they are matched.
QString QtFileFilter(const std::string& filter);

// The filter of the dialog that opens videos and program streams (the Open and DeMux buttons):
// first an entry of every kind of file the program opens, then the dialog's own entries (MPEG-1
// video with the elementary streams, VOB files with the program streams), the transport streams
// and DVD titles, and all files last.
std::string OpenVideoFilter();
// The entry of OpenVideoFilter that lists the program streams, from 1 (the DeMux button's).
int ProgramStreamFilterIndex();
// Every dialog key with its built-in text.
const std::vector<std::pair<const char*, const char*>>& DialogTextDefaults();

} // namespace fw
