#pragma once

#include <QString>

#include <exception>

class QWidget;

// What the user is told when picking a picture or a video failed. The source
// label names what was being opened ("相册" for the photo album, "视频" for a
// video). Permission problems come first, then an unavailable source, else a
// general "cannot open" text.
QString pickerErrorMessage(std::exception_ptr error, const QString &sourceLabel);

// Shows pickerErrorMessage in a snack bar of the context's window; nothing
// when the context is gone or no longer shown.
void showPickerErrorSnackBar(QWidget *context, std::exception_ptr error, const QString &sourceLabel);
