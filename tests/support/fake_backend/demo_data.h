#pragma once

#include <QString>

#include <optional>

class FakeBackend;
class RealtimeRoutes;

// A small world to try the client in by hand: one demo account that can sign
// in, a few other users with their avatars, a timeline of posts with their
// pictures and some conversations.
namespace DemoData {

inline const QString email = QStringLiteral("demo@karvo.test");
inline const QString password = QStringLiteral("karvo-demo-2026");
// A second account (阿明) to try what one account leaves to the next; its
// conversations and timeline are the demo account's, as the demo world is one user's.
inline const QString secondEmail = QStringLiteral("akira@karvo.test");

// The user a token of the demo backend names; absent for any other text.
std::optional<qint64> userOfToken(const QString &token);

// Answers sign-in (the two demo accounts' credentials and those of accounts
// registered in the run; five wrong passwords for one address make it ask for
// a mailed code of six digits), registration, the signed-in
// profile, the recommended and following timelines, the search tab's default
// sections, users, conversations and the pictures in storage.
void install(FakeBackend &backend);
// Every route group's default answers, then the demo world over them: the
// whole backend the client meets in a demo run.
void installWithEveryRoute(FakeBackend &backend);
// What the demo world sends over the real-time channel by itself.
void startLiveNotices(FakeBackend &backend, RealtimeRoutes &realtime);

} // namespace DemoData
