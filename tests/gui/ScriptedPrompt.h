#pragma once
// The window tests' prompt: answers every question with Answer, gives each open dialog the next
// queued choice (nothing once the queue is empty), names SaveName in save dialogs and Folder in
// folder dialogs, and records what it was shown and which dialogs came up.

#include <deque>
#include <string>
#include <vector>

#include "core/Outside.h"

namespace fwtest {

class TScriptedPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string& text) override { Shown.push_back("info: " + text); }
    void Error(const std::string& text) override { Shown.push_back("error: " + text); }
    bool Confirm(const std::string& text) override
    {
        Shown.push_back("ask: " + text);
        return Answer;
    }
    std::vector<std::string> OpenFiles(const TFileChoice& choice) override
    {
        FileChoices.push_back(choice);
        Titles.push_back(choice.Title);
        Filters.push_back(choice.Filter);
        if (Files.empty())
            return {};
        std::vector<std::string> chosen = std::move(Files.front());
        Files.pop_front();
        return chosen;
    }
    std::string SaveFile(const TFileChoice& choice) override
    {
        FileChoices.push_back(choice);
        Titles.push_back(choice.Title);
        Proposed.push_back(choice.FileName);
        return SaveName;
    }
    std::string ChooseFolder(const std::string& title, const std::string&) override
    {
        Titles.push_back(title);
        return Folder;
    }
    int ChooseItem(const std::string& question, const std::vector<std::string>& items) override
    {
        Shown.push_back("choose: " + question);
        Items = items;
        AllItems.push_back(items);
        if (!Choices.empty()) {
            const int c = Choices.front();
            Choices.pop_front();
            return c;
        }
        return Choice;
    }

    bool Answer = true;
    // One entry per open dialog, in the order the dialogs come; an entry may hold several files.
    std::deque<std::vector<std::string>> Files;
    std::string SaveName, Folder;
    std::vector<std::string> Shown;      // "info: ", "error: " or "ask: " and the text
    std::vector<std::string> Titles;     // of every file and folder dialog shown
    std::vector<std::string> Filters;    // of every open dialog shown
    std::vector<std::string> Proposed;   // the names the save dialogs proposed
    std::vector<TFileChoice> FileChoices; // every open and save dialog as it was asked for
    int Choice = 0;                      // the answer to a choice among items
    std::vector<std::string> Items;      // of the last choice asked
    std::deque<int> Choices;             // answers to the choices in turn; Choice once none are left
    std::vector<std::vector<std::string>> AllItems; // of every choice asked, in turn
};

} // namespace fwtest
