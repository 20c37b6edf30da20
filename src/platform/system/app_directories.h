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
    // exist and from the files directly in them; false when one cannot be made.
    bool ensureExists() const;

    // Whatever this process creates from now on (databases and their
    // journals, preferences, cached pictures) is its owner's only, so a
    // copied folder keeps its files private. Called first thing in main.
    static void keepNewFilesPrivate();

private:
    QString _root;
};
