#pragma once
// The editor of one subtitle language's text: several lines, no word wrap, at most the 80
// characters the subtitle table keeps (line breaks counted as stored, CR LF). Enter types a line
// break; a keystroke or paste that would go beyond the limit is refused as a whole. Tab moves on
// to the next control.

#include <QPlainTextEdit>

namespace fw {

class TSubtitleTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSubtitleTextEdit(QWidget* parent = nullptr);

    // The text with line feeds between its lines.
    QString text() const { return toPlainText(); }
    // Shows text (CR LF or LF between lines) without a TextEdited.
    void setText(const QString& text);

signals:
    // The user changed the text (not setText); the text with line feeds.
    void TextEdited(const QString& text);

private:
    QString Accepted;       // the last text within the limit
    int AcceptedCursor = 0;
    bool Setting = false;
    void Changed();
};

} // namespace fw
