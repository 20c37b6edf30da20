#pragma once

#include <QWidget>

class NetworkImageView;
class ProgressRing;
class QLabel;

// What a full-screen picture shows while it downloads: a white ring (the
// loaded share once the size is known, spinning before) and below it
// "加载中..." or the kilobytes loaded of the total.
class ImageDownloadProgress : public QWidget {
    Q_OBJECT
public:
    explicit ImageDownloadProgress(NetworkImageView *image, QWidget *parent = nullptr);

    // "976 / 1953 KB" for 1,000,000 of 2,000,000 bytes; "加载中..." without a total.
    static QString progressText(qint64 received, qint64 total);

    ProgressRing *ring() const { return _ring; }
    QString text() const;

private:
    void showProgress(qint64 received, qint64 total);

    ProgressRing *_ring;
    QLabel *_text;
};
