/*
 * Checks which files a disk cache with a budget of 1,000 bytes deletes when a write goes past it.
 * Pictures are 400 bytes, so two fit and a third forces a deletion. Files are aged after they are
 * written, since a write would give them a fresh time again.
 */
#include "platform/ui/images/image_disk_cache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ImageDiskCacheTest : public ::testing::Test {
protected:
    static QUrl url(const QString &name) { return QUrl(QStringLiteral("https://cdn.test/") + name); }

    // Files are told apart by their modification time; each gets its own second in the past.
    void age(const QUrl &picture, int secondsAgo)
    {
        QFile file(cache.pathFor(picture));
        // ReadWrite keeps the contents; opening with WriteOnly would empty the file and change the
        // sizes being counted.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }

    bool kept(const QString &name) const { return QFile::exists(cache.pathFor(url(name))); }

    qint64 folderBytes() const
    {
        qint64 total = 0;
        for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files))
            total += info.size();
        return total;
    }

    // Declared before the cache, which takes its path on construction and is destroyed first.
    QTemporaryDir dir;
    ImageDiskCache cache{dir.path(), 1000};
    const QByteArray picture = QByteArray(400, 'x');
};

TEST_F(ImageDiskCacheTest, PastItsBudgetTheLeastRecentlyUsedGoFirst)
{
    cache.write(url("a"), picture);
    cache.write(url("b"), picture);
    age(url("a"), 30);
    age(url("b"), 20);
    EXPECT_TRUE(cache.read(url("a"))); // a read makes "a" the most recently used

    cache.write(url("c"), picture); // 1,200 bytes: down to 900 at most
    EXPECT_TRUE(kept("a"));
    EXPECT_FALSE(kept("b"));
    EXPECT_TRUE(kept("c"));
    // Dropping "b" alone gives 1,200 - 400 = 800, already below 900, so "a" stays.
    EXPECT_EQ(folderBytes(), 800);
}

TEST_F(ImageDiskCacheTest, FilesLeftByAnEarlierRunCountTowardsTheBudget)
{
    {
        ImageDiskCache earlier(dir.path(), 1000);
        earlier.write(url("old-1"), picture);
        earlier.write(url("old-2"), picture);
    }
    age(url("old-1"), 30);
    age(url("old-2"), 20);

    // This cache was built before the two old files existed and wrote neither, yet they must
    // count: 400 + 800 is over budget, and the older one goes.
    cache.write(url("new"), picture);
    EXPECT_FALSE(kept("old-1"));
    EXPECT_TRUE(kept("old-2"));
    EXPECT_TRUE(kept("new"));
}

} // namespace
