#pragma once
// Options, chapter sub-page: chapter pictures, their size and resize filter, and the chapter point
// on the last I-frame.

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace fw {

class TChapterOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TChapterOptionsPage(QWidget* parent = nullptr);

    QCheckBox* SaveChapterImages;
    QComboBox* ChapterImageSize;
    QComboBox* ImageFilter;
    QCheckBox* ChapterPointOnLastIFrame;
};

} // namespace fw
