/*
 * Tests the add-friend button against a fake backend: what it shows for each relation the server
 * reports, that quick presses send a single request, and that a refusal leaves it ready for
 * another try. Each test has place() set the status reply and build the button, then presses it
 * and reads the outcome from the button, the snack bar and the requests the backend recorded.
 */
#include "widgets/add_friend_button.h"

#include "platform/providers/provider_container.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/account_scope.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QHBoxLayout>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

class AddFriendButtonTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installSocialRoutes(backend);
        window.resize(400, 200);
        container.attachTo(&window);
    }

    // The route is set before the button exists, so that its first question already meets this
    // status. Returning means only that the request was seen; a caller that depends on the reply
    // has to wait for it.
    AddFriendButton *place(const QJsonObject &status)
    {
        backend.route("GET", "/friends/status/21", FakeReply::json(status));
        auto *row = new QHBoxLayout(&window);
        auto *button = new AddFriendButton(21, 28);
        row->addWidget(button);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return !backend.requestsTo("GET", "/friends/status/21").isEmpty(); }));
        QCoreApplication::processEvents();
        return button;
    }

    // Empty when no snack bar is showing.
    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(&window).current();
        return bar ? bar->text() : QString();
    }

    QWidget window;
    // The signed-in user is 1, so user 21 on the button is somebody else.
    ProviderContainer container{{signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1))}};
};

TEST_F(AddFriendButtonTest, TheRelationDecidesWhatTheButtonShows)
{
    struct Case {
        QJsonObject status;
        bool hidden;
        QString text;
    };
    // The pending row names user 21, not the signed-in user, as sender and still expects the sent
    // text. The last row is a reply with no status at all, which is shown like a relation that
    // allows asking.
    const QList<Case> cases{
        {{{"status", "accepted"}}, true, QStringLiteral("添加好友")},
        {{{"status", "pending"}, {"friendship", QJsonObject{{"id", 4}, {"sender_id", 21}}}},
         false,
         QStringLiteral("已发送")},
        {{{"status", "rejected"}}, false, QStringLiteral("添加好友")},
        {{}, false, QStringLiteral("添加好友")},
    };
    for (const Case &c : cases) {
        clock.advance(std::chrono::seconds(31));
        AddFriendButton *button = place(c.status);
        ASSERT_TRUE(waitUntil([&] { return button->isHidden() == c.hidden && button->text() == c.text; }));
        // A hidden button must also report an empty size, and a visible one a real size.
        EXPECT_EQ(button->sizeHint().isEmpty(), c.hidden);
        if (!c.hidden && button->requestSent()) {
            button->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(backend.requestsTo("POST", "/friends/request").isEmpty()); // nothing to send again
        }
        // A widget can hold only one layout, so this one goes before place() sets the next.
        // Deleting a layout leaves its widgets alive, hence the separate delete.
        delete window.layout();
        delete button;
    }
}

TEST_F(AddFriendButtonTest, TwoQuickPressesSendOneRequestAndASentRequestStaysSent)
{
    AddFriendButton *button = place({{"status", "none"}});
    button->click();
    // No events are processed between the two clicks, so the button has to block the second one
    // before any reply arrives.
    button->click();
    EXPECT_TRUE(button->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !button->isLoading(); }));
    EXPECT_EQ(backend.requestsTo("POST", "/friends/request").size(), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/friends/request").first().json().value("receiver_id").toInteger(), 21);
    EXPECT_EQ(button->text(), QStringLiteral("已发送"));
    EXPECT_EQ(snackText(), QStringLiteral("好友请求已发送"));
    button->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requestsTo("POST", "/friends/request").size(), 1);
}

TEST_F(AddFriendButtonTest, ARefusedRequestSaysWhyAndCanBeTriedAgain)
{
    backend.route("POST", "/friends/request",
                  FakeReply::json(FakeRecords::errorBody("ALREADY_SENT", "已经发送过好友请求"), 400));
    AddFriendButton *button = place({{"status", "none"}});
    button->click();
    ASSERT_TRUE(waitUntil([&] { return !button->isLoading(); }));
    EXPECT_EQ(snackText(), QStringLiteral("已经发送过好友请求"));
    EXPECT_EQ(button->text(), QStringLiteral("添加好友"));
    EXPECT_TRUE(button->isEnabled());
    // The route still refuses, so only the number of requests counts here: the first try and this
    // one make 2.
    button->click();
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/friends/request").size() == 2; }));
}

} // namespace
