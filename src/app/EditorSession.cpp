#include "app/EditorSession.h"

#include <filesystem>

#include "stream/VideoAnalysis.h"

namespace fw {

namespace {

std::string BaseName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

int TEditorSession::IndexVideo(const std::string& videoName, const TParserObserver& observer)
{
    TVideoAnalysis v;
    const int rc = AnalyseVideo(videoName, false, VideoFlags, v, observer);
    SequenceHeader = v.SequenceHeader;
    FrameHeader = v.FrameHeader;
    GopHeader = v.GopHeader;
    HeaderList = std::move(v.HeaderList);
    FrameList = std::move(v.FrameList);
    VideoName = videoName;
    if (rc != VideoAnalysed || FrameList.empty()) {
        HeaderList.clear();
        FrameList.clear();
        LoadedVideoName.clear();
        FrameCount = 0;
        return rc != VideoAnalysed ? rc : VideoNoFrameList;
    }
    FrameCount = static_cast<int64_t>(FrameList.size());
    Rates.ChooseRateOnOpen(SequenceHeader.FrameRateCode, v.FilmPulldown);
    LoadedVideoName = videoName;
    return VideoAnalysed;
}

int TEditorSession::IndexAudio(const std::string& audioName, const TParserObserver& observer)
{
    TAudioAnalysis a;
    const int rc = AnalyseAudio(audioName, false, a, observer);
    AudioName = audioName;
    AudioEntry.FileName = audioName;
    AudioEntry.AudioDelay = 0;
    AudioHeader = a.Header;
    AudioFrameList = std::move(a.AudioFrameList);
    WavFile = a.Wav;
    AudioDuration = rc == AudioAnalysed ? a.AudioDuration : 0;
    // A WAV file is read again at every opening; an empty frame list is no loaded audio.
    LoadedAudioName = rc == AudioAnalysed && !IsWavName(audioName) ? audioName : std::string();
    if (rc != AudioAnalysed)
        AudioHeader = TAudioHeader{};
    return rc;
}

void TEditorSession::FillFrameIndexTable()
{
    Caption = "Framewright - " + BaseName(VideoName);
    if (!AudioName.empty())
        Caption += " + " + BaseName(AudioName);
    const TFrameIndexSummary s = fw::FillFrameIndexTable(FrameList, Rates, VideoFlags, FrameIndexTable);
    GopCount = s.GopCount;
    ShortGopCount = s.ShortGopCount;
    LongGopCount = s.LongGopCount;
    FrameCount = s.FrameCount;
    FirstIFrame = s.FirstIFrame;
    LastIFrame = s.LastIFrame;
    CheckForComplianceEnabled = ComplianceCheckEnabled(FirstIFrame, VideoFlags.WarningFlags);
}

void TEditorSession::ShowProjectParameters()
{
    TProjectParameterSource src;
    src.VideoName = VideoName;
    src.AudioName = AudioName;
    src.SequenceHeader = SequenceHeader;
    src.FrameHeader = FrameHeader;
    src.FrameList = &FrameList;
    src.FrameIndexTable = &FrameIndexTable;
    src.GopCount = GopCount;
    src.FrameCount = FrameCount;
    src.AudioHeader = AudioHeader;
    src.AudioDuration = AudioDuration;
    const TProjectParameters p = fw::ShowProjectParameters(src, Rates, VideoFlags.WarningFlags);
    ProjectParameterValues = p.Values;
    if (SequenceHeader.FrameRateCode != 0)
        FirstGopLength = p.FirstGopLength;
    // The rules tested here add bits after the table was filled; a stream whose only findings
    // come from them must still be checkable.
    CheckForComplianceEnabled = ComplianceCheckEnabled(FirstIFrame, VideoFlags.WarningFlags);
    const std::string log = ProjectParametersLog(ProjectParameterLabels(), ProjectParameterValues);
    if (Log && !log.empty())
        Log->WriteLog(log);
}

std::vector<TSanityFinding> TEditorSession::CheckForCompliance() const
{
    return BuildWarningList(VideoFlags.WarningFlags, ShortGopCount, LongGopCount);
}

void TEditorSession::ClearWarnings()
{
    VideoFlags.WarningFlags = 0;
    ShortGopCount = 0;
    LongGopCount = 0;
    CheckForComplianceEnabled = false;
}

} // namespace fw
