#pragma once

#include "models/comic_city.h"
#include "providers/comic/comic_event_draft.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class FormTextField;
class ImagePicker;
struct ReadyPictures;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

// "发布漫展" or, with an event id, "编辑漫展": up to nine pictures (the first
// is the cover), name, city, venue, dates, tags, introduction, website and
// tickets. "发布" checks the name, then the city, then the start date,
// uploads the new pictures one by one and creates or updates the event; the
// page closes with true once the server accepts. An edited event's pictures
// are shown and kept unless removed. When the event to edit cannot be read
// the page shows the error with "重试" and never publishes a new event in its
// place. Messages are snack bars of two seconds. UI thread only.
class ComicUploadPage : public QWidget {
    Q_OBJECT
public:
    explicit ComicUploadPage(std::optional<qint64> eventId = std::nullopt, QWidget *parent = nullptr);
    ComicUploadPage(std::optional<qint64> eventId, std::shared_ptr<ImagePicker> picker, QWidget *parent = nullptr);
    ~ComicUploadPage() override;

    const std::optional<qint64> &eventId() const { return _eventId; }
    // The form as it would be sent now.
    ComicEventDraft draft() const;
    const QList<ComicCity> &cities() const { return _cities; }
    bool isSubmitting() const { return _submitting; }
    // "loading", "error" or "form".
    QString bodyKind() const { return _kind; }
    QString title() const;

    QPushButton *publishButton() const { return _publish; }
    FormTextField *nameField() const { return _name; }
    QAbstractButton *cityTile() const { return _cityTile; }
    QAbstractButton *addPictureTile() const { return _addPicture; }
    QList<QAbstractButton *> removePictureButtons() const;
    const QList<QAbstractButton *> &tagChips() const { return _tagChips; }

private:
    struct Preview {
        QString url;      // a kept picture of the edited event
        QByteArray bytes; // a picture picked here
    };

    QCoro::Task<> _loadCities();
    QCoro::Task<> _loadEventForEdit();
    void fillFrom(const ComicEvent &event);
    void buildForm(QWidget *form);
    void rebuildPictures();
    void removePicture(int index);
    void showCity();
    void showDates();
    void showTags();
    void showKind(const QString &kind);
    void setSubmitting(bool submitting);
    void _showSnack(const QString &text);
    void applyColours();

    std::optional<qint64> _eventId;
    std::shared_ptr<ImagePicker> _picker;
    QString _kind;
    bool _submitting = false;
    bool _eventLoaded = false;
    ComicEventDraft _draft;   // city, dates, tags and pictures; texts live in the fields
    QList<Preview> _previews; // kept pictures first, then the picked ones, as in the draft
    QList<ComicCity> _cities;

    QPushButton *_publish;
    QStackedLayout *_stack;
    QWidget *_loadingView;
    QWidget *_errorView = nullptr;
    QWidget *_formView;
    QWidget *_pictureRow;
    QHBoxLayout *_pictureLayout;
    QAbstractButton *_addPicture;
    FormTextField *_name;
    QAbstractButton *_cityTile;
    QLabel *_cityText;
    FormTextField *_venue;
    QPushButton *_startButton;
    QPushButton *_endButton;
    QList<QAbstractButton *> _tagChips;
    QPlainTextEdit *_intro;
    FormTextField *_website;
    FormTextField *_ticket;
    QCoro::Task<> _submit();
    QCoro::Task<> _pickImages();
    QCoro::Task<> _takeDroppedPictures(QStringList paths);
    void takePictures(const ReadyPictures &ready);
    QCoro::Task<> _pickStartDate();
    QCoro::Task<> _pickEndDate();
    QCoro::Task<> _chooseCity();
    // Where the pickers end.
    void _setCity(const ComicCity &city);
    void _setStartDate(const QDate &date);
    void _setEndDate(const QDate &date);
    friend class ComicUploadPageTestAccess;
};
