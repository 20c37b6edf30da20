#include "random_user.h"

#include "app/client_run.h"
#include "app/karvo_app.h"
#include "platform/async/task_helpers.h"
#include "platform/prefs/open_app_preferences.h"
#include "platform/providers/provider_container.h"
#include "platform/system/app_directories.h"
#include "platform/ui/navigation/navigator.h"
#include "providers/theme/theme_notifier.h"
#include "screens/splash/cookie_consent_sheet.h"
#include "services/api/api_client.h"
#include "services/api/auth/stored_session.h"
#include "support/await_task.h"
#include "support/child_role.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/demo_world.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "support/fault_messages.h"
#include "support/window_input.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The run's seed and length: fixed for the regular runs, any other from the
// environment (scripts/random_input.sh picks them at random).
quint32 seed()
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable("KARVO_RANDOM_SEED").toUInt(&ok);
    return ok ? value : 8302;
}

int actions()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("KARVO_RANDOM_ACTIONS", &ok);
    return ok ? value : 3000;
}

// The client's data, its home and the links it hands to the system stay in a
// folder of the run's own; the file dialogs it opens may browse but never
// delete, rename or make a folder.
class SandboxedDesktop : public QObject {
    Q_OBJECT
public:
    SandboxedDesktop()
    {
        qputenv("HOME", QFile::encodeName(_home.path()));
        qputenv("KARVO_DATA_ROOT", QFile::encodeName(_home.filePath(QStringLiteral("data"))));
        for (const char *scheme : {"http", "https", "mailto", "ms-settings"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
        qApp->installEventFilter(this);
    }
    ~SandboxedDesktop() override
    {
        for (const char *scheme : {"http", "https", "mailto", "ms-settings"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

public Q_SLOTS:
    // Called by QDesktopServices instead of the browser.
    void openUrl(const QUrl &) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QFileDialog *>(watched))
                dialog->setOption(QFileDialog::ReadOnly);
        return false;
    }

private:
    QTemporaryDir _home;
};

// A session as a sign-in leaves it in the data folder (the token, the user),
// without the cookie question answered: the next start asks it over the splash.
bool storeSignedInSession()
{
    const RawApiResponse signedIn = testing_support::await(ApiClient::instance().post(
        QStringLiteral("/auth/login"),
        QJsonValue(QJsonObject{{"email", DemoData::email}, {"password", DemoData::password}})));
    if (!signedIn.success)
        return false;
    const QJsonObject session = signedIn.data->toObject();
    const QJsonObject user = session.value("user").toObject();
    const AppDirectories directories = AppDirectories::fromEnvironment();
    directories.ensureExists();
    const std::shared_ptr<PreferencesStore> preferences = testing_support::await(openAppPreferences(directories));
    testing_support::await(loadAppToken(preferences, directories));
    testing_support::await(
        preferences->setString(StoredSession::accessTokenKey, session.value("access_token").toString()));
    testing_support::await(
        preferences->setString(StoredSession::currentUserIdKey, QString::number(user.value("id").toInteger())));
    testing_support::await(preferences->setString(
        StoredSession::currentUserJsonKey, QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))));
    return true;
}

CookieConsentSheet *shownConsent(KarVoApp &root)
{
    CookieConsentSheet *consent = root.findChild<CookieConsentSheet *>();
    return consent && consent->isVisible() ? consent : nullptr;
}

// Through the window, as the user does: accepts the cookie question and arrives home.
bool acceptConsent(KarVoApp &root)
{
    if (!waitUntil([&] { return shownConsent(root) != nullptr; }, 60000))
        return false;
    testing_support::clickThroughWindow(shownConsent(root)->acceptButton());
    return waitUntil([&] { return root.navigator().currentRouteName() == std::optional<QString>("/home"); }, 60000);
}

// Where a run starts: the first start of all (signed out, the login page), the
// start after a sign-in (the cookie question over the splash) and a user at
// home with the demo account's conversations, posts and pictures.
enum class Start { signedOut, consent, signedIn };

std::optional<Start> startNamed(const QString &name)
{
    if (name == QLatin1String("signed-out"))
        return Start::signedOut;
    if (name == QLatin1String("consent"))
        return Start::consent;
    if (name == QLatin1String("signed-in"))
        return Start::signedIn;
    return std::nullopt;
}

// Brings the launched client to the start; false when it does not get there.
bool reach(Start start, KarVoApp &root)
{
    switch (start) {
    case Start::signedOut:
        return waitUntil([&] { return root.navigator().currentRouteName() == std::optional<QString>("/login"); },
                         60000);
    case Start::consent:
        return waitUntil([&] { return shownConsent(root) != nullptr; }, 60000);
    case Start::signedIn:
        return acceptConsent(root);
    }
    return false;
}

// The whole client against the demo backend, from `start`, under a seeded
// user; the exit code says how it went (0: no fault seen, 1: a fault message,
// 2: the start was not reached).
int playRandomUser(Start start, quint32 seed, int actions, std::FILE *log)
{
    SandboxedDesktop desktop;
    FakeBackend backend;
    backend.start();
    DemoWorld world(backend);
    qputenv("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    qputenv("KARVO_WS_URL", backend.wsUrl().toUtf8());
    FaultMessages faults(log);
    if (start != Start::signedOut && !storeSignedInSession())
        return 2;
    {
        // Gone before the faults are counted: its end is part of the run.
        QElapsedTimer sinceStart;
        sinceStart.start();
        ClientRun run(sinceStart);
        const AppDirectories directories = AppDirectories::fromEnvironment();
        if (!directories.ensureExists() || !testing_support::await(run.launch(directories))
            || !reach(start, *run.root())) {
            std::fprintf(log, "the start was not reached\n");
            return 2;
        }
        const auto switchTheme = [container = run.container()](int choice) {
            const ThemeMode modes[] = {ThemeMode::Light, ThemeMode::Dark, ThemeMode::System};
            startDetached(container->readNotifier(themeProvider).setThemeMode(modes[choice]), QStringLiteral("theme"));
        };
        const auto where = [root = run.root()] { return root->navigator().currentRouteName().value_or(QString()); };
        RandomUser(seed, run.root(), switchTheme, where, log).run(actions);
    }
    return faults.faults().isEmpty() ? 0 : 1;
}

// Arguments: the start's name, the seed, the number of actions, the log's path.
int runClientUnderRandomUser(const QStringList &arguments)
{
    const std::optional<Start> start = startNamed(arguments.value(0));
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> log(
        std::fopen(QFile::encodeName(arguments.value(3)).constData(), "w"), &std::fclose);
    if (!start || !log)
        return 2;
    return playRandomUser(*start, arguments.value(1).toUInt(), arguments.value(2).toInt(), log.get());
}

const bool registered = testing_support::registerChildRole(QStringLiteral("random-user"), &runClientUnderRandomUser);

// The last lines of the run's action log: what led to the fault.
QString tailOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return lines.mid(qMax(qsizetype(0), lines.size() - 25)).join(QLatin1Char('\n'));
}

// Where a run starts and its share of the actions.
struct StartCase {
    const char *name;
    int percent;
};

void PrintTo(const StartCase &start, std::ostream *out)
{
    *out << start.name;
}

// The client runs in a process of its own for each start, as a user starts
// it: a crash or a sanitizer's report ends that process, not the tests.
class RandomInputTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(RandomInputTest, NoInputCrashesTheClientOrMakesQtReportAFault)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("actions.log"));
    const QString start = QString::fromLatin1(GetParam().name);
    const int count = actions() * GetParam().percent / 100;
    const auto client = testing_support::startChildRole(QStringLiteral("random-user"),
                                                        {start, QString::number(seed()), QString::number(count), log});
    // Only a limit against a hang: a sanitized run of the regular length ends in a few minutes.
    const bool ended = client->waitForFinished(40 * 60 * 1000);
    const bool crashed = ended && client->exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(ended && !crashed && client->exitCode() == 0)
        << "KARVO_RANDOM_SEED=" << seed() << " KARVO_RANDOM_ACTIONS=" << actions() << ", " << count
        << " actions from the " << qPrintable(start) << " start: "
        << (!ended    ? "hung"
            : crashed ? "crashed"
                      : qPrintable(QStringLiteral("exit code %1").arg(client->exitCode())))
        << "; the last actions:\n"
        << qPrintable(tailOf(log));
}

INSTANTIATE_TEST_SUITE_P(Starts, RandomInputTest,
                         ::testing::Values(StartCase{"signed-out", 20}, StartCase{"consent", 20},
                                           StartCase{"signed-in", 60}),
                         [](const auto &info) {
    std::string name = info.param.name;
    std::erase(name, '-');
    return name;
});

} // namespace

#include "random_input_test.moc"
