#pragma once

#include <QString>
#include <QWidget>

// The page of a route that cannot be served: a bar titled "Error" and the
// reason in the middle.
class ErrorRoutePage : public QWidget {
    Q_OBJECT
public:
    explicit ErrorRoutePage(const QString &message, QWidget *parent = nullptr);

    QString message() const { return _message; }

private:
    QString _message;
};
