// subtitles: one SRT file or a language pair read onto a video's frames as the editor reads them
// (collisions with the automatic chapter included), listed, and written back as SRT files.

#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/MarkerOutput.h"
#include "cli/VideoInput.h"
#include "core/MessageCatalogue.h"
#include "markers/SrtFile.h"

namespace fw::cli {
namespace {

// Works in a fixed order: read the options, open the video, import, save, and only then list. A
// failed check or save therefore ends the run with nothing on stdout, though a language 1 file
// saved before language 2 failed stays on disk.
int RunSubtitles(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "-y", "--overwrite"}, {"--import", "-o"}, a, error))
        return Fail(error);
    // --import takes one value, so the second SRT file arrives as a positional argument: "film.m2v
    // --import a.srt b.srt" gives the positionals film.m2v and b.srt.
    if (a.Positional.empty() || a.Positional.size() > 2 || !a.Has("--import"))
        return Fail("usage: framewright-cli subtitles VIDEO --import FILE_1.srt [FILE_2.srt] [-o BASE] [--json] [-y]");
    const std::string& name = a.Positional[0];
    const std::string first = a.Value("--import");
    const std::string second = a.Positional.size() == 2 ? a.Positional[1] : "";
    const std::string base = a.Value("-o");
    const bool overwrite = a.Has("-y") || a.Has("--overwrite");

    TEditorSession session(CommandServices());
    if (int rc = OpenInSession(session, name))
        return rc;
    // The video must be open first, because the entries are placed on its frames. An empty second
    // name means that only one file was named.
    const TCommandResult opened = session.OpenSubtitleFile(first, second);
    const TSubtitleImport& r = session.LastSubtitleImport();
    // What could not be read as written goes to the user even when the import is refused.
    for (const std::string& note : r.Notes)
        std::cerr << "framewright-cli: " << note << '\n';
    // The import's own error is preferred, then the session's message; the general text is used
    // only when both are empty.
    if (!opened.Ok || !r.Ok)
        return Fail(!r.Error.empty()            ? r.Error
                    : !opened.Message.empty() ? opened.Message
                                              : "No subtitles read from " + first);
    const double frameRate = session.Rates().FrameRate;

    std::vector<std::string> written;
    if (!base.empty()) {
        // Only a language that yields some SRT text gets a file. With base "film" and text in
        // language 1 alone, the list holds just film_SubLang_1.srt.
        std::vector<std::pair<int, std::string>> outputs;
        for (int language : {1, 2})
            if (!SrtText(session.SubTitleTable().Rows(), language, frameRate).empty())
                outputs.emplace_back(language, base + (language == 1 ? "_SubLang_1.srt" : "_SubLang_2.srt"));
        // The SRT files written never replace those read (a refused entry would be lost), the
        // video or its index.
        TRunFiles files{{name, VideoIndexFileName(name), first, second, r.Companion}, {}};
        for (const auto& o : outputs)
            files.Outputs.push_back(o.second);
        // Every output is checked before the first save, so a clash on the second file leaves the
        // first unwritten too. CheckOutputs has already printed the reason, hence the plain
        // return.
        if (CheckOutputs(files, overwrite))
            return 1;
        for (const auto& [language, file] : outputs) {
            const TCommandResult saved = session.SaveSubtitleFile(language, file);
            if (!saved.Ok)
                return Fail(saved.Message.empty() ? "Not written: " + file : saved.Message);
            // Recorded only after a successful save, since this list is what the report gives as
            // written.
            written.push_back(file);
        }
    }

    const auto& rows = session.SubTitleTable().Rows();
    // Both forms report the same import. JSON keeps the line breaks of the subtitle texts and the
    // sign of the entry numbers, while the plain listing turns both into readable words.
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("frameRate", frameRate).Value("subtitleFile", first);
        if (r.Companion.empty())
            j.Null("companion");
        else
            j.Value("companion", r.Companion);
        j.BeginArray("subtitles");
        // Subtitles are numbered from 1 in table order, so row 0 is number 1. The frame numbers
        // are passed on as the table holds them.
        for (size_t k = 0; k < rows.size(); ++k)
            j.BeginObject()
                .Value("number", static_cast<int64_t>(k + 1))
                .Value("firstFrame", static_cast<int64_t>(rows[k].FrameStart))
                .Value("lastFrame", static_cast<int64_t>(rows[k].FrameEnd))
                .Value("text1", rows[k].TextLanguage1)
                .Value("text2", rows[k].TextLanguage2)
                .EndObject();
        // The sign tells the file an entry came from: 3 is entry 3 of the first file, -3 is entry
        // 3 of the second. Readers of the JSON get the raw number and must make that distinction
        // themselves.
        j.EndArray().BeginArray("skippedEntries");
        for (int e : r.SkippedEntries)
            j.Value(nullptr, static_cast<int64_t>(e));
        j.EndArray().BeginArray("outsideEntries");
        for (int e : r.OutsideEntries)
            j.Value(nullptr, static_cast<int64_t>(e));
        j.EndArray().BeginArray("notes");
        for (const auto& n : r.Notes)
            j.Value(nullptr, n);
        j.EndArray().BeginArray("written");
        for (const auto& w : written)
            j.Value(nullptr, w);
        j.EndArray().EndObject();
        std::cout << j.Text() << '\n';
    } else {
        if (!r.Companion.empty())
            std::cout << "Language 2 from " << r.Companion << '\n';
        // OneLineText keeps each subtitle on a single output line, so a text of two lines does not
        // break the row.
        for (size_t k = 0; k < rows.size(); ++k)
            std::cout << k + 1 << ' ' << rows[k].FrameStart << ' ' << rows[k].FrameEnd << " \""
                      << OneLineText(rows[k].TextLanguage1) << "\" \"" << OneLineText(rows[k].TextLanguage2) << "\"\n";
        // Turns the sign into words: -3 prints as "Refused entry 3 of the second file".
        for (int e : r.SkippedEntries)
            std::cout << "Refused entry " << (e > 0 ? e : -e) << (e > 0 ? "" : " of the second file")
                      << ": it collides with a chapter point or another subtitle\n";
        for (int e : r.OutsideEntries)
            std::cout << "Refused entry " << (e > 0 ? e : -e) << (e > 0 ? "" : " of the second file")
                      << ": it reaches past the end of the video\n";
        if (r.Skipped > 0)
            std::cout << MsgFormat("SubErr12", std::to_string(r.Skipped)) << '\n';
        for (const auto& w : written)
            std::cout << "Written " << w << '\n';
    }
    return 0;
}

const TCliRegistrar RegisterSubtitles({"subtitles",
                                       "subtitles VIDEO --import FILE_1.srt [FILE_2.srt] [-o BASE]  read and write SRT files",
                                       RunSubtitles});

} // namespace
} // namespace fw::cli
