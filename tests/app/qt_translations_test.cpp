/*
 * Checks that Qt's built-in texts appear in Chinese for four system locales. Each round installs
 * the translator for one locale, then builds fresh widgets and reads their texts back from a live
 * field menu, button box and file dialog. The translator has to come first, since these widgets
 * fetch their texts as they are built. The lists are compared as joined strings, so order matters
 * too.
 */
#include "app/qt_translations.h"

#include "support/window_input.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace {

// What a user reads of Qt's own texts: the menu a right click on a text field
// opens, the file dialog's labels and buttons and the standard buttons.
struct QtTexts {
    QStringList fieldMenu;
    QStringList fileDialog;
    QStringList standardButtons;
};

QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    // Qt puts the shortcut after a tab in these action texts, so "复制(&C)\tCtrl+C" is kept as
    // "复制(&C)".
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

QtTexts shownTexts()
{
    QtTexts texts;
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(buttons);
    window.resize(300, 120);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));

    testing_support::clickThroughWindow(field, {}, Qt::RightButton);
    // Without a popup the list stays empty, and the comparison in the test fails.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        texts.fieldMenu = menuTexts(menu);
        menu->close();
    }
    // The box creates its buttons by rising flag value, not in the order written above, so Close
    // is listed before Cancel.
    for (const QAbstractButton *button : buttons->buttons())
        texts.standardButtons << button->text();

    QFileDialog dialog(&window, QStringLiteral("选择图片"));
    // A native dialog would have no Qt labels or buttons to find below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    for (const char *name : {"lookInLabel", "fileNameLabel"})
        texts.fileDialog << dialog.findChild<QLabel *>(QLatin1String(name))->text();
    for (const QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons())
        texts.fileDialog << button->text();
    return texts;
}

std::string readable(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(QtTranslations, QtsOwnTextsReadInTheSystemsChineseOrInSimplifiedChinese)
{
    const QtTexts simplified{{"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选"},
                             {"查找范围：", "文件名称(&N)：", "打开(&O)", "取消"},
                             {"确定", "关闭", "取消"}};
    const QtTexts traditional{{"復原(&U)", "重做(&R)", "剪下(&T)", "複製(&C)", "貼上(&P)", "刪除", "全部選擇"},
                              {"尋找於：", "檔名(&N)：", "開啟(&O)", "取消"},
                              {"確定", "關閉", "取消"}};
    // English and German systems expect the simplified texts as the fallback.
    const std::vector<std::pair<const char *, QtTexts>> cases = {
        {"en_US", simplified},
        {"de_DE", simplified},
        {"zh_CN", simplified},
        {"zh_TW", traditional},
    };
    for (const auto &[system, expected] : cases) {
        SCOPED_TRACE(system);
        // Destroying a QTranslator removes it from the application, so each locale starts without
        // the previous one's texts.
        const std::unique_ptr<QTranslator> translator(installQtTranslations(QLocale(QString::fromLatin1(system))));
        ASSERT_NE(translator, nullptr);
        const QtTexts shown = shownTexts();
        EXPECT_EQ(readable(shown.fieldMenu), readable(expected.fieldMenu));
        EXPECT_EQ(readable(shown.fileDialog), readable(expected.fileDialog));
        EXPECT_EQ(readable(shown.standardButtons), readable(expected.standardButtons));
    }
}

} // namespace
