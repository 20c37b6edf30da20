#include "screens/chat/chat_input_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int textLength = 200'000;

// A long pasted text: paragraphs of a sentence or a few (argument 0), or all of it in one
// paragraph without a break (argument 1).
QString pastedText(bool oneParagraph)
{
    const QString sentence = QStringLiteral("周六漫展二号门集合，记得带充电宝和相机，Cosplay 区在三楼。");
    QString text;
    text.reserve(textLength + sentence.size());
    for (int i = 0; text.size() < textLength; ++i) {
        text += sentence;
        if (!oneParagraph && i % 3 == 2)
            text += QLatin1Char('\n');
    }
    text.truncate(textLength);
    return text;
}

// The field in a window of a chat's width, holding the text with the caret at its end; each
// iteration types one character into it and lets the window lay out and paint.
void typeInto(benchmark::State &state, QPlainTextEdit *field)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addStretch(1);
    column->addWidget(field);
    window.resize(400, 700);
    field->setPlainText(pastedText(state.range(0) == 1));
    field->moveCursor(QTextCursor::End);
    window.show();
    field->setFocus();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("字"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("字"));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(field->document()->characterCount());
}

// The raw figure in the same run: a plain text edit holding the same text.
void BM_PlainTextEditTyping(benchmark::State &state)
{
    typeInto(state, new QPlainTextEdit);
}
BENCHMARK(BM_PlainTextEditTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The chat room's composer field, which grows with its lines up to its box.
void BM_ChatComposerTyping(benchmark::State &state)
{
    typeInto(state, new ChatInputField);
}
BENCHMARK(BM_ChatComposerTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
