#pragma once
// Every message key the program uses, with its built-in English default text. A few keys are used
// with different defaults in different places; each such place has its own row, told apart by a
// place name. Callers fetch texts through Msg (the current language file's value, else the
// default of the place); the translator and the shipped English.lng follow the same table.

#include <string>
#include <vector>

namespace fw {

struct TMessageDefault {
    const char* Key;
    const char* Text;     // the default; "" means the caller shows nothing extra
    const char* Place;    // "" for a key with one default; else the place the text belongs to
    bool IsFormat;        // read through MessageFormat ("%s" takes the argument)
};

// The whole catalogue, keys grouped by prefix in the order of their groups and numbers.
const std::vector<TMessageDefault>& MessageCatalogue();

// The catalogue's row for key (and place, for keys with more than one default); null when the key
// is unknown. A key compared without regard to case; an empty place picks the key's first row.
const TMessageDefault* FindMessageDefault(const std::string& key, const std::string& place = "");

// The default text of key at place; "" for an unknown key.
std::string DefaultMessage(const std::string& key, const std::string& place = "");

// MessageText(key, the default of key at place).
std::string Msg(const std::string& key, const std::string& place = "");
// MessageFormat(key, arg, the default of key at place).
std::string MsgFormat(const std::string& key, const std::string& arg, const std::string& place = "");

// The places of the keys with more than one default.
namespace MsgPlace {
inline constexpr const char* Display = "display";          // MPW7: the frame display
inline constexpr const char* Engines = "engines";          // MPW7: the cutting engines
inline constexpr const char* QtAudio = "qt-audio";         // ERR1: the second audio back end (Qt Multimedia)
inline constexpr const char* GstAudio = "gst-audio";       // ERR1: the default audio back end (GStreamer)
inline constexpr const char* Progress = "progress";        // GEN2: the progress display
inline constexpr const char* ScrubBar = "scrubbar";        // GEN2: the scrub bar hint
inline constexpr const char* VideoCut = "engines-video";   // MP26: the video cutting engine
inline constexpr const char* AudioCut = "engines-audio";   // MP26: the audio cutting engine
inline constexpr const char* Open = "open";                // PRG8: opening files and projects
inline constexpr const char* Save = "save";                // PRG8: saving edited files
inline constexpr const char* Angle = "angle";              // DVD11: the angle changed
inline constexpr const char* AudioStream = "audio";        // DVD11: the audio stream changed
} // namespace MsgPlace

} // namespace fw
