/*
 * Checks how a captured failure is turned into log text: a type name that leaves the message out,
 * and a fuller text made of the message itself. Failures are mostly built with
 * std::make_exception_ptr and never thrown, since the helpers accept a std::exception_ptr.
 * currentExceptionText takes no argument, so it is tried inside a catch block.
 */
#include "platform/log/exception_description.h"

#include "platform/async/task_helpers.h"
#include "platform/http/http_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace karvo_test {
// A failure type of our own inside a namespace: its full name is what logs show.
class PrivateDataError : public std::runtime_error {
public:
    PrivateDataError() : std::runtime_error("user 17 at a@b.cn") {}
};
} // namespace karvo_test

namespace {

HttpRequestOptions request()
{
    HttpRequestOptions options;
    // The query holds a token, so a type name that took in any part of the request would not equal
    // "receiveTimeout".
    options.path = QStringLiteral("/me?access_token=secret");
    return options;
}

TEST(ExceptionDescriptionTest, TypeNamesNameTheFailureNeverItsText)
{
    const struct {
        const char *name;
        std::exception_ptr error;
        QString typeName;
    } cases[] = {
        {"HTTP failure by its kind", std::make_exception_ptr(HttpException(HttpErrorKind::ReceiveTimeout, request())),
         QStringLiteral("receiveTimeout")},
        {"standard exception", std::make_exception_ptr(std::runtime_error("at a@b.cn")),
         QStringLiteral("std::runtime_error")},
        {"own type with its namespace", std::make_exception_ptr(karvo_test::PrivateDataError()),
         QStringLiteral("karvo_test::PrivateDataError")},
        {"time limit", std::make_exception_ptr(TimeoutException(QStringLiteral("sync"))),
         QStringLiteral("TimeoutException")},
        {"not an exception class", std::make_exception_ptr(42), QStringLiteral("unknown")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorTypeName(c.error), c.typeName) << c.name;
}

TEST(ExceptionDescriptionTest, TextIsTheFailuresOwnWordsInsideAndOutsideACatch)
{
    const std::exception_ptr timeout = std::make_exception_ptr(TimeoutException(QStringLiteral("sync")));
    EXPECT_EQ(exceptionText(timeout), QStringLiteral("TimeoutException: sync"));
    // An int has no what() to quote, so a fixed text stands in for it.
    EXPECT_EQ(exceptionText(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
    try {
        throw std::runtime_error("socket refused");
    } catch (...) {
        // There is a current exception only while the handler runs, so both checks have to stay
        // inside the catch block.
        EXPECT_EQ(currentExceptionText(), QStringLiteral("socket refused"));
        EXPECT_EQ(errorTypeName(std::current_exception()), QStringLiteral("std::runtime_error"));
    }
}

} // namespace
