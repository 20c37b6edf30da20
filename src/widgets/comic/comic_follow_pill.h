#pragma once

#include <QAbstractButton>

// The follow button of a convention event: "关注" filled in the main text
// colour while not followed, "正在关注" outlined while followed.
class ComicFollowPill : public QAbstractButton {
    Q_OBJECT
public:
    explicit ComicFollowPill(QWidget *parent = nullptr);

    void setFollowed(bool followed);
    bool isFollowed() const { return _followed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _followed = false;
};
