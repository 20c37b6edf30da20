#pragma once

#include "models/app_update_info.h"

#include <QDialog>

class QPushButton;

// Offers a newer client: the latest version and the release notes, "稍后"
// (optional updates only) and "更新" / "立即更新". The update button only
// signals; the dialog stays open. A forced update's dialog cannot be closed
// (Escape, the window's close button) and offers "退出" instead, which asks
// to quit the application; an optional one's closes either way without
// putting the update off.
class AppUpdateDialog : public QDialog {
    Q_OBJECT
public:
    AppUpdateDialog(const AppUpdateInfo &info, QWidget *parent);

    bool isForced() const { return _forced; }
    QPushButton *laterButton() const { return _later; }
    // Forced updates only; null otherwise.
    QPushButton *quitButton() const { return _quit; }
    QPushButton *updateButton() const { return _update; }
    QString bodyText() const;

Q_SIGNALS:
    void laterChosen();
    void updateChosen();
    void quitChosen();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool _forced;
    QPushButton *_later = nullptr;
    QPushButton *_quit = nullptr;
    QPushButton *_update;
    QWidget *_body;
};
