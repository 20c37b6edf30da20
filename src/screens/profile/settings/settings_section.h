#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// The look of every settings-like page: a grey section title with an optional
// subtitle over a card with rounded corners and a thin border, whose rows are
// separated by lines inset 16 px on both sides. Colours follow the theme.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    // Adds a row at the end of the card, after a divider when it is not the first.
    void addRow(QWidget *row);

private:
    void applyColours();

    QWidget *_card;
    QVBoxLayout *_rows;
    int _rowCount = 0;
};
