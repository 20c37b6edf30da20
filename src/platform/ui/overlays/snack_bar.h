#pragma once

#include "platform/navigation/snack_bar_request.h"

#include <QWidget>

class QLabel;

// The floating notice itself: plain text on a rounded dark panel.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    SnackBar(const SnackBarRequest &request, QWidget *parent);

    QString text() const;
    QColor background() const { return _background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _background;
    QLabel *_label;
};
