/*
 * Checks the theme and home shell providers through real provider containers, along with the
 * palette and the state copies behind them. The theme tests put a temporary preferences store into
 * a container by override, then compare the provider's value with the stored text. The unread
 * counts are fed by scripted services whose answers a test changes between loads. Containers are
 * made anew where a first value matters, since that value is worked out when the provider is first
 * read.
 */
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/preferences_provider.h"
#include "providers/theme/theme_notifier.h"
#include "support/scripted_home_state.h"
#include "temp_preferences.h"

#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"

#include <gtest/gtest.h>

using testing_support::await;

namespace {

class ThemeProviderTest : public ::testing::Test {
protected:
    // Reading the theme needs this override: without it the preferences provider throws.
    ProviderContainer containerWith(std::shared_ptr<PreferencesStore> store)
    {
        return ProviderContainer({preferencesProvider.overrideWithValue(std::move(store))});
    }

    TempPreferences prefs;
    // Initialised from `prefs`, so it must stay declared after it.
    std::shared_ptr<PreferencesStore> store = prefs.open();
};

TEST_F(ThemeProviderTest, FirstValueIsTheStoredMode)
{
    struct Case {
        std::optional<QString> stored;
        ThemeMode expected;
    };
    // Only a missing value and "system" give System. Unknown text falls back to Light, and so does
    // "Dark", because the comparison is case-sensitive.
    const Case cases[] = {
        {std::nullopt, ThemeMode::System},           {QStringLiteral("system"), ThemeMode::System},
        {QStringLiteral("dark"), ThemeMode::Dark},   {QStringLiteral("light"), ThemeMode::Light},
        {QStringLiteral("sepia"), ThemeMode::Light}, {QStringLiteral("Dark"), ThemeMode::Light},
    };
    for (const Case &c : cases) {
        if (c.stored)
            await(store->setString(QStringLiteral("theme_mode"), *c.stored));
        else
            await(store->remove(QStringLiteral("theme_mode")));
        // A new container per case, as one that has already read the theme would keep the mode of
        // an earlier case.
        ProviderContainer container = containerWith(store);
        EXPECT_EQ(container.read(themeProvider), c.expected)
            << c.stored.value_or(QStringLiteral("<missing>")).toStdString();
    }
}

TEST_F(ThemeProviderTest, ValueOfAnotherTypeReadsAsLight)
{
    // A number under the key is not the same as no value: it gives Light, where a missing key
    // gives System.
    await(store->setInt(QStringLiteral("theme_mode"), 2));
    ProviderContainer container = containerWith(store);
    EXPECT_EQ(container.read(themeProvider), ThemeMode::Light);
}

TEST_F(ThemeProviderTest, ChoosingAModeChangesTheStateBeforeThePreference)
{
    ProviderContainer container = containerWith(store);
    // A marker that no step expects. The first choice expects std::nullopt, so the marker would
    // remain and fail the check if the listener did not run.
    std::optional<QString> storedWhenStateChanged = QStringLiteral("unset");
    ProviderSubscription subscription = container.listen(themeProvider, [&](const ThemeMode &) {
        storedWhenStateChanged = store->getString(QStringLiteral("theme_mode"));
    });

    // Nothing is stored, so the theme starts as System; in this order each choice differs from the
    // mode before it and the listener has a change to report.
    const struct {
        ThemeMode mode;
        QString text;
    } choices[] = {{ThemeMode::Dark, QStringLiteral("dark")},
                   {ThemeMode::Light, QStringLiteral("light")},
                   {ThemeMode::System, QStringLiteral("system")}};
    std::optional<QString> previous;
    for (const auto &choice : choices) {
        await(container.readNotifier(themeProvider).setThemeMode(choice.mode));
        // The listener reads the store at the moment of the change and so finds the text of the
        // choice before: nothing, then "dark", then "light".
        EXPECT_EQ(storedWhenStateChanged, previous) << "the listener saw the state before the write";
        EXPECT_EQ(container.read(themeProvider), choice.mode);
        EXPECT_EQ(store->getString(QStringLiteral("theme_mode")), choice.text);
        previous = choice.text;
    }
}

TEST(PreferencesProvider, WithoutTheOverrideReadingFails)
{
    ProviderContainer container;
    EXPECT_THROW(container.read(preferencesProvider), PreferencesProviderMissing);
    // The theme reads the preferences provider, so the same exception comes through it.
    EXPECT_THROW(container.read(themeProvider), PreferencesProviderMissing);
}

TEST(AppColorsSync, SystemFollowsTheGivenPlatformBrightness)
{
    // The mode is kept in static state that each call replaces. The brightness counts only for
    // System; Dark and Light hold against the opposite brightness. The colours are in ARGB order,
    // opaque black and opaque white.
    AppColors::syncThemeMode(ThemeMode::System, Brightness::Dark);
    EXPECT_TRUE(AppColors::isDark());
    EXPECT_EQ(AppColors::background().rgba(), 0xFF000000u);
    AppColors::syncThemeMode(ThemeMode::System, Brightness::Light);
    EXPECT_FALSE(AppColors::isDark());
    AppColors::syncThemeMode(ThemeMode::Dark, Brightness::Light);
    EXPECT_TRUE(AppColors::isDark());
    AppColors::syncThemeMode(ThemeMode::Light, Brightness::Dark);
    EXPECT_EQ(AppColors::background().rgba(), 0xFFFFFFFFu);
}

Conversation withUnread(qint64 id, qint64 unread)
{
    Conversation conversation;
    conversation.id = id;
    conversation.unreadCount = unread;
    return conversation;
}

TEST(HomeShellProviders, StartValues)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(currentTabIndexProvider), 0);
    EXPECT_TRUE(container.read(barVisibleProvider));
    // Without overrides or a load, both unread counts can be read and are 0.
    EXPECT_EQ(container.read(unreadMessagesCountProvider), 0) << "no conversations loaded";
    EXPECT_EQ(container.read(unreadNotificationsCountProvider), 0);
}

