#pragma once

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QWidget>

class PlainLabel;
class QHBoxLayout;
class QScrollArea;

// The pictures of a post being written, in publishing order: 120 by 120
// thumbnails side by side with their position, which a drag reorders; a tap
// previews one. In delete mode a red bar says how to delete and each
// thumbnail carries a close badge; otherwise a hint row under the strip
// switches delete mode on. The strip only reports; the composer decides.
class ComposerImageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailSize = 120;

    explicit ComposerImageStrip(QWidget *parent = nullptr);

    void setImages(const QList<QByteArray> &images, bool deleteMode);
    // The thumbnail of the picture at that index; null outside the strip.
    QWidget *thumbnailAt(int index) const;
    QWidget *deleteBadgeAt(int index) const;
    QWidget *deleteBar() const { return _deleteBar; }
    QWidget *hintRow() const { return _hintRow; }
    QWidget *doneButton() const { return _done; }

    // Where the thumbnail at `from` lands when dropped at x (the strip's
    // scrolled content coordinates), as a slot between entries in the
    // original order: `from` itself or from + 1 mean it stays.
    int dropSlot(int from, int x) const;

Q_SIGNALS:
    void previewRequested(int index);
    void removeRequested(int index);
    void reorderRequested(int oldIndex, int newIndex);
    void deleteModeRequested(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QPixmap thumbnailFor(const QByteArray &bytes);
    void applyColours();

    QList<QByteArray> _images;
    bool _deleteMode = false;
    bool _built = false;
    QList<QPair<QByteArray, QPixmap>> _decoded; // kept for the pictures still shown
    QList<QWidget *> _thumbnails;
    QWidget *_deleteBar;
    PlainLabel *_deleteText;
    QWidget *_done;
    QScrollArea *_scroll;
    QWidget *_row;
    QHBoxLayout *_rowLayout;
    QWidget *_hintRow;
    PlainLabel *_hintText;
    // The drag in progress.
    int _dragIndex = -1;
    QPoint _pressPos;
    bool _dragging = false;
};
