/*
 * Edits one text under a length limit by remembering the last accepted text and going back to it
 * when a change does not fit. Each textChanged leads to Changed, which either accepts and reports
 * the text or restores the old one. Setting marks changes made by the code itself, which Changed
 * must ignore.
 */
#include "gui/pages/SubtitleTextEdit.h"

#include <QSignalBlocker>
#include <QTextCursor>

#include "gui/common/GuiText.h"
#include "markers/SubTitleTable.h"

namespace fw {

TSubtitleTextEdit::TSubtitleTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::NoWrap);
    connect(this, &QPlainTextEdit::textChanged, this, &TSubtitleTextEdit::Changed);
}

void TSubtitleTextEdit::setText(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Equal text returns early, which leaves the cursor and the undo history alone.
    if (lines == toPlainText())
        return;
    Setting = true;
    setPlainText(lines);
    Setting = false;
    Accepted = lines;
    moveCursor(QTextCursor::End);
    AcceptedCursor = textCursor().position();
}

void TSubtitleTextEdit::Changed()
{
    if (Setting)
        return;
    const QString now = toPlainText();
    if (now == Accepted)
        return;
    if (!TSubTitleTable::TextFits(S(now))) {
        // Put back the text before the change, with the cursor where it was.
        Setting = true;
        // setPlainText sends textChanged at once, so without Setting this would call Changed again
        // from inside itself.
        setPlainText(Accepted);
        QTextCursor c = textCursor();
        // The position is clamped because setPosition must not go past the end of the restored
        // text.
        c.setPosition(std::min<int>(AcceptedCursor, static_cast<int>(Accepted.size())));
        setTextCursor(c);
        Setting = false;
        return;
    }
    Accepted = now;
    AcceptedCursor = textCursor().position();
    emit TextEdited(now);
}

} // namespace fw
