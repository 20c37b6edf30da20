/*
 * Covers the path from a stored picture reference to the widget that shows it, and the messages
 * for a failing picture picker. References are resolved against the origin taken from
 * KARVO_API_BASE_URL, optionally stamped against caching, and then handed to an avatar or post
 * image view. Tests set that variable for a limited scope and inspect the widget's address, decode
 * size, state and colours. The picker tests map exceptions to Chinese texts and check when a snack
 * bar may appear.
 */
#include "utils/image_utils.h"
#include "utils/picker_error_utils.h"

#include "config/theme_palette.h"
#include "platform/system/platform_error.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "support/fake_backend/fake_backend.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using testing_support::ScopedEnv;
using testing_support::waitForState;

namespace {

User userNamed(const QString &username, std::optional<QString> avatar = std::nullopt,
               std::optional<qint64> stamp = std::nullopt)
{
    User user;
    user.id = 7;
    user.username = username;
    user.avatarUrl = avatar;
    user.avatarCacheTs = stamp;
    return user;
}

// Blank references and data:, javascript: and file: schemes give an empty result, matched after
// trimming and in any letter case. Web addresses pass through trimmed, with their own case kept.
// The rest is joined to the origin with a single slash, whether or not the reference starts with
// one, and blanks inside a path are not encoded.
TEST(ImageUtilsTest, ResolvesReferencesByTheGeneralRule)
{
    struct Case {
        QByteArray base;
        std::optional<QString> reference;
        QString expected;
    };
    const QString origin = QStringLiteral("https://cdn.karvo.test");
    const Case cases[] = {
        {"https://cdn.karvo.test/api", std::nullopt, ""},
        {"https://cdn.karvo.test/api", "", ""},
        {"https://cdn.karvo.test/api", "   ", ""},
        {"https://cdn.karvo.test/api", "  data:image/png;base64,AAAA", ""},
        {"https://cdn.karvo.test/api", "JavaScript:alert(1)", ""},
        {"https://cdn.karvo.test/api", "file:///etc/passwd", ""},
        {"https://cdn.karvo.test/api", "  HTTPS://Img.Example.COM/A.png  ", "HTTPS://Img.Example.COM/A.png"},
        {"https://cdn.karvo.test/api", "http://x.test/p.jpg?w=1", "http://x.test/p.jpg?w=1"},
        {"https://cdn.karvo.test/api", "/uploads/a b.png", origin + "/uploads/a b.png"},
        {"https://cdn.karvo.test/api", "uploads/a.png", origin + "/uploads/a.png"},
        {"https://cdn.karvo.test/api/", "uploads/a.png", origin + "/uploads/a.png"},
        {"https://cdn.karvo.test/api/", "/uploads/a.png", origin + "/uploads/a.png"},
        // Anything else that is no web address is a storage path, never a URL of its own.
        {"https://cdn.karvo.test/api", "ftp://x.test/a.png", origin + "/ftp://x.test/a.png"},
    };
    for (const Case &c : cases) {
        ScopedEnv base("KARVO_API_BASE_URL", c.base);
        EXPECT_EQ(ImageUtils::resolveUrl(c.reference), c.expected)
            << c.base.constData() << " " << c.reference.value_or("<null>").toStdString();
    }
}

// Only a whole last segment counts: /v1/api becomes /v1, while /apiary and /api/v1 stay. A query
// and a closing slash are dropped.
TEST(ImageUtilsTest, TheServerOriginLosesOnlyATrailingApiSegment)
{
    const struct {
        const char *base;
        const char *origin;
    } cases[] = {
        {"https://api.karvo.app/api", "https://api.karvo.app"},
        {"https://api.karvo.app/api/", "https://api.karvo.app"},
        {"http://127.0.0.1:8787/api", "http://127.0.0.1:8787"},
        {"https://karvo.app/v1/api", "https://karvo.app/v1"},
        {"https://karvo.app/api/v1", "https://karvo.app/api/v1"},
        {"https://karvo.app/apiary", "https://karvo.app/apiary"},
        {"https://karvo.app/api?lang=zh", "https://karvo.app"},
        {"https://karvo.app/", "https://karvo.app"},
        {"https://karvo.app", "https://karvo.app"},
    };
    for (const auto &c : cases) {
        // The base changes from one pass to the next, so the origin has to follow the variable and
        // must not be remembered from the first call.
        ScopedEnv base("KARVO_API_BASE_URL", c.base);
        EXPECT_EQ(ImageUtils::serverOrigin(), QString::fromUtf8(c.origin)) << c.base;
    }
    ScopedEnv base("KARVO_API_BASE_URL", "https://api.karvo.app/api");
    EXPECT_EQ(ImageUtils::resolveUrl(QStringLiteral("/storage/a.png")), "https://api.karvo.app/storage/a.png");
}

// The separator depends on the address: ? when it has no query yet, & when it has. Without a stamp
// the address stays as it is.
TEST(ImageUtilsTest, CacheBustingAddsTheStampAsAQueryParameter)
{
    EXPECT_EQ(ImageUtils::_cacheBustUrl("https://a.test/x.png", 42), "https://a.test/x.png?t=42");
    EXPECT_EQ(ImageUtils::_cacheBustUrl("https://a.test/x.png?s=1", 42), "https://a.test/x.png?s=1&t=42");
    EXPECT_EQ(ImageUtils::_cacheBustUrl("https://a.test/x.png", std::nullopt), "https://a.test/x.png");
}

// Four times the radius is held between 64 and 512: radius 10 gives 40, raised to 64; 20 gives 80;
// 200 gives 800, lowered to 512.
TEST(ImageUtilsTest, AvatarsDecodeAtFourTimesTheirRadiusWithinBounds)
{
    EXPECT_EQ(ImageUtils::avatarDecodeSide(10), 64);
    EXPECT_EQ(ImageUtils::avatarDecodeSide(20), 80);
    EXPECT_EQ(ImageUtils::avatarDecodeSide(200), 512);

    // Declared before the view so that it is destroyed after it.
    testing_support::TestImageCache images;
    ScopedEnv base("KARVO_API_BASE_URL", "https://cdn.karvo.test/api");
    std::unique_ptr<QWidget> view(ImageUtils::buildAvatar(userNamed("kai", "avatars/1.png", 1700000000000), 20));
    auto *avatar = qobject_cast<AvatarView *>(view.get());
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->decodeSize(), QSize(80, 80));
    // The widget is as wide as the diameter, 2 * 20, and so is decoded at twice its shown size.
    EXPECT_EQ(avatar->size(), QSize(40, 40));
    EXPECT_EQ(avatar->url().toString(), "https://cdn.karvo.test/avatars/1.png?t=1700000000000");
}

