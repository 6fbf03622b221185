// cut: the cut list and the save of the edited files from the command line.

#include <filesystem>
#include <iostream>
#include <regex>

#include "app/EditorSession.h"
#include "cli/CliCommand.h"
#include "cli/VideoInput.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "core/ParseInteger.h"
#include "edit/CutList.h"
#include "core/ReadableText.h"
#include "core/TemporaryFile.h"
#include "edit/SaveEdits.h"
#include "markers/FrameControl.h"
#include "stream/AudioAnalysis.h"
#include "stream/FileBuffer.h"
#include "stream/MpegAudio.h"
#include "stream/VideoAnalysis.h"

namespace fw::cli {
namespace {

// The save dialog answers with the -o name; questions are answered No.
class TCliPrompt : public TUserPrompt {
public:
    void Information(const std::string&) override {}
    void Error(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
    std::string SaveFile(const TFileChoice&) override { return Output; }
    std::string Output;
};

// The session's log lines and message boxes: kept for --json, else printed as they come.
class TCliView : public TSessionObserver {
public:
    // Lines go to standard output, which --json reserves for the one JSON object; Quiet then
    // leaves them in Lines, to be written as the "log" array.
    void LogLineWritten(const std::string& text) override
    {
        Lines.push_back(text);
        if (!Quiet)
            std::cout << text << '\n';
    }
    void MessageShown(const TSessionMessage& m) override
    {
        // Converted before it is stored, so the JSON and the error output show the same text.
        const std::string text = ReadableLine(m.Text);
        Messages.push_back(text);
        if (!Quiet)
            std::cerr << "framewright-cli: " << text << std::endl;
    }
    bool Quiet = false;
    std::vector<std::string> Lines;
    std::vector<std::string> Messages;
};

// Reads "120-250" as 120 and 250. Each side has one to nine digits, so signs, spaces and longer
// numbers do not match. The order of the two is left to the caller, and a and b are untouched when
// it returns false.
bool ParseRange(const std::string& s, int64_t& a, int64_t& b)
{
    // Static, so the expression is compiled once and not for each argument.
    static const std::regex range(R"(^(\d{1,9})-(\d{1,9})$)");
    std::smatch m;
    if (!std::regex_match(s, m, range))
        return false;
    a = ParseInteger(m[1].str()).value_or(0);   // nine digits at most: always a number
    b = ParseInteger(m[2].str()).value_or(0);
    return true;
}

const char* Usage = "usage: framewright-cli cut (--trim | --scenes) [--any-reference | --exact] [--json] [-y|--overwrite] -o OUTPUT.m2v VIDEO [AUDIO] START-END...";

// Sorts the arguments into video, optional audio and ranges, and checks names and outputs before
// opening anything. Each range is then marked and saved into the session's cut list, and a single
// SaveEdits writes the files from that list.
int RunCutCommand(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--trim", "--scenes", "--any-reference", "--exact", "--json", "-y", "--overwrite"}, {"-o"}, a, error))
        return Fail(error);
    // The two are equal when both flags are given or neither is, so exactly one mode gets past
    // this line.
    if (a.Has("--trim") == a.Has("--scenes"))
        return Fail("choose one edit mode: --trim or --scenes");
    if (a.Has("--exact") && a.Has("--any-reference"))
        return Fail("--exact cuts at any frame already: leave out --any-reference");
    const std::string output = a.Value("-o");
    if (output.empty() || a.Positional.size() < 2)
        return Fail(Usage);
    const bool json = a.Has("--json");
    const std::string videoName = a.Positional[0];
    std::string audioName;
    size_t firstRange = 1;
    int64_t s, e;
    std::error_code ec;
    // The second argument is the audio file if it does not look like a range, or if a file of that
    // name exists: with a file called 100-200 in the current folder, "100-200" is taken as audio.
    // The ranges then start at the third argument.
    if (!ParseRange(a.Positional[1], s, e) || std::filesystem::exists(a.Positional[1], ec)) {
        audioName = a.Positional[1];
        firstRange = 2;
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (size_t i = firstRange; i < a.Positional.size(); ++i) {
        if (!ParseRange(a.Positional[i], s, e))
            return Fail("not a frame range START-END: " + a.Positional[i]);
        // Both ends belong to the range, so 5-5 is valid and means one frame.
        if (e < s)
            return Fail("the range " + a.Positional[i] + " ends before it starts");
        ranges.emplace_back(s, e);
    }
    // Reached when the second argument was taken as audio and nothing follows it.
    if (ranges.empty())
        return Fail("no frame range given; " + std::string(Usage));

    // The video, as the editor opens it.
    if (int rc = CheckVideoInput(videoName))
        return rc;
    if (!audioName.empty()) {
        if (int rc = CheckInputFile(audioName))
            return rc;
    }
    // The outputs never replace a source or its index (the next index run would overwrite it),
    // nor an existing file unless asked to.
    TRunFiles files;
    files.Inputs = {videoName, VideoIndexFileName(videoName)};
    files.Outputs = {output};
    if (!audioName.empty()) {
        files.Inputs.push_back(audioName);
        files.Inputs.push_back(AudioIndexFileName(audioName));
        // The user never typed this name: it is derived from the -o name and the audio file, so it
        // needs the same check against sources and existing files.
        files.Outputs.push_back(TSaveEdits::AudioOutputName(output, audioName));
    }
    if (int rc = CheckOutputs(files, a.Has("-y") || a.Has("--overwrite")))
        return rc;
    // The log's parameter lines take their labels from the language file, as in the editor.
    UseShippedEnglishTexts();
    // The video (and audio), as the editor opens them; then each range goes through the start
    // mark, the end mark and the save of the sequence, and the edited files are saved.
    TCliPrompt prompt;
    prompt.Output = output;
    TSessionServices services = CommandServices();
    // The session is given a pointer, so prompt is declared before it and outlives it. Its Output
    // is already set by the time a save asks for a name.
    services.Prompt = &prompt;
    TEditorSession session(services);
    if (int rc = OpenInSession(session, videoName, audioName))
        return rc;
    if (!session.VideoOpen())
        return Fail("Unable to open file " + videoName + ".");
    // Frames count from 0: with 250 frames 0-249 is accepted and 0-250 refused. All ranges are
    // checked before the first is marked, so one that is too long ends the run with nothing
    // written.
    const int64_t frameCount = session.FrameCount();
    for (const auto& [from, to] : ranges) {
        if (to >= frameCount)
            return Fail("the range " + std::to_string(from) + "-" + std::to_string(to) + " goes past the last frame (" +
                        std::to_string(frameCount - 1) + ")");
    }
    TCliView view;
    view.Quiet = json;
    // Subscribed after the opening, so the kept log and messages are those of the editing and
    // saving.
    session.Subscribe(&view);
    TEditOptions options = session.EditOptions();
    // One of the two modes is certain to be given by now, so a missing --trim means --scenes.
    options.EditInTrimMode = a.Has("--trim");
    options.CutOnIFramesOnly = !a.Has("--any-reference");
    options.CutExactFrames = a.Has("--exact");
    session.SetEditOptions(options);

    int refused = 0;
    // Both marks are taken at the current timeline position, so each move has to come before its
    // mark.
    for (const auto& [from, to] : ranges) {
        session.SetTimelinePosition(from);
        session.MarkCutStart();
        session.SetTimelinePosition(to);
        session.MarkCutEnd();
        // This adds the marked range to the cut list; no file is written yet. After a refusal
        // CancelCut drops the marks, so they do not carry over into the next range, and the loop
        // goes on with the rest.
        if (!session.SaveCut().Ok) {
            session.CancelCut();
            ++refused;
        }
    }
    TSaveOutcome outcome;
    // When every range was refused the list is empty: no save is run and outcome keeps its
    // defaults.
    if (!session.CutTable().IsEmpty()) {
        session.SaveEdits();
        outcome = session.LastSave();
    }
    session.Unsubscribe(&view);

    const bool audioWanted = !audioName.empty();
    // A single refused range makes the run a failure even if the files were written. The audio
    // counts only when an audio file was given.
    const bool ok = refused == 0 && outcome.Ran && outcome.VideoWritten && (!audioWanted || outcome.AudioWritten);
    if (json) {
        TJsonWriter j;
        j.BeginObject()
            .Value("video", videoName)
            .Value("audio", audioName)
            .Value("mode", options.EditInTrimMode ? "trim" : "scenes")
            .Value("videoOutput", outcome.VideoWritten ? session.LastVideoOutput() : std::string())
            .Value("audioOutput", outcome.AudioWritten ? session.LastAudioOutput() : std::string())
            .Value("refused", refused);
        int64_t frames = 0;
        j.BeginArray("segments");
        for (const auto& p : session.LastSavedSegments()) {
            // CutEnd is included, hence the 1: a segment from 100 to 249 has 150 frames. An empty
            // segment is still listed, with 0 frames.
            const int64_t n = p.Empty ? 0 : p.CutEnd - p.CutStart + 1;
            frames += n;
            j.BeginObject().Value("start", static_cast<int64_t>(p.CutStart)).Value("end", static_cast<int64_t>(p.CutEnd))
                .Value("frames", n).EndObject();
        }
        j.EndArray().Value("frames", frames);
        // Frame-exact cuts: the pictures each join encoded again.
        j.BeginArray("joins");
        for (const TRecodedJoin& r : session.LastRecodedJoins()) {
            // Adding 0.5 before the cast rounds the bit rate to the nearest whole number:
            // 5999999.6 becomes 6000000.
            j.BeginObject()
                .Value("segment", static_cast<int64_t>(r.Segment))
                .Value("at", r.AtStart ? "start" : "end")
                .Value("firstFrame", static_cast<int64_t>(r.FirstFrame))
                .Value("frames", static_cast<int64_t>(r.Frames))
                .Value("bitRate", static_cast<int64_t>(r.BitRate + 0.5))
                .Value("psnr", r.Psnr)
                .Value("quantiser", static_cast<int64_t>(r.Quantiser))
                .EndObject();
        }
        j.EndArray();
        j.BeginArray("log");
        for (const auto& l : view.Lines)
            j.Value(nullptr, l);
        j.EndArray().BeginArray("messages");
        for (const auto& m : view.Messages)
            j.Value(nullptr, m);
        j.EndArray().Value("ok", ok).EndObject();
        std::cout << j.Text() << '\n';
        // The JSON already carries the refusals, log and messages, so the failure texts below are
        // for the plain output only.
        return ok ? 0 : 1;
    }
    if (!ok) {
        // Comes ahead of the write failures: if both happened, the refusals are what is reported.
        if (refused)
            return Fail(std::to_string(refused) + " of the ranges were refused; the output covers the others");
        // A WriteError of 0 means there is no system reason to add, and the message ends after
        // "was not written".
        const std::string why = outcome.WriteError ? ": " + WriteFailureReason(outcome.WriteError) : "";
        if (!outcome.VideoWritten)
            return Fail("the video output " + output + " was not written" + why);
        // Reached with no refusals and the video written, which leaves the audio output as the
        // part that is missing.
        return Fail("the audio output " + session.LastAudioOutput() + " was not written" + why);
    }
    return 0;
}

// The last field is the function the dispatcher calls for "cut"; its return value is the exit
// status.
const TCliRegistrar RegisterCut({"cut",
                                 "cut (--trim | --scenes) [--any-reference | --exact] [--json] [-y] -o OUTPUT.m2v VIDEO [AUDIO] START-END...\n"
                                 "                                   cut without re-encoding: remove (--trim) or keep (--scenes) the ranges;\n"
                                 "                                   --exact: on the very frames, encoding the pictures at each cut again",
                                 RunCutCommand});

} // namespace
} // namespace fw::cli
