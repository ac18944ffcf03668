/*
 * Builds the segments as checkable tool buttons in a QButtonGroup whose ids equal the segment
 * numbers; the label, selection and button lookups all find a segment by that id. The group is
 * exclusive, so one segment stays checked. Only a user click emits idClicked and hence
 * selectionChanged; setChecked from code does not.
 */
#include "SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(int segments, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    // The object name limits the frame rule to this widget. WA_StyledBackground makes a plain
    // QWidget paint its style-sheet border.
    setObjectName(QStringLiteral("segments"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#segments { border: 1px solid rgb(66,66,72); border-radius: 5px; }"
        "QToolButton { color: rgb(150,150,156); background: transparent; border: none;"
        "  border-radius: 4px; padding: 0 18px; }"
        "QToolButton:hover { color: rgb(236,236,240); }"
        "QToolButton:checked { color: rgb(236,236,240); background: rgb(58,58,64); }"
        "QToolButton:focus { border: 1px solid rgb(217,47,59); }"));
    setFixedHeight(30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (int segment = 0; segment < segments; ++segment) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(120);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        m_group->addButton(button, segment);
        row->addWidget(button);
    }
    // Needs at least one segment, and segment 0 starts selected. The lookups below expect a
    // segment in 0..segments-1, since button() gives null for any other id.
    m_group->button(0)->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::selectionChanged);
}

void SegmentedControl::setLabel(int segment, const QString& text) {
    m_group->button(segment)->setText(text);
}

QString SegmentedControl::label(int segment) const {
    return m_group->button(segment)->text();
}

void SegmentedControl::setSelectedSegment(int segment) {
    m_group->button(segment)->setChecked(true);
}

QToolButton* SegmentedControl::segmentButton(int segment) const {
    return static_cast<QToolButton*>(m_group->button(segment));
}
