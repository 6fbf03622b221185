#pragma once
// A video without a decoder for the chapter and subtitle tests: a frame index of groups of
// pictures (I B B P B B ...), the marker table, the frame-rate state, a recording log, a prompt
// that records the kind of each box, and both tables wired to a plain current-frame position.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../edit/EditTestSupport.h"
#include "core/Outside.h"
#include "markers/ChapterTable.h"
#include "markers/FrameControl.h"
#include "markers/SubTitleTable.h"
#include "pictures/Bitmap24.h"
#include "preview/FrameNavigation.h"
#include "stream/FrameIndexTable.h"

namespace fwtest {

class TMarkerPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string& text) override { Boxes.push_back("info: " + text); }
    void Error(const std::string& text) override { Boxes.push_back("error: " + text); }
    bool Confirm(const std::string& text) override
    {
        Boxes.push_back("ask: " + text);
        return Answer;
    }
    std::vector<std::string> Boxes;
    bool Answer = true;
};

struct TMarkerRig {
    // frames in groups of gop, an I-frame first in each; firstIFrame leading B-frames;
    // the I-frames listed in notVobu do not begin a VOBU.
    explicit TMarkerRig(int64_t frames = 3000, int gop = 12, double fps = 25.0, int64_t firstIFrame = 0,
                        std::set<int64_t> notVobu = {})
    {
        Rates.VideoOpen = true;
        Rates.StreamFrameRate = Rates.FrameRate = fps;
        for (int64_t f = 0; f < frames; ++f) {
            fw::TFrameIndexRow r;
            r.Frame = static_cast<int32_t>(f);
            const bool isI = f >= firstIFrame && (f - firstIFrame) % gop == 0;
            r.FrameType = isI ? fw::TFrameType::I : ((f - firstIFrame) % 3 == 0 ? fw::TFrameType::P : fw::TFrameType::B);
            r.GOPLength = gop;
            r.VOBUStart = isI && !notVobu.count(f);
            Index.Rows.push_back(r);
        }
        Chapters.Display.CurrentFrame = [this] { return Current; };
        Chapters.Display.GoToFrame = [this](int64_t f) { Current = f; };
        Chapters.Display.ShowFrame = [this](int64_t f) { Shown = f; };
        Chapters.Display.CapturePicture = [this] { return Picture(); };
        Chapters.Display.NearestIFrame = [this](int64_t f) { return Index.NearestIFrame(f); };
        Chapters.Display.SavePicture = [this](const fw::TChapterPicture&, const std::string& name) {
            SavedPictures.push_back(name);
        };
        Chapters.ProjectChanged = [this] { ++ProjectChanges; };
        Chapters.LastFrame = frames - 1;
        Subs.CurrentFrame = [this] { return Current; };
        Subs.GoToFrame = [this](int64_t f) { Current = f; };
        Subs.ProjectChanged = [this] { ++ProjectChanges; };
        Subs.Prompt = &Prompt;
        Subs.LastFrame = frames - 1;
    }

    // A small picture that remembers the frame shown when it was taken (in its width).
    fw::TChapterPicture Picture()
    {
        fw::TPicture p;
        p.Writable(static_cast<int32_t>(Shown + 1), 1);
        return std::make_shared<const fw::TPicture>(p);
    }

    void Open(int64_t firstIFrame = 0)
    {
        int64_t last = 0;
        for (const auto& r : Index.Rows)
            if (r.FrameType == fw::TFrameType::I)
                last = r.Frame;
        Chapters.MakeOpeningChapters(firstIFrame, last, 0);
    }

    // A new subtitle marked from s to e, with texts, saved; true when every step was accepted.
    bool Subtitle(int64_t s, int64_t e, const std::string& text1 = "one", const std::string& text2 = "")
    {
        Current = s;
        if (!Subs.MarkStart())
            return false;
        Current = e;
        if (!Subs.MarkEnd())
            return false;
        Subs.SetText(1, text1);
        Subs.SetText(2, text2);
        return Subs.SaveChanges();
    }

    fw::TFrameIndexTable Index;
    fw::TFrameControl Markers;
    fw::TFrameRateState Rates;
    TRecordingLog Log;
    TMarkerPrompt Prompt;
    fw::TChapterTable Chapters{&Log, Markers, Rates, Index};
    fw::TSubTitleTable Subs{&Log, Markers, Rates};
    int64_t Current = 0;
    int64_t Shown = -1;
    int ProjectChanges = 0;
    std::vector<std::string> SavedPictures;
};

} // namespace fwtest
