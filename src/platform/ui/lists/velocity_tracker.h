#pragma once

#include <QList>
#include <QtGlobal>

// Follows a pointer along one axis and tells how fast it was moving when it
// let go: the speed over the last 100 ms of movement, in pixels per second
// (negative towards smaller coordinates). A pointer that rested for longer
// than that before letting go was not moving.
class VelocityTracker {
public:
    static constexpr qint64 windowMs = 100;

    void start(double position, qint64 ms);
    void add(double position, qint64 ms);
    // The speed when the pointer lets go at `ms`.
    double speedAt(qint64 ms) const;

private:
    struct Sample {
        double position;
        qint64 ms;
    };
    QList<Sample> _samples;
};
