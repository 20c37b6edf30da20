/*
 * Puts six kinds of clipboard content in turn on the clipboard, pastes each with Ctrl+V into both
 * text fields and checks that only plain characters arrive. Keys go through the window, so it must
 * be exposed and the field focused before any are sent. The text is compared first and the formats
 * after it, since a rich field could show the right characters in bold or as a link.
 */
#include "platform/ui/forms/plain_paste.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

void settle()
{
    // Handling one event can post others, so a single pass might leave some of them waiting.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Keys go to the top-level window, which hands them to the focused field.
void keyOnWindow(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A widget has no window handle until its native window exists, so the window must be shown
    // before this runs.
    QTest::keyPress(window.windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
    QTest::keyRelease(window.windowHandle(), key, modifiers);
    settle();
}

// Each character travels as the event's text with no key code, so Chinese text needs no key
// mapping. A character made of two UTF-16 units would arrive as two events.
void typeOnWindow(QWidget &window, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window.windowHandle(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    settle();
}

// Stops at the first fragment that is a picture, heavier than normal weight or a link, the formats
// the clips below carry. An empty document passes, having no fragments.
bool holdsOnlyPlainText(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat() || it.fragment().charFormat().fontWeight() > QFont::Normal
                || it.fragment().charFormat().isAnchor())
                return false;
    return true;
}

TEST(PlainPasteTest, CtrlVInEveryKindOfFieldBringsPlainTextOnly)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    struct Clip {
        const char *name;
        // A factory, because the clipboard takes ownership of the data it is given and each clip
        // is pasted once per field.
        std::function<QMimeData *()> make;
        QString pasted;
    };
    const QList<Clip> clips{
        {"html with its text",
         [] {
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<b>加粗</b><a href='https://x.example'>链接</a><img src='file:///etc/x.png'>"));
        data->setText(QStringLiteral("加粗链接"));
        return data;
         },
         QStringLiteral("加粗链接")},
        {"html alone, as a browser copies a page",
         [] {
        auto *data = new QMimeData;
        // With no text beside it, the html itself must yield the text: the paragraph break becomes
        // a newline, the hard space a space, and the picture leaves nothing.
        data->setHtml(QStringLiteral("<p>第一段<b>加粗</b></p><p>第二段&nbsp;<img src='file:///etc/x.png'>"
                                     "<a href='https://x.example'>尾</a></p>"));
        return data;
         },
         QStringLiteral("第一段加粗\n第二段 尾")},
        {"html alone holding only a picture",
         [] {
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<table><tr><td><img src='data:image/png;base64,AAAA'></td></tr></table>"));
        return data;
         },
         QString()},
        {"a picture",
         [picture] {
        auto *data = new QMimeData;
        data->setImageData(picture);
        return data;
         },
         QString()},
        {"a list of addresses",
         [] {
        auto *data = new QMimeData;
        data->setUrls({QUrl(QStringLiteral("https://karvo.example/p/1")), QUrl::fromLocalFile("/tmp/画.png")});
        return data;
         },
         QStringLiteral("https://karvo.example/p/1\nfile:///tmp/画.png")},
        {"files copied in a file manager, with their addresses as text",
         [] {
        auto *data = new QMimeData;
        // Unlike the list above, which holds a web address, these are all local files: nothing is
        // pasted, although the clipboard offers text too.
        data->setUrls({QUrl::fromLocalFile("/tmp/画.png"), QUrl::fromLocalFile("/tmp/b.jpg")});
        data->setText(QStringLiteral("file:///tmp/画.png\nfile:///tmp/b.jpg"));
        return data;
         },
         QString()},
        };

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *plainField = new PlainTextField;
    auto *richField = new PlainRichTextEdit;
    column->addWidget(plainField);
    column->addWidget(richField);
    window.resize(400, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (QWidget *field : {static_cast<QWidget *>(plainField), static_cast<QWidget *>(richField)}) {
        for (const Clip &clip : clips) {
            SCOPED_TRACE(std::string(clip.name) + " into " + field->metaObject()->className());
            QApplication::clipboard()->setMimeData(clip.make());
            field->setFocus();
            settle();
            // The two editor classes share no base with these calls. Whatever is not a
            // QPlainTextEdit is cast unchecked to QTextEdit, so a field added to the loop must be
            // one of the two.
            const auto plainText = [field] {
                if (auto *edit = qobject_cast<QPlainTextEdit *>(field))
                    return edit->toPlainText();
                return static_cast<QTextEdit *>(field)->toPlainText();
            };
            const auto document = [field] {
                if (auto *edit = qobject_cast<QPlainTextEdit *>(field))
                    return edit->document();
                return static_cast<QTextEdit *>(field)->document();
            };
            document()->clear();
            // Where nothing should be pasted, the field must still read "ab": this shows that keys
            // do arrive and that the paste wiped nothing.
            typeOnWindow(window, QStringLiteral("ab"));
            keyOnWindow(window, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(plainText(), QStringLiteral("ab") + clip.pasted);
            EXPECT_TRUE(holdsOnlyPlainText(document()));
        }
    }
}

} // namespace