TEST(HomeShellProviders, UnreadCountsFollowTheirSources)
{
    using testing_support::conversationWithUnread;
    // The scripted services share these pointers, so a list assigned through `list` is what the
    // next loadConversations() receives.
    auto list = std::make_shared<QJsonArray>();
    auto notifications = std::make_shared<int>(5);
    ProviderContainer container(
        {conversationsServicesProvider.overrideWithValue(testing_support::scriptedConversations(list)),
         notificationsServicesProvider.overrideWithValue(testing_support::scriptedUnreadCount(notifications))});
    QList<int> seenMessages;
    ProviderSubscription subscription =
        container.listen(unreadMessagesCountProvider, [&](const int &count) { seenMessages << count; });

    *list = {conversationWithUnread(1, 3), conversationWithUnread(2, 0), conversationWithUnread(3, 4)};
    await(container.readNotifier(conversationsProvider).loadConversations());
    // 3 + 0 + 4. Each load replaces the conversations, so the next one gives 1 and not 8, and an
    // empty list brings the count back to 0.
    EXPECT_EQ(container.read(unreadMessagesCountProvider), 7);
    *list = {conversationWithUnread(3, 1)};
    await(container.readNotifier(conversationsProvider).loadConversations());
    EXPECT_EQ(container.read(unreadMessagesCountProvider), 1);
    *list = {};
    await(container.readNotifier(conversationsProvider).loadConversations());
    EXPECT_EQ(container.read(unreadMessagesCountProvider), 0);

    // This count is taken as one number from the service, not added up from loaded notifications.
    await(container.readNotifier(notificationsProvider).refreshUnreadCount());
    EXPECT_EQ(container.read(unreadNotificationsCountProvider), 5);

    container.readNotifier(currentTabIndexProvider).setState(2);
    container.readNotifier(barVisibleProvider).setState(false);
    EXPECT_EQ(container.read(currentTabIndexProvider), 2);
    EXPECT_FALSE(container.read(barVisibleProvider));
}

TEST(HomeShellProviders, HugeUnreadCountsDoNotWrap)
{
    // The sum, 4294967294, fits a qint64 but not the int that is returned. It must stop at
    // 2147483647, where a plain narrowing would give -2.
    const qint64 big = std::numeric_limits<int>::max();
    EXPECT_EQ(totalUnreadCount({withUnread(1, big), withUnread(2, big)}), std::numeric_limits<int>::max());
}

TEST(ShellStates, CopyWithKeepsAbsentFieldsAndClearErrorWins)
{
    // std::nullopt leaves a field as it is, while false is a value and is set.
    ConversationsState conversations = ConversationsState{}.copyWith(std::nullopt, false, QStringLiteral("boom"));
    EXPECT_FALSE(conversations.isLoading);
    EXPECT_EQ(conversations.error, QStringLiteral("boom"));
    conversations =
        conversations.copyWith(QList<Conversation>{withUnread(1, 1)}, std::nullopt, QStringLiteral("x"), true);
    // The call passes both a new error and the clear flag, and the flag wins; isLoading was left
    // out and keeps its false.
    EXPECT_FALSE(conversations.error.has_value());
    EXPECT_FALSE(conversations.isLoading);
    EXPECT_EQ(conversations.conversations.size(), 1);

    // Only the named fields change: hasMore and isInitialLoading still have the true that
    // initial() gave them.
    NotificationsState notifications =
        NotificationsState::initial().copyWith({.page = 3, .error = QStringLiteral("e")});
    EXPECT_EQ(notifications.page, 3);
    EXPECT_TRUE(notifications.hasMore);
    EXPECT_TRUE(notifications.isInitialLoading);
    EXPECT_EQ(notifications.error, QStringLiteral("e"));
    notifications = notifications.copyWith({.error = QStringLiteral("kept?"), .clearError = true});
    EXPECT_FALSE(notifications.error.has_value());
}

} // namespace
