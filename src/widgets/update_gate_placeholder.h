#pragma once

#include <QWidget>

// Stands where the app-update gate goes until it is built: shows its one
// child and never stops the user.
class UpdateGatePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit UpdateGatePlaceholder(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};
