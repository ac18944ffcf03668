/*
 * Builds the player's bottom bar. From left to right it holds the cover and the title and artist
 * labels, then the previous, play and next buttons in their own panel. Next come the progress
 * slider with its speed, status and time labels, and then the play-mode, volume and playlist
 * controls. Two local helpers make the shrunken coloured labels and the square image buttons. The
 * constructor only creates, sizes, labels and lays out these widgets and connects no signals.
 * paintEvent draws the bar's own background and a dark top line.
 */
#include "ControlBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "UI/Widgets/RVControlView.h"

namespace {

// Text shrinks to 0.85 of the inherited size, and the colour goes into WindowText, the palette
// role a QLabel draws its text with.
QLabel* smallLabel(QWidget* parent, const QColor& color) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Each button is `side` by `side` and carries its tool tip.
RVButton* button(const QString& image, const QString& tip, int side, QWidget* parent) {
    auto* b = new RVButton(image, parent);
    b->setToolTip(tip);
    b->setFixedSize(side, side);
    return b;
}

}  // namespace

ControlBar::ControlBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(76);
    musicAlbum = new ClickableLabel(this);
    musicAlbum->setAccessibleName(tr("打开专辑页面"));
    musicAlbum->setFixedSize(52, 52);
    musicAlbum->setScaledContents(true);
    txtMusicInfo = new ScrollingLabel(this);
    txtMusicArtist = new ScrollingLabel(this);
    // One palette copy serves both labels: near-white goes to the title, then the same copy turned
    // grey goes to the artist.
    QPalette titles = txtMusicInfo->palette();
    titles.setColor(QPalette::WindowText, QColor(236, 236, 240));
    txtMusicInfo->setPalette(titles);
    titles.setColor(QPalette::WindowText, QColor(140, 140, 148));
    txtMusicArtist->setPalette(titles);
    QFont artistFont = txtMusicArtist->font();
    artistFont.setPointSizeF(artistFont.pointSizeF() * 0.9);
    txtMusicArtist->setFont(artistFont);
    // A fixed 190 by 20 box keeps the middle of the bar from shifting as titles change length.
    for (ScrollingLabel* label : {txtMusicInfo, txtMusicArtist}) {
        label->setFixedWidth(190);
        label->setFixedHeight(20);
    }

    btnPrevious = button(QStringLiteral("previous"), tr("上一首"), 30, this);
    // The play button is 42 against 30 for its neighbours, so it stands out in the middle of the
    // three.
    btnPlay = button(QStringLiteral("play"), tr("播放/暂停"), 42, this);
    btnNext = button(QStringLiteral("next"), tr("下一首"), 30, this);

    sldPlayTime = new RVSlider(this);
    sldPlayTime->setSliderRadius(9);
    sldPlayTime->setShowProgress(true);
    sldPlayTime->setBackgroundColor(QColor(44, 44, 44));
    sldPlayTime->setProgressColor(QColor(72, 72, 76));
    sldPlayTime->setCoverColor(QColor(217, 47, 59));
    sldPlayTime->setBtnImageName(QStringLiteral("phs"));
    sldPlayTime->setAccessibleName(tr("播放进度"));
    txtCurrentTime = smallLabel(this, QColor(150, 150, 156));
    // Starting texts before any track plays: zero time of zero and zero speed.
    txtCurrentTime->setText(QStringLiteral("00:00/00:00"));
    txtCurrentSpeed = smallLabel(this, QColor(110, 110, 116));
    txtCurrentSpeed->setText(QStringLiteral("0KB/s"));
    txtWaiting = smallLabel(this, QColor(232, 176, 84));
    txtWaiting->setAccessibleName(tr("播放状态"));

    btnPlayMode = button(QStringLiteral("sx"), tr("顺序播放"), 26, this);
    btnVolume = button(QStringLiteral("volume"), tr("静音"), 24, this);
    btnVolume->setEnabled(true);
    sldVolumn = new RVSlider(this);
    sldVolumn->setFixedWidth(96);
    sldVolumn->setSliderRadius(8);
    sldVolumn->setContinus(true);
    sldVolumn->setBackgroundColor(QColor(44, 44, 44));
    sldVolumn->setCoverColor(QColor(210, 210, 210));
    sldVolumn->setBtnImageName(QStringLiteral("hs"));
    sldVolumn->setAccessibleName(tr("音量"));
    btnPlaylist = button(QStringLiteral("playlist"), tr("显示/隐藏播放列表"), 26, this);

    auto* track = new QVBoxLayout;
    track->setSpacing(2);
    track->addStretch();
    track->addWidget(txtMusicInfo);
    track->addWidget(txtMusicArtist);
    track->addStretch();

    // The three transport buttons get their own container widget, with the layout created on that
    // panel rather than on the bar.
    auto* panel = new RVControlView(this);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(12, 4, 12, 4);
    buttons->setSpacing(14);
    buttons->addWidget(btnPrevious);
    buttons->addWidget(btnPlay);
    buttons->addWidget(btnNext);

    auto* times = new QHBoxLayout;
    times->addWidget(txtCurrentSpeed);
    times->addSpacing(10);
    times->addWidget(txtWaiting);
    times->addStretch();
    times->addWidget(txtCurrentTime);
    auto* position = new QVBoxLayout;
    position->setSpacing(0);
    position->addStretch();
    position->addWidget(sldPlayTime);
    position->addLayout(times);
    position->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 18, 10);
    row->setSpacing(12);
    row->addWidget(musicAlbum);
    row->addLayout(track);
    row->addSpacing(10);
    row->addWidget(panel);
    row->addSpacing(14);
    // Stretch factor 1 on the progress column alone gives it all the width left over by the
    // fixed-size pieces.
    row->addLayout(position, 1);
    row->addSpacing(10);
    row->addWidget(btnPlayMode);
    row->addWidget(btnVolume);
    row->addWidget(sldVolumn);
    row->addWidget(btnPlaylist);
}

// The background and the 1-pixel line along the top edge are painted here on each paint event, not
// taken from the palette.
void ControlBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 33));
    painter.fillRect(QRect(0, 0, width(), 1), QColor(11, 11, 11));
}
