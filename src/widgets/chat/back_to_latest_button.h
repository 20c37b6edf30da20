#pragma once

#include <QPushButton>

class LazyListView;

// "回到最新": a pill floating at the foot of a chat's message list (a
// reversed list, newest at the bottom) while the view is away from the newest
// messages: scrolled up by more than a screenful, or showing a part of the
// history that ends before the newest (after a jump to a quoted message). A
// click is the owner's to answer by taking the user there. A child of the
// list; it follows the list's scrolling and size by itself.
class BackToLatestButton : public QPushButton {
    Q_OBJECT
public:
    explicit BackToLatestButton(LazyListView *list);

    // The list's rows end before the newest message.
    void setListEndsEarly(bool endsEarly);
    // Looks at the list's position again (after its rows changed).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void applyColours();

    LazyListView *_list;
    bool _endsEarly = false;
};
