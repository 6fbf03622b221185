#pragma once
// Message boxes, questions and file choices of the window, for the layers below.

#include <QPointer>
#include <QWidget>

#include "core/Outside.h"

namespace fw {

class TQtPrompt final : public TUserPrompt {
public:
    explicit TQtPrompt(QWidget* parent) : Parent(parent) {}
    void Information(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    int ConfirmCancel(const std::string& text) override;
    std::vector<std::string> OpenFiles(const TFileChoice& choice) override;
    std::string SaveFile(const TFileChoice& choice) override;
    std::string ChooseFolder(const std::string& title, const std::string& initialDir) override;
    int ChooseItem(const std::string& question, const std::vector<std::string>& items) override;

    // "Text|*.a;*.b|Other|*.c" as a Qt filter list ("Text (*.a *.b);;Other (*.c)").
    static QString QtFilter(const std::string& filter);
    // The folder a file dialog starts in: folder when it is one, else the user's videos folder
    // (the one xdg-user-dir VIDEOS names, from ~/.config/user-dirs.dirs) when it exists, else the
    // home folder.
    static QString StartFolder(const std::string& folder);

private:
    QPointer<QWidget> Parent;
};

} // namespace fw
