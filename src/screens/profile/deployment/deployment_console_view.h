#pragma once

#include <QWidget>

class DeploymentConsole;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// What the release console shows of its state: a spinner at first, the
// failure alone while the account has no rights, else the run configuration
// with worker health, the current release, the packages with the four
// operations, the jobs and the selected job's details and log. Controls are
// enabled only when the console may act. The form fields keep what the user
// typed across refreshes. Server texts are plain text. UI thread only; the
// console outlives the view.
class DeploymentConsoleView : public QWidget {
    Q_OBJECT
public:
    explicit DeploymentConsoleView(DeploymentConsole &console, QWidget *parent = nullptr);

    // "loading", "hidden" or "console".
    QString kind() const { return _kind; }
    // Every text the view shows now, in order (for tests and reading aloud).
    QStringList shownTexts() const;

private:
    void render();
    QWidget *buildSettingsSection();
    void syncForm();
    void takeForm();

    DeploymentConsole &_console;
    QString _kind;
    QVBoxLayout *_column;
    QWidget *_body = nullptr;
    QCheckBox *_enabled = nullptr;
    QLineEdit *_operators = nullptr;
    QLineEdit *_maxBytes = nullptr;
    QLineEdit *_maxExpanded = nullptr;
    QLineEdit *_maxFiles = nullptr;
};
