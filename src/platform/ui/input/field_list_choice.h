#pragma once

#include <QObject>

#include <functional>

class QLineEdit;

// Lets the keys typed in a search field choose from the list under it while
// the field keeps the focus: ↓ and ↑ move the marked row, stopping at either
// end, and Enter or Return takes the marked row (nothing while no row shows).
// Every other key stays the field's. The list's owner says how many rows show,
// draws and takes a row when asked, and calls markFirst() whenever its rows
// change. A child of the field; UI thread only.
class FieldListChoice : public QObject {
public:
    struct Rows {
        std::function<int()> count;
        std::function<void(int row)> mark; // -1: no row is marked
        std::function<void(int row)> take;
    };

    FieldListChoice(QLineEdit *field, Rows rows);

    // The rows changed: the first is marked, or none when none shows.
    void markFirst();
    int marked() const { return _marked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void markRow(int row);

    Rows _rows;
    int _marked = -1;
};
