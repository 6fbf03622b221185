/*
 * Supplies the texts and file filters of the file dialogs from a built-in table, which gives way
 * to the current language file. A filter is one string in which captions and patterns alternate
 * between bars, with semicolons between the patterns of an entry. OpenVideoFilter takes such
 * strings apart, extends them and joins them again, while QtFileFilter turns one into the form
 * Qt's dialogs read.
 */
#include "gui/common/DialogTexts.h"

#include <QStringList>
#include <cctype>

#include "app/LanguageFiles.h"
#include "gui/common/GuiText.h"
#include "core/Messages.h"

namespace fw {

// Built on the first call and kept for the program's life, so the returned reference stays valid.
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
        {"OpenAudioVideoFilesDialog.AllSupported", "All Supported Files"},
        {"OpenAudioVideoFilesDialog.MoreFilter", "Transport Streams (*.TS; *.M2TS; *.TRP)|*.ts;*.m2ts;*.mts;*.trp"
                                                 "|DVD Titles (VIDEO_TS.IFO)|VIDEO_TS.IFO;video_ts.ifo"},
        {"OpenAudioVideoFilesDialog.AllFiles", "All Files"},
        {"RecentFiles.None", "No recent files"},
    };
    return texts;
}

namespace {

struct TFilterEntry {
    std::string Text, Patterns;
};

// Splits at the bars and pairs the parts up. "A|*.a|B" has three parts and gives one entry, as B
// has no patterns; an empty filter gives none.
std::vector<TFilterEntry> Entries(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t bar; (bar = filter.find('|', from)) != std::string::npos; from = bar + 1)
        parts.push_back(filter.substr(from, bar - from));
    // The last part has no bar after it, so the loop leaves it over.
    parts.push_back(filter.substr(from));
    std::vector<TFilterEntry> entries;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1]});
    return entries;
}

// Adds ";*.ext" to the entry unless it lists the extension already (in any case).
void AddPattern(TFilterEntry& entry, const std::string& ext)
{
    // Only copies are put in upper case for the comparison; the entry keeps its own spelling.
    // "*.mpv;*.m2v" with m1v becomes "*.mpv;*.m2v;*.m1v", while a list that holds "*.M1V" stays as
    // it is.
    std::string upper = entry.Patterns;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string wanted = "*." + ext;
    for (char& c : wanted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(wanted) == std::string::npos)
        entry.Patterns += (entry.Patterns.empty() ? "*." : ";*.") + ext;
}

// The dialog's own entries, the elementary streams' (with MPEG-1 video) and the program streams'
// (with VOB files), then the further kinds.
std::vector<TFilterEntry> OpenVideoEntries()
{
    std::vector<TFilterEntry> own = Entries(DialogText("OpenAudioVideoFilesDialog.Filter"));
    // The filter may come from a language file and have fewer entries than the built-in one, hence
    // the size tests.
    if (!own.empty())
        AddPattern(own[0], "m1v");
    if (own.size() > 1)
        AddPattern(own[1], "vob");
    for (const TFilterEntry& e : Entries(DialogText("OpenAudioVideoFilesDialog.MoreFilter")))
        own.push_back(e);
    return own;
}

} // namespace

// Puts an entry with the patterns of all the others in front and one for any file at the end: "All
// Supported Files|*.mpv;*.m2v;*.m1v;*.mpg...|Video Files|...|All Files|*".
std::string OpenVideoFilter()
{
    const std::vector<TFilterEntry> entries = OpenVideoEntries();
    std::string all;
    for (const TFilterEntry& e : entries)
        all += (all.empty() ? "" : ";") + e.Patterns;
    std::string filter = DialogText("OpenAudioVideoFilesDialog.AllSupported") + "|" + all;
    for (const TFilterEntry& e : entries)
        filter += "|" + e.Text + "|" + e.Patterns;
    return filter + "|" + DialogText("OpenAudioVideoFilesDialog.AllFiles") + "|*";
}

// The index counts from one: with the built-in texts, 1 is all supported files, 2 the video files
// and 3 the MPEG files. It must follow the order in which OpenVideoFilter joins its entries.
int ProgramStreamFilterIndex()
{
    // After the entry of every kind and the elementary streams' entry.
    return OpenVideoEntries().size() > 1 ? 3 : 1;
}

std::string DialogText(const std::string& key)
{
    // Stays empty for a key the table lacks.
    std::string builtin;
    for (const auto& [k, text] : DialogTextDefaults()) {
        if (key == k)
            builtin = text;
    }
    // Asked on every call, so a change of language shows the next time a text is fetched.
    const std::string file = CurrentLanguageFile();
    return file.empty() ? builtin : TLanguageTexts(file).Text(key, builtin);
}

// "Video Files|*.mpv;*.m2v" becomes "Video Files (*.mpv *.m2v)": Qt reads the patterns from the
// parentheses, separated by spaces. A last part without a partner is dropped.
QString QtFileFilter(const std::string& filter)
{
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QString name = parts[i];
        // A caption that already ends in a list loses it, or the patterns would appear twice:
        // "MPEG Files (*.MPG; *.MPEG)" is cut to "MPEG Files" before "(*.mpg *.mpeg)" is added.
        if (name.endsWith(')') && name.contains('('))
            name = name.left(name.lastIndexOf('(')).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace fw
