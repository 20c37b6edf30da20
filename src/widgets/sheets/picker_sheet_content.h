#pragma once

#include "providers/composer/mention_topic_search.h"

#include <QWidget>

class FieldListChoice;
class PlainLabel;
class QAction;
class ProgressRing;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The body of the mention and topic sheet: its title, the search field
// (focused on opening), and the suggestions or the search results, or a
// spinner while they load. A tap on a row reports the bare name; so does
// Enter in the field, for the row marked with ↑ and ↓ (the first at first).
class PickerSheetContent : public QWidget {
    Q_OBJECT
public:
    explicit PickerSheetContent(bool isTopic, QWidget *parent = nullptr);

    bool isTopic() const { return _isTopic; }
    QLineEdit *searchField() const { return _searchField; }
    MentionTopicSearch *search() const { return _search; }
    // The rows shown, in order.
    QList<QWidget *> rows() const { return _rows; }
    ProgressRing *spinner() const { return _spinner; }

Q_SIGNALS:
    void selected(const QString &value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void markRow(int marked);
    QWidget *topicRow(const Topic &topic);
    QWidget *userRow(const User &user);
    void applyColours();

    bool _isTopic;
    MentionTopicSearch *_search;
    PlainLabel *_title;
    QLineEdit *_searchField;
    QAction *_searchIcon = nullptr;
    ProgressRing *_spinner;
    QScrollArea *_scroll;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QList<QWidget *> _rows;
    FieldListChoice *_keys = nullptr;
};
