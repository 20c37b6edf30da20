/*
 * Checks how the identity centre reads the server's role and application answers, what it shows
 * for them, and how the detail screen of one application follows its status. The reading tests
 * call the parsers directly through a small access class and need no server. The widget tests put
 * an application answer on the fixture's fake backend first and then open the screen, since
 * opening it starts the load they wait for. The detail screen tests use neither backend nor
 * fixture: they build the screen from a JSON record and read its labels and button.
 */
#include "screens/profile/identity/identity_center_screen.h"
#include "screens/profile/identity/identity_detail_screen.h"

#include "platform/ui/forms/primary_button.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/identity/identity_status_card.h"
#include "widgets/states/error_state_widget.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;

// Reaches the readers of the roles and applications answers.
class IdentityCenterScreenTestAccess {
public:
    static QList<BusinessIdentityRole> parseRoles(const QJsonValue &data)
    {
        return IdentityCenterScreen::_parseRoles(data);
    }
    static QList<IdentityApplication> parseApplications(const QJsonValue &data,
                                                        const QList<BusinessIdentityRole> &roles)
    {
        return IdentityCenterScreen::_parseApplications(data, roles);
    }
    static QHash<QString, IdentityApplication> applicationsByRole(const QList<IdentityApplication> &applications)
    {
        return IdentityCenterScreen::_applicationsByRole(applications);
    }
};

namespace {

// Builds a record without a role_label, so a label found on the parsed application has to come
// from the offered roles or from the fallback.
QJsonObject application(qint64 id, const char *roleName, const char *status)
{
    return {{"id", id}, {"role_name", roleName}, {"status", status}};
}

class IdentityCenterScreenTest : public testing_support::ApiBackendFixture {
protected:
    // The base set-up comes first because the account routes are installed on the backend it
    // prepares. Routes a test adds later for the same path take the place of these.
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        host.resize(400, 800);
    }

    // Opens the screen as a child of the fixture's host, which owns and deletes it, and waits for
    // the first load to end. Routes must be set before the call. A timeout is recorded as a
    // failure but the screen is still returned, so the caller's own checks also run.
    IdentityCenterScreen *openSettled()
    {
        auto *screen = new IdentityCenterScreen(&host);
        screen->resize(400, 800);
        host.show();
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        return screen;
    }

    QWidget host;
};

TEST_F(IdentityCenterScreenTest, ReadsRolesOnlyUnderTheirKeyAndApplicationsInEveryShape)
{
    // Only the first entry has both a name and a label. The empty name, the missing label and the
    // bare number are each dropped, so four entries give one role.
    const QJsonArray roles{QJsonObject{{"name", "creator"}, {"label", "画师"}},
                           QJsonObject{{"name", ""}, {"label", "无名"}}, QJsonObject{{"name", "x"}}, 7};
    EXPECT_EQ(IdentityCenterScreenTestAccess::parseRoles(QJsonObject{{"roles", roles}}).size(), 1);
    // The same array without its "roles" key gives nothing, unlike the applications below, which
    // are also accepted as a bare array.
    EXPECT_TRUE(IdentityCenterScreenTestAccess::parseRoles(roles).isEmpty());

    const QList<BusinessIdentityRole> offered =
        IdentityCenterScreenTestAccess::parseRoles(QJsonObject{{"roles", roles}});
    // The string "junk" is skipped and the other three keep their order. The second record brings
    // its own label for a role that is also offered, which shows that its own label wins over the
    // offered one.
    const QJsonArray list{application(1, "creator", "pending"), "junk",
                          QJsonObject{{"id", 2}, {"role_name", "creator"}, {"role_label", "自带标签"}},
                          application(3, "unknown", "verified")};
    // The three shapes are a bare array, an array under "applications", and a null "applications"
    // that makes the reader fall back to "items". Each must give the same three records.
    for (const QJsonValue &data : {QJsonValue(list), QJsonValue(QJsonObject{{"applications", list}}),
                                   QJsonValue(QJsonObject{{"applications", QJsonValue()}, {"items", list}})}) {
        const QList<IdentityApplication> read = IdentityCenterScreenTestAccess::parseApplications(data, offered);
        ASSERT_EQ(read.size(), 3);
        EXPECT_EQ(read.at(0).roleLabel, QStringLiteral("画师"));
        EXPECT_EQ(read.at(1).roleLabel, QStringLiteral("自带标签"));
        EXPECT_EQ(read.at(2).roleLabel, QStringLiteral("认证身份")); // not offered: its own fallback
    }
    const QHash<QString, IdentityApplication> byRole = IdentityCenterScreenTestAccess::applicationsByRole(
        IdentityCenterScreenTestAccess::parseApplications(list, offered));
    EXPECT_EQ(byRole.value(QStringLiteral("creator")).id, 2); // the later one of a role
}

