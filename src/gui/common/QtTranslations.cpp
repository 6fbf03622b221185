/*
 * Keeps Qt's own words in step with the interface language. The language name is turned into a
 * locale code, the code names the catalogue to load, and a single translator held for the whole
 * application is exchanged.
 */
#include "gui/common/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "app/LanguageFiles.h"
#include "gui/common/GuiText.h"

namespace fw {

QString QtLanguageCode(const std::string& language)
{
    static const std::pair<const char*, const char*> codes[] = {
        {"German", "de"}, {"French", "fr"}, {"Dutch", "nl"}, {"Spanish", "es"}, {"Italian", "it"},
        {"Portuguese", "pt"}, {"Polish", "pl"}, {"Czech", "cs"}, {"Danish", "da"}, {"Swedish", "sv"},
        {"Finnish", "fi"}, {"Hungarian", "hu"}, {"Russian", "ru"}, {"Japanese", "ja"}, {"Korean", "ko"},
    };
    for (const auto& [name, code] : codes) {
        if (SameLanguageName(language, name))
            return QString::fromLatin1(code);
    }
    // An empty code tells UseQtTranslation to load nothing and still report success.
    return {};
}

bool UseQtTranslation(const std::string& language)
{
    // One translation for the whole application, replaced at each change of language.
    static std::unique_ptr<QTranslator> installed;
    // The old translator goes first, so English, an unlisted language or a failed load all leave
    // Qt's built-in words.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString code = QtLanguageCode(language);
    if (code.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load("qtbase_" + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // Installing does not pass ownership to Qt, so the static pointer keeps the translator alive.
    installed = std::move(translator);
    return true;
}

} // namespace fw