// Without a picture the view stays Empty, and shows white initials on the accent colour. A missing
// user and an empty name both give a question mark; otherwise it is the first character, in upper
// case where the script has one.
TEST(ImageUtilsTest, AvatarWithoutPictureShowsInitialsOnBlue)
{
    struct Case {
        std::optional<User> user;
        QString initials;
    };
    const Case cases[] = {
        {std::nullopt, "?"}, {userNamed(""), "?"}, {userNamed("mochi"), "M"}, {userNamed("小雨"), "小"}};
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> view(ImageUtils::buildAvatar(c.user, 24));
        auto *avatar = qobject_cast<AvatarView *>(view.get());
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->shownInitials(), c.initials);
        EXPECT_EQ(avatar->discColor(), AppColors::accent());
        EXPECT_EQ(avatar->initialsColor(), QColor(Qt::white));
        EXPECT_EQ(avatar->state(), NetworkImageView::State::Empty);
    }
}

TEST(ImageUtilsTest, AvatarIsGreyWhileItLoadsAndShowsBlueInitialsWhenItCannot)
{
    testing_support::TestImageCache images;
    FakeBackend backend;
    ASSERT_NE(backend.start(), 0);
    // The reply is held back so that the first avatar stays in its loading state for as long as
    // the test looks at it.
    backend.route("GET", "/storage/*", FakeReply::empty(200).held());
    ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());

    std::unique_ptr<QWidget> waiting(ImageUtils::buildAvatar(userNamed("luna", "/storage/avatars/1.png"), 20));
    auto *loading = qobject_cast<AvatarView *>(waiting.get());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->state(), NetworkImageView::State::Loading);
    EXPECT_EQ(loading->shownInitials(), "");
    EXPECT_NE(loading->discColor(), AppColors::accent());

    // Inline data resolves to nothing; the image layer refuses it.
    std::unique_ptr<QWidget> view(ImageUtils::buildAvatar(userNamed("luna", " data:image/png;base64,AAAA"), 20));
    auto *avatar = qobject_cast<AvatarView *>(view.get());
    ASSERT_NE(avatar, nullptr);
    // The refusal may arrive after construction, so the state is awaited before the initials are
    // read.
    ASSERT_TRUE(waitForState(*avatar, NetworkImageView::State::Failed));
    EXPECT_EQ(avatar->shownInitials(), "L");
    // The colours are swapped compared with an avatar that has no picture: accent-coloured
    // initials on the grey disc used while loading.
    EXPECT_EQ(avatar->initialsColor(), AppColors::accent());
    EXPECT_EQ(avatar->discColor(), loading->discColor());
    // Released only after the comparison above; an earlier answer could take the first avatar out
    // of its loading state and change its disc.
    backend.releaseHeld();
}

