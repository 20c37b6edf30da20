#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace testing_support {

// Runs `check` on each folder a client module cannot be loaded from: one without the module's file `fileName`,
// and one where that file is no library. `check` gets the folder and the file's path in it.
inline void forEachUnloadableModuleFolder(const QString &fileName,
                                          const std::function<void(const QString &folder, const QString &file)> &check)
{
    struct Case {
        const char *name;
        QByteArray fileContent; // empty: no file at all
    };
    for (const Case &c : {Case{"no module", {}}, Case{"not a library", QByteArray("not a library\n")}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(fileName);
        if (!c.fileContent.isEmpty()) {
            QFile written(file);
            ASSERT_TRUE(written.open(QIODevice::WriteOnly));
            written.write(c.fileContent);
        }
        check(folder.path(), file);
    }
}

} // namespace testing_support
