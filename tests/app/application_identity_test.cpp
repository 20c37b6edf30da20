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

    const QString name = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    const QString desktopFile = QGuiApplication::desktopFileName();
    const QIcon icon = QGuiApplication::windowIcon();
};

TEST_F(ApplicationIdentityTest, WindowsBelongToTheInstalledEntry)
{
    ApplicationIdentity::apply();
    ASSERT_TRUE(QFile::exists(QStringLiteral(KARVO_DESKTOP_ENTRY)));
    EXPECT_EQ(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
              QFileInfo(QStringLiteral(KARVO_DESKTOP_ENTRY)).fileName());
    const QSettings entry(QStringLiteral(KARVO_DESKTOP_ENTRY), QSettings::IniFormat);
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(), ApplicationIdentity::desktopId());
}

TEST_F(ApplicationIdentityTest, WindowIconIsTheKMark)
{
    ApplicationIdentity::apply();
    const QImage image = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64)) << "the icon resource or the SVG icon engine is missing";
    const QColor accent(0x1d, 0x9b, 0xf0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners";
    EXPECT_EQ(image.pixelColor(32, 8), accent) << "background above the letter";
    EXPECT_EQ(image.pixelColor(19, 32), QColor(Qt::white)) << "the letter's stem";
}

} // namespace
