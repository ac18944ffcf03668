/*
 * Builds the pieces the cache page's lists share: a styled header bar and its buttons, the table
 * settings, cached SVG drawing for row pictures, and the column that stacks a bar above its table.
 * A list makes its bar with makeHeaderBar, adds buttons from makeHeaderButton to the bar's row
 * layout, runs setUpTable on its table, then joins them with arrangeList. Row delegates call
 * drawPicture with names built by buttonPicture while they paint.
 */
#include "DownloadListLook.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

#include "UI/Widgets/RVButton.h"

namespace DownloadListLook {

QPushButton* makeHeaderButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedHeight(26);
    button->setEnabled(false);
    return button;
}

QWidget* makeHeaderBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("headerBar"));
    bar->setFixedHeight(48);
    // Without WA_StyledBackground a plain QWidget ignores the #headerBar background set in its
    // style sheet.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral(
        "#headerBar { background: rgb(30,30,33); border-bottom: 1px solid rgb(11,11,11); }"
        "QPushButton { color: rgb(210,210,216); background: rgb(44,44,48); border: none;"
        "  border-radius: 4px; padding: 0 14px; }"
        "QPushButton:hover { background: rgb(58,58,64); color: white; }"
        "QPushButton:pressed { background: rgb(217,47,59); }"
        "QPushButton:focus { border: 1px solid rgb(217,47,59); }"
        "QPushButton:disabled { color: rgb(90,90,96); background: rgb(36,36,40); }"));
    // The row is set on the bar itself, so buttons added to the bar's layout sit 20 pixels in from
    // each side and 10 apart.
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);
    return bar;
}

void setUpTable(QTableView* table) {
    // The rows are painted whole by a delegate, so no header is shown, and stretching the last
    // section makes the column fill the viewport.
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Narrower than this the row scrolls sideways instead of squeezing.
    table->horizontalHeader()->setMinimumSectionSize(kLeastWidth);
    table->verticalHeader()->hide();
    // A fixed row height lets the view place rows without asking each one, and matches the
    // delegate's size hint.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setMouseTracking(true);
    table->viewport()->setAttribute(Qt::WA_Hover);  // rows show their buttons on hover
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setStyleSheet(QStringLiteral(
        "QTableView { background: rgb(24,24,24); border: none; outline: none; }"
        "QTableView:focus { border: 1px solid rgb(217,47,59); }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgb(62,62,68); border-radius: 2px;"
        "  min-height: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
}

void drawPicture(QPainter* painter, const QString& picture, const QRectF& box) {
    // Rows draw the same few pictures over and over: parse each once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(picture);
    if (found == renderers.end())
        found = renderers.insert(picture, std::make_shared<QSvgRenderer>(imagePath(picture)));
    (*found)->render(painter, box);
}

QString buttonPicture(const QString& imageName, bool underPointer) {
    // For example, "download_delete" under the pointer gives "download_delete_hover", and
    // otherwise "download_delete_up".
    return imageName + (underPointer ? QStringLiteral("_hover") : QStringLiteral("_up"));
}

void arrangeList(QWidget* list, QWidget* headerBar, QTableView* table,
                 const std::function<void()>& remove,
                 const std::function<void(const QModelIndex&)>& open) {
    // No margins or spacing, so the bar's bottom border meets the table directly.
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerBar);
    // Stretch 1 gives the table all the height left under the fixed 48-pixel bar.
    column->addWidget(table, 1);
    auto* action = new QAction(table);
    action->setShortcuts({QKeySequence::Delete, Qt::Key_Backspace});
    // WidgetShortcut keeps Delete and Backspace to the table while it has focus, so keys typed
    // elsewhere remove nothing.
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, list, remove);
    table->addAction(action);
    auto* opening = new QAction(table);
    opening->setShortcuts({Qt::Key_Return, Qt::Key_Enter});
    opening->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(opening, &QAction::triggered, list, [table, open] {
        // With no current row the key does nothing, so `open` only ever gets a valid index.
        if (table->currentIndex().isValid()) open(table->currentIndex());
    });
    table->addAction(opening);
}

}  // namespace DownloadListLook
