#pragma once

#include <QString>

class QLabel;
class QWidget;

// The pieces the identity pages share: the page frame (app bar over the
// body, black or white behind both) and the bold section title.
namespace IdentityPageParts {

// Lays `body` out under an app bar titled `title` on `page`.
void frame(QWidget *page, const QString &title, QWidget *body);

// A section title: 16 px, weight 800, primary text colour.
QLabel *sectionTitle(const QString &text, QWidget *parent = nullptr);

} // namespace IdentityPageParts
