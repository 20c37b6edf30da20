/*
 * Pins the wording and structure of the terms, privacy and open source pages. Each page is built
 * directly, with no backend or window, and is read in two ways: section titles from its marked
 * labels, and everything else from its plain text. The expected titles of the two legal texts are
 * written out here, so a change to a section heading has to be made in both places.
 */
#include "config/app_config.h"
#include "screens/profile/legal/open_source_screen.h"
#include "screens/profile/legal/privacy_policy_screen.h"
#include "screens/profile/legal/terms_of_service_screen.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The section titles of a page, in the order shown.
QStringList sectionTitles(const LegalDocumentPage &page)
{
    QStringList titles;
    // Labels with this object name are not all titles. One without the property yields an invalid
    // variant, which reads as false and is passed over.
    for (QLabel *label : page.findChildren<QLabel *>(QStringLiteral("legalBlock")))
        if (label->property("sectionTitle").toBool())
            titles << label->text();
    return titles;
}

TEST(LegalScreens, EachTextHasItsDatedHeaderItsSectionsInOrderAndTheSupportAddress)
{
    TermsOfServiceScreen terms;
    EXPECT_EQ(terms.pageTitle(), QStringLiteral("用户协议"));
    EXPECT_EQ(sectionTitles(terms), (QStringList{"一、接受条款", "二、账号管理", "三、用户行为规范", "四、知识产权",
                                                 "五、免责声明", "六、责任限制", "七、服务变更和终止", "八、协议修改",
                                                 "九、适用法律和争议解决", "十、联系我们"}));

    PrivacyPolicyScreen privacy;
    EXPECT_EQ(privacy.pageTitle(), QStringLiteral("隐私政策"));
    EXPECT_EQ(sectionTitles(privacy),
              (QStringList{"一、信息收集", "二、信息使用", "三、信息存储", "四、用户权利（GDPR 与中国个人信息保护法）",
                           "五、Cookie 政策", "六、第三方服务", "七、儿童隐私（COPPA 合规声明）", "八、数据安全",
                           "九、隐私政策更新", "十、联系我们", "附录：法律依据"}));

    // The casts give both pointers the same type, which the braced list needs for its element type
    // to be deduced.
    for (const LegalDocumentPage *page :
         {static_cast<LegalDocumentPage *>(&terms), static_cast<LegalDocumentPage *>(&privacy)}) {
        const QString text = page->plainText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("最后更新日期：2026-05-26\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("• 电子邮箱：") + AppConfig::supportEmail()));
        EXPECT_FALSE(text.contains(QStringLiteral("帮助与反馈"))) << "the client has no such page";
    }
    // These leads sit inside a section and are not among its titles, so they are looked for in the
    // plain text.
    const QString privacyText = privacy.plainText();
    for (const char *lead : {"1.5 Cookie 和类似技术 ", "4.3 删除权（被遗忘权） ", "6.4 匿名数据 "})
        EXPECT_TRUE(privacyText.contains(QString::fromUtf8(lead))) << lead;
}

TEST(LegalScreens, TheOpenSourceListNamesEachComponentWithItsLicence)
{
    OpenSourceScreen screen;
    EXPECT_EQ(screen.pageTitle(), QStringLiteral("开源许可"));
    QStringList names;
    // The expected names come from the component list itself. The test therefore proves that the
    // page shows one section for each entry in the same order, not which components belong in the
    // list.
    for (const OpenSourceScreen::Component &component : OpenSourceScreen::components())
        names << component.name;
    EXPECT_EQ(sectionTitles(screen), names);
    const QString text = screen.plainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("开源组件列表\n")));
    for (const OpenSourceScreen::Component &component : OpenSourceScreen::components())
        EXPECT_TRUE(text.contains(component.name + QStringLiteral("\n许可证：") + component.licence))
            << component.name.toStdString();
}

} // namespace
