#pragma once

#include "platform/ui/images/network_image_view.h"

// A round picture of a person: their avatar image, or the initial of their
// name on a coloured disc while there is none, it loads or it fails.
class AvatarView : public NetworkImageView {
    Q_OBJECT
public:
    explicit AvatarView(int radius, QWidget *parent = nullptr, ImageCache *cache = nullptr);

    void setName(const QString &name);
    void setDiscColor(const QColor &color);
    // The first character of the trimmed name, upper-cased; "?" without a name.
    static QString initialsOf(const QString &name);

protected:
    void paintFallback(QPainter &painter, State state) override;

private:
    QString _name;
    QColor _disc;
};
