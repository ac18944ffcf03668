/*
 * Paints popover rows from the model's roles plus a RowState of callbacks that report the current
 * track, play state, hovered row, equaliser frame, covers and failed tracks. lookFor turns those
 * flags into colours and picks the right-hand widget. paint draws the background, state bar,
 * number, cover, text, and then the button or the equaliser. editorEvent records which row's
 * button is pressed; paint reads that to draw the button down.
 */
#include "RVPopListCellView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "UI/ImageLoader.h"
#include "UI/PlayList/PopoverListModel.h"

namespace {

constexpr int kCoverSide = 36;
const QColor kRed(217, 47, 59);
const QColor kFailedColor(232, 150, 84);

}  // namespace

// The button and the equaliser share the right edge, and hover wins. The current, playing row
// shows the moving equaliser; once hovered, it shows list_pause in its place.
RVPopListCellView::Look RVPopListCellView::lookFor(bool current, bool playing, bool hovered) {
    Look look;
    look.buttonShown = hovered;
    look.buttonImage = current && playing ? QStringLiteral("list_pause") : QStringLiteral("list_play");
    look.equaliserShown = current && !hovered;
    look.equaliserAnimates = current && playing;
    look.stateBarShown = current;
    look.number = current ? kRed : QColor(204, 204, 204);
    look.title = current ? kRed : QColor(Qt::white);
    look.album = current ? QColor(149, 56, 56) : QColor(153, 153, 153);
    return look;
}

QRect RVPopListCellView::playButtonRect(const QRect& row) {
    // A 26-pixel square whose left side is 40 pixels in from the row's right edge, centred
    // vertically; in a 52-pixel row it starts 13 pixels below the top.
    return {row.right() - 40, row.top() + (row.height() - 26) / 2, 26, 26};
}

QRect RVPopListCellView::equaliserRect(const QRect& row) {
    return {row.right() - 38, row.top() + (row.height() - 22) / 2, 22, 22};
}

RVPopListCellView::RVPopListCellView(RowState state, QObject* parent)
    : QStyledItemDelegate(parent), m_state(std::move(state)) {}

QSize RVPopListCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// The key is the address plus the ratio's text, so one cover is scaled and kept once per ratio.
// Until the cover arrives, the SVG placeholder is returned and not kept, so a later paint asks
// again.
QPixmap RVPopListCellView::coverFor(const QString& address, qreal ratio) const {
    const QString key = address + QString::number(ratio);
    if (const auto found = m_scaledCovers.constFind(key); found != m_scaledCovers.constEnd())
        return *found;
    const QPixmap source = m_state.cover(address);
    if (source.isNull()) return ImageLoader::picture(QStringLiteral("default_album"),
                                                     {kCoverSide, kCoverSide}, ratio);
    QPixmap scaled = source.scaled(QSize(kCoverSide, kCoverSide) * ratio, Qt::KeepAspectRatioByExpanding,
                                   Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_scaledCovers.insert(key, scaled);
    return scaled;
}

void RVPopListCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect row = option.rect;
    const bool hovered = m_state.hoveredRow() == index.row();
    // An id of 0 means there is no current track, so a row whose id is 0 is never marked current.
    const bool current = m_state.currentMusicId() != 0 &&
                         index.data(PopoverListModel::MusicIdRole).toLongLong() ==
                             m_state.currentMusicId();
    const Look look = lookFor(current, m_state.isPlaying(), hovered);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor background(32, 32, 32);
    // Selection outranks hover for the background colour.
    if (option.state & QStyle::State_Selected)
        background = QColor(18, 18, 18);
    else if (hovered)
        background = QColor(40, 40, 42);
    painter->fillRect(row, background);
    if (look.stateBarShown) painter->fillRect(QRect(row.left(), row.top(), 3, row.height()), kRed);

    QFont font = option.font;
    painter->setFont(font);
    painter->setPen(look.number);
    painter->drawText(QRect(row.left() + 8, row.top(), 32, row.height()), Qt::AlignCenter,
                      QString::number(index.row() + 1));

    const QRect coverBox(row.left() + 46, row.top() + (row.height() - kCoverSide) / 2, kCoverSide,
                         kCoverSide);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(coverBox), 3, 3);
    painter->setClipPath(clip);
    painter->drawPixmap(coverBox,
                        coverFor(index.data(PopoverListModel::PictureRole).toString(),
                                 painter->device()->devicePixelRatioF()));
    painter->setClipping(false);

    const int textLeft = coverBox.right() + 12;
    // Leaves 48 pixels on the right for the button or equaliser. For example, with the row
    // spanning 0 to 409, the cover spans 46 to 81, the text starts at 93 and gets 268 pixels.
    const int textWidth = row.right() - 48 - textLeft;
    const QFontMetrics titleMetrics(font);
    painter->setPen(look.title);
    painter->drawText(QRect(textLeft, row.top() + 8, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    QFont small = font;
    small.setPointSizeF(font.pointSizeF() * 0.88);
    painter->setFont(small);
    // Without a failed callback no row is marked. A marked row's album line turns orange and gets
    // a prefix.
    const bool failed =
        m_state.failed && m_state.failed(index.data(PopoverListModel::MusicIdRole).toLongLong());
    const QString album = index.data(PopoverListModel::AlbumRole).toString();
    painter->setPen(failed ? kFailedColor : look.album);
    painter->drawText(QRect(textLeft, row.top() + 27, textWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(
                          failed ? tr("无法播放 · %1").arg(album) : album,
                          Qt::ElideRight, textWidth));

    const qreal ratio = painter->device()->devicePixelRatioF();
    if (look.buttonShown) {
        const QRect button = playButtonRect(row);
        // The row recorded as pressed by editorEvent draws the button's _down picture.
        const QString state = m_pressedRow == index.row() ? QStringLiteral("_down") : QStringLiteral("_up");
        painter->drawPixmap(button, ImageLoader::picture(look.buttonImage + state, button.size(), ratio));
    } else if (look.equaliserShown) {
        const QRect box = equaliserRect(row);
        // Only an animating equaliser follows the shared frame; a paused current row stays on
        // wave_0.
        const QString frame = look.equaliserAnimates ? m_state.waveFrame() : QStringLiteral("wave_0");
        painter->drawPixmap(box, ImageLoader::picture(frame, box.size(), ratio));
    }
    painter->restore();
}

bool RVPopListCellView::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left-button event inside this row's button counts.
    const bool onButton = mouse->button() == Qt::LeftButton &&
                          playButtonRect(option.rect).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // A press on the button is taken by the delegate. Any other press clears the pressed row
        // and is left to the view.
        m_pressedRow = onButton ? index.row() : -1;
        return onButton;
    }
    // A click needs both the press and the release on the same row's button. A release elsewhere
    // clears the press and runs nothing.
    const bool clicked = onButton && m_pressedRow == index.row();
    m_pressedRow = -1;
    if (clicked) m_state.playRow(index.row());
    return clicked;
}
