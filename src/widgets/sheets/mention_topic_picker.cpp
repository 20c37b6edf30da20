/*
 * Opens the picker sheet and turns the way it closes into one callback. A pick dismisses the sheet
 * with the chosen text, and a detached coroutine waiting for the sheet's result passes it to the
 * caller.
 */
#include "widgets/sheets/mention_topic_picker.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "widgets/sheets/picker_sheet_content.h"

#include <QLineEdit>

#include <memory>

void MentionTopicPicker::showTopics(QWidget *context, OnSelected onSelected, OnCancel onCancel)
{
    _showPickerSheet(context, true, std::move(onSelected), std::move(onCancel));
}

void MentionTopicPicker::showMentions(QWidget *context, OnSelected onSelected)
{
    // With no cancel callback, closing the mention sheet without a pick reports nothing.
    _showPickerSheet(context, false, std::move(onSelected), {});
}

void MentionTopicPicker::_showPickerSheet(QWidget *context, bool isTopic, OnSelected onSelected, OnCancel onCancel)
{
    auto *content = new PickerSheetContent(isTopic);
    // The search text outlives the sheet's views for the cancel callback.
    auto typed = std::make_shared<QString>();
    QObject::connect(content->searchField(), &QLineEdit::textChanged, content,
                     [typed](const QString &text) { *typed = text; });
    QObject::connect(content, &PickerSheetContent::selected, content, [content](const QString &value) {
        if (BottomSheet *sheet = BottomSheet::of(content))
            sheet->dismiss(value);
    });

    BottomSheetOptions options;
    options.background = &AppColors::background;
    options.draggable = true;
    options.initialHeightFraction = 0.6;
    options.minHeightFraction = 0.4;
    options.maxHeightFraction = 0.9;
    // The callbacks and the typed text are parameters, so the coroutine frame owns them after this
    // function has returned.
    startDetached(
        [](QCoro::Task<QVariant> opening, OnSelected onSelected, OnCancel onCancel,
           std::shared_ptr<QString> typed) -> QCoro::Task<> {
            const QVariant result = co_await std::move(opening);
            // Only a pick dismisses with a string here, so the result's type separates a pick from
            // a plain close; even an empty string would count as picked.
            if (result.typeId() == QMetaType::QString) {
                if (onSelected)
                    onSelected(result.toString());
            } else if (onCancel) {
                onCancel(*typed);
            }
        }(BottomSheet::open(context, content, options), std::move(onSelected), std::move(onCancel), typed),
        isTopic ? QStringLiteral("topic picker") : QStringLiteral("mention picker"));
}
