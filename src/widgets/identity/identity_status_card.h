#pragma once

#include "models/identity_application.h"

#include <QColor>
#include <QFrame>

#include <functional>

class QLabel;
class SvgIconView;

// One identity application as a flat card: the status icon in the status
// colour, "<role> <status>", a line on what the status means, and a chevron;
// a press anywhere runs onTap.
class IdentityStatusCard : public QFrame {
    Q_OBJECT
public:
    IdentityStatusCard(IdentityApplication application, std::function<void()> onTap, QWidget *parent = nullptr);

    QLabel *title() const { return _title; }
    QLabel *subtitle() const { return _subtitle; }
    SvgIconView *icon() const { return _icon; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyColours();

    IdentityApplication _application;
    std::function<void()> _onTap;
    SvgIconView *_icon;
    QLabel *_title;
    QLabel *_subtitle;
    SvgIconView *_chevron;
    // Invalid stands for the palette's secondary text colour.
    static QColor _statusColor(const IdentityApplication &application);
    static QString _statusIcon(const IdentityApplication &application);
    friend class IdentityStatusCardTestAccess;
};
