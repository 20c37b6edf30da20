/*
 * Uploads a draft's pictures in turn and then sends one request that carries their URLs. A request
 * that is refused and one that throws both end as a message in the Outcome, so the caller reads
 * the result in one place.
 */
#include "providers/comic/comic_event_publisher.h"

#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/comic/comic_service.h"

#include <variant>

namespace {

const QString submitFailed = QStringLiteral("提交失败，请重试");

QString uploadFailed(int number)
{
    return QStringLiteral("图片 %1 上传失败，请重试").arg(number);
}

// The public URLs in picking order, or the message of the first picture that failed.
QCoro::Task<std::variant<QStringList, QString>> uploadAll(QList<PickedFile> files)
{
    QStringList urls;
    for (int i = 0; i < files.size(); ++i) {
        // Users count pictures from one, so a failure at index 1 is reported as picture 2.
        const int number = i + 1;
        try {
            QCoro::Task<UploadResponse> uploading =
                ApiClient::instance().upload(QStringLiteral("/upload/comic"), files.at(i));
            const UploadResponse answer = co_await std::move(uploading);
            if (!answer.success)
                co_return apiFailureMessage(answer, uploadFailed(number));
            // toString() gives an empty string when "url" is missing or is not a string. Such an
            // answer counts as a failed upload even though the server reported success, so the
            // event never carries an empty picture URL.
            const QString url = answer.data ? answer.data->value(QStringLiteral("url")).toString() : QString();
            if (url.isEmpty())
                co_return uploadFailed(number);
            urls.append(url);
        } catch (...) {
            co_return uploadFailed(number);
        }
    }
    co_return urls;
}

} // namespace

QCoro::Task<ComicEventPublisher::Outcome> ComicEventPublisher::publish(ComicEventDraft draft,
                                                                       std::optional<qint64> eventId)
{
    QCoro::Task<std::variant<QStringList, QString>> uploading = uploadAll(draft.pictures);
    const std::variant<QStringList, QString> uploaded = co_await std::move(uploading);
    // uploadAll() puts a QString in the variant only on failure, so past this check
    // std::get<QStringList> finds the alternative it asks for.
    if (const QString *failure = std::get_if<QString>(&uploaded))
        co_return Outcome{false, *failure};

    const QJsonObject body = draft.body(std::get<QStringList>(uploaded));
    ComicService comic;
    try {
        QCoro::Task<RawApiResponse> sending = eventId ? comic.updateEventData(*eventId, body) : comic.submitEvent(body);
        const RawApiResponse answer = co_await std::move(sending);
        if (answer.success)
            co_return Outcome{true, {}};
        co_return Outcome{false, apiFailureMessage(answer, submitFailed)};
    } catch (...) {
        co_return Outcome{false, submitFailed};
    }
}
