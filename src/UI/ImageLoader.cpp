/*
 * Fetches pictures over the network and keeps each decoded one in a memory cache keyed by address,
 * which both ways of asking share. load serves labels: it paints an SVG placeholder at once, then
 * the cached or fetched picture, clipped to a circle or to rounded corners. cached serves views
 * that paint rows: it returns whatever is already there, fetches a missing address once and then
 * calls back. picture renders a named SVG at a pixel ratio and supplies the placeholders.
 */
#include "ImageLoader.h"

#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "UI/Widgets/RVButton.h"

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) {}

// The pixmap has size × ratio device pixels but reports the logical size, so 36×36 at ratio 2
// gives a 72×72 image drawn in a 36×36 box. The transparent fill keeps any area the SVG leaves
// unpainted see-through.
QPixmap ImageLoader::picture(const QString& name, QSize size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(imagePath(name)).render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// Stretches the whole source into the label's box at the label's pixel ratio, clipped to an
// ellipse or to corners of radius 4.
void ImageLoader::show(QLabel* label, const QPixmap& source, bool round) {
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap(label->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const QRectF box(QPointF(0, 0), QSizeF(label->size()));
    if (round) {
        clip.addEllipse(box);
    } else {
        clip.addRoundedRect(box, 4, 4);
    }
    painter.setClipPath(clip);
    painter.drawPixmap(box, source, QRectF(source.rect()));
    label->setPixmap(pixmap);
}

void ImageLoader::load(QLabel* label, const QString& address, const QString& placeholder,
                       bool round) {
    show(label, picture(placeholder, label->size(), label->devicePixelRatioF()), round);
    // Recorded before any early return, even for an empty address. A reply for an address the
    // label asked for earlier then finds a mismatch and does not replace the newer picture.
    m_wanted[label] = address;
    if (address.isEmpty()) return;
    if (m_cache.contains(address)) {
        show(label, m_cache.value(address), round);
        return;
    }
    QNetworkReply* reply = m_network.get(QNetworkRequest(QUrl(address)));
    QPointer<QLabel> target(label);
    connect(reply, &QNetworkReply::finished, this, [this, reply, target, address, round] {
        reply->deleteLater();
        QPixmap pixmap;
        // A failed request or undecodable data leaves the placeholder for good. A good picture is
        // cached even if the label has since gone or asked for another address.
        if (reply->error() != QNetworkReply::NoError || !pixmap.loadFromData(reply->readAll()))
            return;
        m_cache.insert(address, pixmap);
        if (target && m_wanted.value(target) == address) show(target, pixmap, round);
    });
}

QPixmap ImageLoader::cached(const QString& address, const std::function<void()>& arrived) {
    if (address.isEmpty() || m_cache.contains(address)) return m_cache.value(address);
    // An address already being fetched is not fetched again, so a second caller's arrived is never
    // run. Every caller gets a null pixmap until the picture lands, and arrived runs only on
    // success.
    if (m_asked.contains(address)) return {};
    m_asked.insert(address);
    QNetworkReply* reply = m_network.get(QNetworkRequest(QUrl(address)));
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, arrived] {
        reply->deleteLater();
        m_asked.remove(address);  // a failed one is asked for again the next time
        QPixmap pixmap;
        if (reply->error() != QNetworkReply::NoError || !pixmap.loadFromData(reply->readAll()))
            return;
        m_cache.insert(address, pixmap);
        if (arrived) arrived();
    });
    return {};
}
