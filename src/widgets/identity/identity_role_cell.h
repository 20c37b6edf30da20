#pragma once

#include <QFrame>

#include <functional>

class QLabel;

// One cell of the identity role grid: a rounded box 1.2 times as wide as
// high with a title, a subtitle and an action word; a press runs onTap.
class IdentityRoleCell : public QFrame {
    Q_OBJECT
public:
    IdentityRoleCell(const QString &title, const QString &subtitle, const QString &action, std::function<void()> onTap,
                     QWidget *parent = nullptr);

    QLabel *subtitle() const { return _subtitle; }
    QLabel *action() const { return _action; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qRound(width / 1.2); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyColours();

    QLabel *_title;
    QLabel *_subtitle;
    QLabel *_action;
    std::function<void()> _onTap;
};
