#pragma once

#include "platform/ui/images/network_image_view.h"

// A round picture of a person: their avatar image, or the initial of their
// name on a coloured disc while there is none, it loads or it fails (or, as
// set, only once it failed, or never: the disc alone).
class AvatarView : public NetworkImageView {
    Q_OBJECT
public:
    enum class InitialsShown { Always, OnFailure, Never };

    explicit AvatarView(int radius, QWidget *parent = nullptr, ImageCache *cache = nullptr);

    void setName(const QString &name);
    void setDiscColor(const QColor &color);
    void setInitialsColor(const QColor &color);
    void setInitialsShown(InitialsShown when);
    QColor discColor() const;
    QColor initialsColor() const { return _initialsColor; }
    // The text drawn on the disc in the current state; empty when none is.
    QString shownInitials() const;
    // The first character of the trimmed name, upper-cased; "?" without a name.
    static QString initialsOf(const QString &name);

protected:
    void paintFallback(QPainter &painter, State state) override;

private:
    QString _name;
    QColor _disc;
    QColor _initialsColor = Qt::white;
    InitialsShown _initialsShown = InitialsShown::Always;
};
