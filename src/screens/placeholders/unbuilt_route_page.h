#pragma once

#include <QString>
#include <QWidget>

// Temporary page for a route whose screen has not landed yet: shows the
// screen's name, so navigation to it can already be followed.
class UnbuiltRoutePage : public QWidget {
    Q_OBJECT
public:
    explicit UnbuiltRoutePage(const QString &screenName, QWidget *parent = nullptr);

    QString screenName() const { return _screenName; }

private:
    QString _screenName;
};
