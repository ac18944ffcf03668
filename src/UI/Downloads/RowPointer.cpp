/*
 * Filters the table viewport's mouse events so the delegate's buttons can react to hover. Moves
 * and leaves pass the position to the delegate and repaint the rows involved; m_row remembers the
 * row that was last hovered. A double click on a button is swallowed.
 */
#include "RowPointer.h"

#include <QMouseEvent>
#include <QTableView>

RowPointer::RowPointer(QTableView* table, SetPointer setPointer, IsButton isButton)
    : QObject(table),
      m_table(table),
      m_setPointer(std::move(setPointer)),
      m_isButton(std::move(isButton)) {
    table->viewport()->installEventFilter(this);
}

void RowPointer::moveTo(const QPoint& position) {
    m_setPointer(position);
    const int row = m_table->rowAt(position.y());
    const int width = m_table->viewport()->width();
    // Repaints the old and the new row, for example moving from row 3 to row 4 updates both
    // strips, so the buttons vanish from one row and appear on the other.
    for (int changed : {m_row, row})
        if (changed >= 0)
            m_table->viewport()->update(QRect(0, m_table->rowViewportPosition(changed), width,
                                              m_table->rowHeight(changed)));
    // Leave passes (-1,-1), which clears the remembered row.
    m_row = position.y() < 0 ? -1 : row;
}

bool RowPointer::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
            moveTo(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            moveTo({-1, -1});
            break;
        case QEvent::MouseButtonDblClick: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_table->indexAt(at);
            // Returning true keeps the view from seeing the double click, so doubleClicked is not
            // emitted.
            if (index.isValid() && m_isButton(index, at)) {
                // A second click on a button: it acts again on release, the row stays as it is.
                return true;
            }
            break;
        }
        default:
            break;
    }
    // Every other event continues to the view.
    return false;
}
