#pragma once

#include <QApplication>

// The client's application object: the toolkit's own, except that an
// exception escaping an event handler (a slot, a timer, a paint) is printed
// as "Unhandled error: " with its text and the run goes on. Without it the
// toolkit would end the process without a word.
class KarvoApplication : public QApplication {
    Q_OBJECT
public:
    KarvoApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
