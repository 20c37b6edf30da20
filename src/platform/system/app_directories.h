#pragma once

#include <QString>

// Where the client keeps its files: "documents" for the databases, "support"
// for preferences and secrets. Everything lies under one root folder, which
// the environment variable KARVO_DATA_ROOT can move (tests, several local
// profiles side by side).
class AppDirectories {
public:
    // KARVO_DATA_ROOT when set, otherwise the platform's folder for the
    // application's local data.
    static AppDirectories fromEnvironment();

    explicit AppDirectories(QString root);

    const QString &root() const { return _root; }
    QString documentsPath() const;
    QString supportPath() const;
    QString preferencesFilePath() const;
    QString secretsFilePath() const;

    // Creates the root and both folders when missing, readable by this
    // account only, and takes the rights of other accounts from any that
    // exist; false when one cannot be made.
    bool ensureExists() const;

private:
    QString _root;
};
