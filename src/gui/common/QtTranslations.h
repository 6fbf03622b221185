#pragma once
// Qt's own words (the buttons of message boxes, the file dialogs, the context menus of text
// fields) in the interface language, from the translations Qt ships (qtbase_de.qm and the like
// in QLibraryInfo::TranslationsPath; Debian qt6-translations-l10n).

#include <QString>
#include <string>

namespace fw {

// The locale code of Qt's translation for an interface language ("German" → "de"); empty for
// English and for a language Qt has no translation named for (such as one a translator added).
QString QtLanguageCode(const std::string& language);

// Replaces the application's Qt translation by the one of language. False when that language has
// a code but its translation is not installed (Qt's words then stay English); true otherwise.
bool UseQtTranslation(const std::string& language);

} // namespace fw
