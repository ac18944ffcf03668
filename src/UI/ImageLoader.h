#pragma once
// Loads pictures (covers, avatars) from addresses into labels, with a
// placeholder until they arrive (and for good when they fail); keeps what
// it loaded in memory. Main thread.

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include <functional>

class QLabel;

class ImageLoader : public QObject {
    Q_OBJECT

public:
    explicit ImageLoader(QObject* parent = nullptr);
    // Shows `placeholder` (an SVG name) at once, then the picture at `address`.
    void load(QLabel* label, const QString& address, const QString& placeholder,
              bool round = false);
    // For views that paint rows: the picture at `address` once it has
    // arrived, else a null pixmap; a missing one is asked for once and
    // `arrived` then runs (on the main thread) when it lands.
    QPixmap cached(const QString& address, const std::function<void()>& arrived);
    static QPixmap picture(const QString& name, QSize size, qreal ratio);

private:
    void show(QLabel* label, const QPixmap& pixmap, bool round);

    QNetworkAccessManager m_network;
    QHash<QString, QPixmap> m_cache;
    QHash<QLabel*, QString> m_wanted;  // the last address asked for each label
    QSet<QString> m_asked;             // addresses being fetched for painted rows
};
