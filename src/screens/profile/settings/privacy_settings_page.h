#pragma once

#include "models/privacy_settings.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class ListPageBody;
class ProviderContainer;
class QAbstractButton;
class SettingsTile;
class ToggleSwitch;
struct PickerOption;

// Who may see the user's profile, the preset visibility of new posts, the
// e-mail on the profile, being found by search and who may send friend
// requests. Read once when the page opens; changes stay on the page until
// "保存" sends all five together, and a saved e-mail choice is carried into
// the session at once. Until a read has succeeded the page shows the failure
// with a retry and "保存" stays disabled: saving the defaults would overwrite
// the user's real settings. Takes the provider container it is placed under
// when first shown.
class PrivacySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacySettingsPage(QWidget *parent = nullptr);

    const PrivacySettings &settings() const { return _settings; }
    bool isLoading() const { return _isLoading; }
    bool isSaving() const { return _isSaving; }
    // "progress", "error" or "list".
    QString bodyKind() const;
    QWidget *body() const;
    QAbstractButton *saveButton() const { return _save; }
    SettingsTile *tile(const QString &title) const;
    ToggleSwitch *switchOf(const QString &key) const; // "show_email" or "allow_search"

    static const QList<PickerOption> &profileVisibilityOptions();
    static const QList<PickerOption> &postVisibilityOptions();
    static const QList<PickerOption> &friendRequestOptions();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showLoading();
    void showFailure(const QString &message);
    void showSettings();
    void showSaveState();

    QPointer<ProviderContainer> _container;
    PrivacySettings _settings;
    ListPageBody *_body;
    QAbstractButton *_save;
    QWidget *_saveHolder;
    bool _isLoading = true;
    bool _isSaving = false;
    bool _loaded = false; // a read has succeeded
    bool _started = false;
    static QString _profileVisibilityLabel(const QString &value);
    static QString _postVisibilityLabel(const QString &value);
    static QString _friendRequestLabel(const QString &value);
    QCoro::Task<> _loadSettings(bool retry = false);
    QCoro::Task<> _saveSettings();
    QCoro::Task<> _showPicker(QString title, QList<PickerOption> options, QString current,
                              std::function<void(const QString &)> onSelected);
    friend class PrivacySettingsPageTestAccess;
};
