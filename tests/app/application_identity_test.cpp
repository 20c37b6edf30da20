/*
 * Checks what ApplicationIdentity sets on the application object: apply() names the desktop entry
 * that windows belong to and leaves the icon alone, while applyWindowIcon() supplies the icon. The
 * first test compares the names with the entry file at KARVO_DESKTOP_ENTRY; the second samples
 * single pixels of the drawn icon.
 */
#include "app/application_identity.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Puts back what the test changes on the process-wide application object.
class ApplicationIdentityTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setOrganizationName(organization);
        QGuiApplication::setDesktopFileName(desktopFile);
        QGuiApplication::setWindowIcon(icon);
    }

    // These initialisers run when the fixture is constructed, before the test body, so they hold
    // the values from before any change. GoogleTest builds a new fixture for each test.
    const QString name = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    const QString desktopFile = QGuiApplication::desktopFileName();
    const QIcon icon = QGuiApplication::windowIcon();
};

TEST_F(ApplicationIdentityTest, WindowsBelongToTheInstalledEntry)
{
    // Cleared first, so an icon set earlier in the process cannot fail the null check.
    QGuiApplication::setWindowIcon(QIcon());
    ApplicationIdentity::apply();
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull()) << "the icon is drawn after the first window, not here";
    ASSERT_TRUE(QFile::exists(QStringLiteral(KARVO_DESKTOP_ENTRY)));
    // The application holds the name without its suffix, so the suffix is added before comparing
    // file names.
    EXPECT_EQ(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
              QFileInfo(QStringLiteral(KARVO_DESKTOP_ENTRY)).fileName());
    // A desktop entry is laid out like an INI file, so QSettings can read Icon from its group.
    const QSettings entry(QStringLiteral(KARVO_DESKTOP_ENTRY), QSettings::IniFormat);
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(), ApplicationIdentity::desktopId());
}

// The window icon comes drawn at each size title bars and task bars show (no
// scaling, nothing left to draw when it is handed to a window).
TEST_F(ApplicationIdentityTest, WindowIconIsTheKMarkAtEachWindowIconSize)
{
    ApplicationIdentity::applyWindowIcon();
    const QIcon icon = QGuiApplication::windowIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
    const QImage image = icon.pixmap(48, 48).toImage();
    ASSERT_EQ(image.size(), QSize(48, 48)) << "the icon resource is missing";
    const QColor accent(0x1d, 0x9b, 0xf0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners";
    EXPECT_EQ(image.pixelColor(24, 6), accent) << "background above the letter";
    EXPECT_EQ(image.pixelColor(14, 24), QColor(Qt::white)) << "the letter's stem";
}

} // namespace
