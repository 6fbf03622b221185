#include "gui/common/DialogTexts.h"

#include <QStringList>

#include "app/LanguageFiles.h"
#include "gui/common/GuiText.h"
#include "core/Messages.h"

namespace fw {

const std::vector<std::pair<const char*, const char*>>& DialogTextDefaults()
{
    static const std::vector<std::pair<const char*, const char*>> texts = {
        {"OpenAudioVideoFilesDialog.Title", "Open Video (and associated Audio) File"},
        {"OpenAudioVideoFilesDialog.Filter", "Video Files|*.mpv;*.m2v|MPEG Files (*.MPG; *.MPEG)|*.mpg;*.mpeg"},
        {"OpenAudioDialog.Title", "Open Audio File"},
        {"OpenAudioDialog.Filter", "Permitted Audio Formats|*.ac3;*.mpa"},
        {"SaveLogFileDialog.Title", "Save Log File to:"},
        {"SaveLogFileDialog.Filter", "Log Files (RTF)|*.rtf"},
        {"OpenLanguageDialog.Title", "Open Language File"},
        {"OpenLanguageDialog.Filter", "Languages|*.lng"},
        {"SaveLanguageDialog.Title", "Save Translation as"},
        {"SaveLanguageDialog.Filter", "Language Files|*.lng"},
        {"OpenProjectDialog.Title", "Open Existing Project"},
        {"OpenProjectDialog.Filter", "Project Files|*.pjz"},
        {"SaveProjectDialog.Title", "Save Project As"},
        {"SaveProjectDialog.Filter", "Project Files|*.pjz"},
        {"ImportChapterListDialog.Title", "Import Chapter List"},
        {"ImportChapterListDialog.Filter", "Chapter Lists (*.txt)|*.txt"},
        {"SaveChapterListDialog.Title", "Save Chapter List to"},
        {"SaveChapterListDialog.Filter", "Chapter Lists|*.txt"},
        {"SaveSubtitlesDialog.Title", "Save Subtitles as"},
        {"SaveSubtitlesDialog.Filter", "Subtitle Files (*.srt)|*.srt"},
        {"OpenSubtitlesDialog.Filter", "Subtitle Files (*.srt)|*.srt"},
        {"SavePictureDialog.Title", "Save Picture as"},
        {"SavePictureDialog.Filter", "JPEG Image File|*.jpg"},
        {"SaveAudioVideoFilesDialog.Title", "Save Video File to"},
        {"SaveAudioVideoFilesDialog.Filter", "Video Files|*.mpv;*.m2v"},
        {"BrowseEncoderDialog.Title", "Browse for the MPEG Encoder"},
        {"BrowseEncoderDialog.Filter", "Program files|framewright-encode|All files|*"},
    };
    return texts;
}

std::string DialogText(const std::string& key)
{
    std::string builtin;
    for (const auto& [k, text] : DialogTextDefaults()) {
        if (key == k)
            builtin = text;
    }
    const std::string file = CurrentLanguageFile();
    return file.empty() ? builtin : TLanguageTexts(file).Text(key, builtin);
}

QString QtFileFilter(const std::string& filter)
{
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QString name = parts[i];
        if (name.endsWith(')') && name.contains('('))
            name = name.left(name.lastIndexOf('(')).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace fw
