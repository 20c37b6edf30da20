#pragma once

#include "models/user.h"

#include <QWidget>

#include <optional>

class KarvoHeaderAvatar;
class QAction;
class QLineEdit;
class QVariantAnimation;

// The search field at the top of a tab: a pill-shaped filled field with a
// search icon, preceded by the signed-in user's avatar while the field is
// idle (no text besides spaces, and no focus the user moved there: the focus
// a page gives its field as it shows leaves the avatar). The avatar's slot slides shut in
// 220 ms when the user starts searching and open again when the field is left
// empty. The owner reads and changes the text through field() and decides
// what typing, submitting (Enter, submitted()) and the avatar tap do; the
// bar only keeps its look in step. The owner may put a button before the
// avatar (leading, 8 pixels apart) and a view after the field (trailing),
// and show or hide them as its state changes.
class KarvoHeaderSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarGap = 12;
    static constexpr int slideMs = 220;

    explicit KarvoHeaderSearchBar(const QString &hintText, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    KarvoHeaderAvatar *avatar() const { return _avatar; }
    void setUser(const std::optional<User> &user);
    // Without a tap action the avatar shows but ignores taps.
    void setAvatarTappable(bool tappable);
    // An action drawn at the right end inside the field (a clear button). It
    // runs on the press: the press focuses the field, and the owner may then
    // show buttons that move it before the release.
    void setSuffix(QAction *action);
    void setLeading(QWidget *leading);
    void setTrailing(QWidget *trailing);
    // Shows or hides the leading button with its spacing.
    void setLeadingShown(bool shown);

    bool showsAvatar() const { return _showAvatar; }

Q_SIGNALS:
    void avatarTapped();
    void submitted(const QString &text);
    // The reason tells a real move of the focus from a popup opening over the
    // field or the window losing the focus to another one.
    void focusChanged(bool hasFocus, Qt::FocusReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncAvatar();
    void applyColours();

    KarvoHeaderAvatar *_avatar;
    QWidget *_leadingSlot;
    QWidget *_avatarSlot;
    QLineEdit *_field;
    QAction *_searchIcon = nullptr;
    QVariantAnimation *_slide;
    bool _showAvatar = true;
    bool _userFocus = false; // the user clicked or tabbed into the field, or typed there
};
