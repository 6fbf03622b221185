#pragma once
// An editor session as the chapter, subtitle and project tests drive it: scripted answers, the
// messages and table changes it shows, and a subtitle made in one go.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/EditorSession.h"

namespace fwtest {

class TAnsweringPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string& text) override { Told.push_back(text); }
    void Error(const std::string& text) override { Told.push_back(text); }
    bool Confirm(const std::string& text) override
    {
        Asked.push_back(text);
        return Yes;
    }
    std::vector<std::string> OpenFiles(const TFileChoice&) override
    {
        return OpenName.empty() ? std::vector<std::string>{} : std::vector<std::string>{OpenName};
    }
    std::string SaveFile(const TFileChoice& choice) override
    {
        Proposed.push_back(choice.FileName);
        return SaveName;
    }
    bool Yes = true;
    std::string OpenName, SaveName;
    std::vector<std::string> Told, Asked, Proposed;
};

class TMessages : public fw::TSessionObserver {
public:
    void MessageShown(const fw::TSessionMessage& m) override { Shown.push_back(m.Text); }
    void TableChanged(const fw::TTableChange& c) override { Tables.push_back(c.Table); }
    std::vector<std::string> Shown;
    std::vector<fw::TSessionTable> Tables;
};

// The session without a worker thread: every operation has ended when its command returns.
struct TMarkerStory {
    TAnsweringPrompt Prompt;
    TMessages View;
    std::unique_ptr<fw::TEditorSession> Session;
    TMarkerStory()
    {
        fw::TSessionServices s;
        s.Prompt = &Prompt;
        Session = std::make_unique<fw::TEditorSession>(s);
        Session->Subscribe(&View);
    }
    ~TMarkerStory() { Session->Unsubscribe(&View); }
    fw::TEditorSession& operator*() { return *Session; }
    fw::TEditorSession* operator->() { return Session.get(); }
};

// Marks a subtitle from first to last with its two texts and saves it.
inline void AddSubtitle(fw::TEditorSession& s, int64_t first, int64_t last, const std::string& one,
                        const std::string& two)
{
    ASSERT_TRUE(s.SetTimelinePosition(first).Ok);
    ASSERT_TRUE(s.MarkSubtitleStart().Ok) << first;
    ASSERT_TRUE(s.SetTimelinePosition(last).Ok);
    ASSERT_TRUE(s.MarkSubtitleEnd().Ok) << last;
    ASSERT_TRUE(s.SetSubtitleText(1, one).Ok);
    ASSERT_TRUE(s.SetSubtitleText(2, two).Ok);
    ASSERT_TRUE(s.SaveSubtitle().Ok);
}

} // namespace fwtest