TEST_F(IdentityCenterScreenTest, ShowsEveryApplicationAndCountsVerifiedAndPendingOnes)
{
    // Status is compared without outer blanks or case, and "approved" counts as verified: records
    // 1, 2 and 3 make three verified, 4 and 5 make two pending. The rejected one enters neither
    // count but still gets a card, hence six cards.
    backend.route("GET", "/roles/applications",
                  FakeReply::json(QJsonObject{
                      {"applications", QJsonArray{application(1, "a", "verified"), application(2, "b", "approved"),
                                                  application(3, "c", " Verified "), application(4, "d", "pending"),
                                                  application(5, "e", "pending"), application(6, "f", "rejected")}}}));
    IdentityCenterScreen *screen = openSettled();
    ASSERT_EQ(screen->bodyKind(), QStringLiteral("content"));
    EXPECT_EQ(screen->content()->findChildren<IdentityStatusCard *>().size(), 6);
    QLabel *counts = screen->content()->findChild<QLabel *>(QStringLiteral("identityCounts"));
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->text(), QStringLiteral("已认证 3 个 · 审核中 2 个"));
}

TEST_F(IdentityCenterScreenTest, ARefusedAnswerShowsTheErrorWithARetryInsteadOfEmptyLists)
{
    backend.route("GET", "/roles/applications", FakeReply::json(FakeRecords::errorBody("BOOM", "服务器错误"), 500));
    IdentityCenterScreen *screen = openSettled();
    EXPECT_EQ(screen->bodyKind(), QStringLiteral("error"));
    EXPECT_EQ(screen->error(), QStringLiteral("身份信息加载失败"));

    // The second answer replaces the failing one before the retry, and uses the "items" shape so
    // that the whole screen is taken through that fallback too.
    backend.route("GET", "/roles/applications",
                  FakeReply::json(QJsonObject{{"items", QJsonArray{application(1, "creator", "pending")}}}));
    clock.advance(std::chrono::seconds(31));
    QPushButton *retry = screen->findChild<ErrorStateWidget *>()->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Checked straight after the click, before any events are processed, so the retry has to
    // switch the body to loading within the click itself.
    EXPECT_EQ(screen->bodyKind(), QStringLiteral("loading"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->bodyKind(), QStringLiteral("content"));
    EXPECT_EQ(screen->applications().size(), 1);
}

// Each row gives a raw status and what the screen must make of it. " Needs_More_Info " is matched
// despite its blanks and capitals, while the unknown "archived" falls back to the pending label
// with the general text. Only rejected and needs_more_info offer a button.
TEST(IdentityDetailScreenTest, StatusDecidesTheTextAndWhetherToApplyAgain)
{
    struct Case {
        const char *status;
        const char *label;
        const char *text;
        std::optional<QString> action;
    };
    const QList<Case> cases{
        {"approved", "已认证", "该身份已通过平台审核，可展示在主页和帖子中。", std::nullopt},
        {"pending", "审核中", "你的申请正在审核，预计 1-3 个工作日完成。", std::nullopt},
        {"rejected", "未通过", "你可以根据审核原因补充材料后重新申请。", QStringLiteral("重新申请")},
        {"  Needs_More_Info ", "需补充材料", "查看该身份当前状态和提交材料。", QStringLiteral("补充材料")},
        {"suspended", "已暂停", "查看该身份当前状态和提交材料。", std::nullopt},
        {"archived", "审核中", "查看该身份当前状态和提交材料。", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        IdentityDetailScreen screen(
            IdentityApplication::fromJson(QJsonObject{{"role_label", "普通用户"}, {"status", c.status}}));
        EXPECT_EQ(screen.statusLabel()->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(screen.statusTextLabel()->text(), QString::fromUtf8(c.text));
        // A null button is turned into nullopt, so one comparison covers both whether the button
        // exists and what it says.
        EXPECT_EQ(screen.actionButton() ? std::optional<QString>(screen.actionButton()->text()) : std::nullopt,
                  c.action);
    }
}

TEST(IdentityDetailScreenTest, ShowsFeedbackOfOnlyBlanksButNotAMissingOne)
{
    // Copies the label texts out while the screen is alive, because the screen and its labels are
    // gone when the lambda returns.
    const auto texts = [](const QJsonObject &json) {
        QStringList shown;
        IdentityDetailScreen screen(IdentityApplication::fromJson(json));
        for (QLabel *label : screen.findChildren<QLabel *>())
            shown.append(label->text());
        return shown;
    };
    // A comment of three blanks is still a comment and keeps its feedback heading; only a record
    // without the key loses it.
    const QStringList blank = texts({{"status", "rejected"}, {"review_comment", "   "}});
    EXPECT_TRUE(blank.contains(QStringLiteral("审核反馈")));
    // The proof images are shown as one text with a line for each name. The two placeholders
    // checked last stand for parts this record leaves out.
    const QStringList none = texts({{"status", "rejected"}, {"proof_images", QJsonArray{"a.jpg", "b.jpg"}}});
    EXPECT_FALSE(none.contains(QStringLiteral("审核反馈")));
    EXPECT_TRUE(none.contains(QStringLiteral("a.jpg\nb.jpg")));
    EXPECT_TRUE(none.contains(QStringLiteral("未填写")));
    EXPECT_TRUE(none.contains(QStringLiteral("未提交")));
}

} // namespace
