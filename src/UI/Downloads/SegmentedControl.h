#pragma once
// Two (or more) exclusive segments in one rounded frame, each with its own
// label. Clicking a segment selects it and emits selectionChanged; setting
// the selection from code does not. Main thread (a widget).

#include <QWidget>

class QButtonGroup;
class QToolButton;

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(int segments, QWidget* parent = nullptr);

    void setLabel(int segment, const QString& text);
    QString label(int segment) const;
    void setSelectedSegment(int segment);
    QToolButton* segmentButton(int segment) const;

signals:
    void selectionChanged(int segment);

private:
    QButtonGroup* m_group;
};
