#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace testing_support {

// A JSON object from text, decoded the way a server answer is.
inline QJsonObject jsonObject(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

} // namespace testing_support
