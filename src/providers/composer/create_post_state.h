#pragma once

#include "platform/system/picked_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the post composer shows. `pickedFiles` and `imageBytes` are index
// aligned and always change together; `characterCount` is the text's length
// in UTF-16 code units.
struct CreatePostState {
    static constexpr int maxCharacters = 500;
    static constexpr int maxImages = 9;

    QString text{};
    QList<PickedFile> pickedFiles{};
    QList<QByteArray> imageBytes{};
    bool deleteMode = false;
    bool submitting = false;
    double uploadProgress = 0.0; // share of the picture uploads done, 0 to 1
    int uploadedCount = 0;
    int imageTotal = 0;
    std::optional<QString> errorText{};
    QString visibility = QStringLiteral("public");
    bool visibilityChosen = false;            // the user picked from the audience menu
    std::optional<QString> displayRoleType{}; // absent: the identity is not shown

    int characterCount() const { return int(text.size()); }
    bool overLimit() const { return characterCount() > maxCharacters; }
    // The line under the progress bar while a publish runs.
    QString uploadStatusText() const;
};
