#pragma once

#include "models/identity_application.h"

#include <QStringList>
#include <QWidget>

class PrimaryButton;
class QLabel;
class QVBoxLayout;

// One identity application, read only: its status with what it means, the
// statement, links and proof images as submitted, and the reviewers'
// feedback. A rejected application, or one that needs more material, offers
// to apply for the role again. Loads nothing; everything comes from the
// application it is given.
class IdentityDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit IdentityDetailScreen(IdentityApplication application, QWidget *parent = nullptr);

    const IdentityApplication &application() const { return _application; }
    // The status text of the hero for an application.
    static QString statusText(const IdentityApplication &application);
    // "补充材料" or "重新申请", or nothing when the status offers no new application.
    static std::optional<QString> actionText(const IdentityApplication &application);

    QLabel *statusLabel() const { return _statusLabel; }
    QLabel *statusTextLabel() const { return _statusText; }
    // Null when the status offers no action.
    PrimaryButton *actionButton() const { return _action; }

private:
    QWidget *_buildStatusHero();
    void _info(QVBoxLayout *column, const QString &label, const std::optional<QString> &value);
    void _listInfo(QVBoxLayout *column, const QString &label, const QStringList &values);
    void reapply();

    IdentityApplication _application;
    QLabel *_statusLabel = nullptr;
    QLabel *_statusText = nullptr;
    PrimaryButton *_action = nullptr;
};
