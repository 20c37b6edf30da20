#pragma once

#include "support/fake_backend/recorded_request.h"

#include <QList>
#include <QPair>
#include <QString>

// The text fields of a multipart form request, in the order they were sent;
// empty when the request is not a multipart form.
QList<QPair<QString, QString>> multipartFields(const RecordedRequest &request);