TEST(ImageUtilsTest, PostImageOfNothingTakesNoSpace)
{
    for (const std::optional<QString> &reference : {std::optional<QString>(), std::optional<QString>("")}) {
        std::unique_ptr<QWidget> view(ImageUtils::buildPostImage(reference));
        // A plain widget's size hint is (-1, -1) when it has no layout, so it is raised to the
        // minimum size before comparing with zero.
        EXPECT_EQ(view->sizeHint().expandedTo(view->minimumSize()), QSize(0, 0));
        // The zero maximum keeps a layout from stretching the placeholder.
        EXPECT_EQ(view->maximumSize(), QSize(0, 0));
    }
    testing_support::TestImageCache images;
    ScopedEnv base("KARVO_API_BASE_URL", "https://cdn.karvo.test/api");
    std::unique_ptr<QWidget> view(ImageUtils::buildPostImage(QStringLiteral("covers/9.jpg"), 120));
    auto *image = qobject_cast<NetworkImageView *>(view.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->url().toString(), "https://cdn.karvo.test/covers/9.jpg");
    // The height limit of 120 bounds the widget only; the decode size does not depend on it.
    EXPECT_EQ(image->decodeSize(), QSize(1080, 0));
    EXPECT_EQ(image->maximumHeight(), 120);
}

// Both the code and the message of an error are searched, in any letter case. Text that mentions a
// permission and unavailability gets the permission message, so that test has to come first. A
// thrown value that is no exception object, such as 42, falls through to the general text.
TEST(PickerErrorTest, PermissionBeatsUnavailabilityBeatsTheGeneralText)
{
    struct Case {
        std::exception_ptr error;
        QString expected;
    };
    const QString access = QStringLiteral("无法访问相册，请在系统设置中允许 Karvo 访问相册权限");
    const Case cases[] = {
        {std::make_exception_ptr(PlatformError("photo_access_denied")), access},
        {std::make_exception_ptr(PlatformError("error", "User DENIED the request")), access},
        {std::make_exception_ptr(std::runtime_error("Camera NOT AVAILABLE on this device")),
         QStringLiteral("相册暂时不可用，请稍后重试")},
        {std::make_exception_ptr(std::runtime_error("permission missing, picker unavailable")), access},
        {std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("无法打开相册，请稍后重试")},
        {std::make_exception_ptr(42), QStringLiteral("无法打开相册，请稍后重试")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickerErrorMessage(c.error, QStringLiteral("相册")), c.expected) << c.expected.toStdString();
    // The label passed in replaces the album in the sentence, and a bare error code is enough to
    // match.
    EXPECT_EQ(pickerErrorMessage(std::make_exception_ptr(PlatformError("unavailable")), QStringLiteral("视频")),
              QStringLiteral("视频暂时不可用，请稍后重试"));
}

TEST(PickerErrorTest, SnackBarOnlyForAScreenStillShown)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto *screen = new QWidget(&window);
    screen->show();
    const std::exception_ptr error = std::make_exception_ptr(std::runtime_error("boom"));
    showPickerErrorSnackBar(screen, error, QStringLiteral("相册"));
    // The bar is looked up on the window although it was requested for a child screen.
    ASSERT_NE(SnackBarHost::of(&window).current(), nullptr);
    EXPECT_EQ(SnackBarHost::of(&window).current()->text(), QStringLiteral("无法打开相册，请稍后重试"));
    // Cleared so that the null check at the end can only pass if neither later call put up a new
    // bar.
    SnackBarHost::of(&window).dismiss();

    // QPointer turns null when the widget is deleted, which lets the function see that the screen
    // is gone.
    QPointer<QWidget> closed(screen);
    delete screen;
    showPickerErrorSnackBar(closed, error, QStringLiteral("相册"));
    // A child added to a window already on display stays hidden until show() is called on it.
    auto *hidden = new QWidget(&window);
    showPickerErrorSnackBar(hidden, error, QStringLiteral("相册")); // built but never shown
    EXPECT_EQ(SnackBarHost::of(&window).current(), nullptr);
}

} // namespace
