#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling body of a settings-like page: one column of section cards with
// 16 px on the sides, at most 720 px wide and centred on a wide window, on the
// page background.
class SettingsPageBody : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPageBody(QWidget *parent = nullptr);

    QVBoxLayout *column() const { return _column; }

    static constexpr int maxContentWidth = 720;

private:
    QVBoxLayout *_column;
};
