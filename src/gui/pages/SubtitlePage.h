#pragma once
// The Subtitles page: subtitle commands, the two language editors and the subtitle grid. The
// buttons start disabled; TMarkerPages binds them to the editor session.

#include <QWidget>

class QLabel;
class QTableWidget;
class QToolButton;

namespace fw {

class TSubtitleTextEdit;

class TSubtitlePage final : public QWidget {
    Q_OBJECT
public:
    explicit TSubtitlePage(QWidget* parent = nullptr);

    QWidget* SubTitlePanel;
    QToolButton* btSubtitleStart;
    QToolButton* btSubtitleEnd;
    QToolButton* btAddEditSubtitleText;
    QToolButton* btEditSubtitle;
    QToolButton* btSaveSubtitle;
    QToolButton* btCancelCurrentSubtitle;
    QToolButton* btDeleteCurrentSubtitle;
    QToolButton* btSubtitleToggleFrameAndTime;
    QToolButton* btOpenSubtitles;
    QToolButton* btSaveSubtitles;
    QToolButton* btSubtitleLanguage1;
    QToolButton* btSubtitleLanguage2;
    QLabel* Language1Label;
    QLabel* Language2Label;
    TSubtitleTextEdit* SubtitleText1;   // "Sub1Edit"
    TSubtitleTextEdit* SubtitleText2;   // "Sub2Edit"
    QTableWidget* SubtitleGrid;
};

} // namespace fw
