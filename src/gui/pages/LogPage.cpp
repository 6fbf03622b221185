/*
 * Keeps the program log in two places at once: Book holds the lines for saving, LogEdit shows
 * them. Every line passes through AddLine, which feeds both, so a saved file matches the view.
 * WriteLog may be called from another thread and passes its line to the page's thread; the other
 * methods work on widgets directly and belong on that thread.
 */
#include "gui/pages/LogPage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

#include "app/LogBook.h"
#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"

namespace fw {

TLogPage::TLogPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("LogTab");
    LogEdit = new QPlainTextEdit(this);
    LogEdit->setObjectName("LogEdit");
    LogEdit->setReadOnly(true);
    LogEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    LogEdit->setFont(mono);
    // A tab is as wide as four spaces; with characters 8 pixels wide, that is 32.
    LogEdit->setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')) * 4);

    btSaveLogFile = new QToolButton(this);
    btSaveLogFile->setObjectName("btSaveLogFile");
    btSaveLogFile->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btSaveLogFile->setToolTip("Save Log File");
    btSaveLogFile->setAutoRaise(true);
    ShowKeyboardFocus(btSaveLogFile);
    btSaveLogFile->setEnabled(Book.SaveEnabled());
    connect(btSaveLogFile, &QToolButton::clicked, this, [this] { SaveLog(true); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btSaveLogFile);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(buttons);
    layout->addWidget(LogEdit, 1);
}

// Stamps the text with the local time of the call, before any change of thread, so a line that
// waits in the queue still carries the right time. localtime_r fills the caller's own struct,
// where localtime would share one between threads.
void TLogPage::WriteLog(const std::string& text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const QString line = Q(LogLine(local, text));
    if (QThread::currentThread() != thread())
        QMetaObject::invokeMethod(this, [this, line] { AddLine(line); }, Qt::QueuedConnection);
    else
        AddLine(line);
}

void TLogPage::AddLine(const QString& line)
{
    Book.Add(S(line));
    // The view follows new lines while it stands at the bottom; one scrolled up to read stays.
    const QScrollBar* v = LogEdit->verticalScrollBar();
    // Must be read before the append, which can move the maximum. At value 90 of 100 the reader
    // has scrolled up and the view stays put; a hidden page counts as following.
    const bool following = !LogEdit->isVisible() || v->value() >= v->maximum();
    LogEdit->appendPlainText(line);
    if (following)
        ShowNewestLine();
    btSaveLogFile->setEnabled(Book.SaveEnabled());
}

// Adds the lines as they are, without the time stamp that WriteLog puts in.
void TLogPage::AddLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        AddLine(Q(line));
}

void TLogPage::ShowNewestLine()
{
    // A cursor left at the end of a long line would hold the view scrolled sideways.
    QTextCursor cursor = LogEdit->textCursor();
    // Moving the cursor would drop a selection the user may be about to copy, so then only the
    // scroll bars move.
    if (!cursor.hasSelection()) {
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        LogEdit->setTextCursor(cursor);
    }
    LogEdit->verticalScrollBar()->setValue(LogEdit->verticalScrollBar()->maximum());
    LogEdit->horizontalScrollBar()->setValue(0);
}

// Each time the page appears it jumps to the newest line, even if it was scrolled up when last
// seen.
void TLogPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ShowNewestLine();
}

// The text is logged in any case; the message window depends on the check box and on
// ShowInformation being set.
void TLogPage::ReportError(const std::string& text)
{
    WriteLog(text);
    if (PromptOnError && PromptOnError->isChecked() && ShowInformation)
        ShowInformation(text);
}

// Starts a new log. Book and view are emptied together so that they keep the same lines; lines not
// yet saved are lost.
void TLogPage::WriteLogHeader()
{
    Book.Clear();
    LogEdit->clear();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const std::string& line : LogHeaderLines(local))
        AddLine(Q(line));
}

// Saves under the remembered name, or asks when told to or when there is none. False means that no
// name was chosen or that writing failed.
bool TLogPage::SaveLog(bool ask)
{
    std::string name = SaveFileName;
    if (ask || name.empty()) {
        name = ChooseSaveName ? ChooseSaveName(SaveFileName) : std::string();
        if (name.empty())
            return false;
    }
    if (!Book.Save(name)) {
        if (ShowInformation)
            ShowInformation(MsgFormat("MP23", name));
        return false;
    }
    // Remembered only after a successful save, so a name that failed does not replace a working
    // one.
    SaveFileName = name;
    btSaveLogFile->setEnabled(Book.SaveEnabled());
    return true;
}

} // namespace fw
