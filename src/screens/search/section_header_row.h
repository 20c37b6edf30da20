#pragma once

#include <QWidget>

#include <functional>

class PlainLabel;
class TextButton;

// The head of a section in the search tab's panels: the title in bold at the
// left and, when an action is given, its label in the accent colour at the
// right. Recycled rows rebind title and action.
class SectionHeaderRow : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeaderRow(QWidget *parent = nullptr);

    void bind(const QString &title, const QString &actionLabel, std::function<void()> onAction);

    PlainLabel *title() const { return _title; }
    TextButton *action() const { return _action; }

private:
    void applyColours();

    PlainLabel *_title;
    TextButton *_action;
    std::function<void()> _onAction;
};
