#pragma once

#include <QString>

#include <functional>

class QWidget;

// The sheet from which the composer picks a topic (its bare name, written
// into the post as "#" + name) or a user (the user name, never the display
// name). It offers suggestions first and searches the server on every change
// of its search field; the insertion into the text is the caller's.
class MentionTopicPicker {
public:
    using OnSelected = std::function<void(const QString &value)>;
    // The search field's text, untrimmed, when the sheet closed without a pick.
    using OnCancel = std::function<void(const QString &typed)>;

    MentionTopicPicker() = delete;

    // Both return at once; the callbacks run when the sheet closes.
    static void showTopics(QWidget *context, OnSelected onSelected, OnCancel onCancel = {});
    static void showMentions(QWidget *context, OnSelected onSelected);

private:
    static void _showPickerSheet(QWidget *context, bool isTopic, OnSelected onSelected, OnCancel onCancel);
};
