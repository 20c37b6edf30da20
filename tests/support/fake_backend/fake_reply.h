/*
 * Describes one answer as a plain value: the static functions create it and held(), after() and
 * withHeader() return changed copies, so calls can be chained and a shared reply is never altered
 * by them. Since held() and after() both set the delivery, the later one in a chain decides.
 * Nothing here sends or waits; the fields only tell the server what to do.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>

#include <chrono>

// What a route answers, and how: at once, after a short real delay, held
// until the test releases it, or not at all (the connection is dropped).
struct FakeReply {
    enum class Delivery { Now, Delayed, Held, DropConnection };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    Delivery delivery = Delivery::Now;
    // Set together with Delivery::Delayed by after(). A later held() changes the delivery but
    // leaves this value as it was.
    std::chrono::milliseconds delay{0};

    static FakeReply json(const QJsonObject &object, int status = 200)
    {
        return make(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    }
    static FakeReply json(const QJsonArray &array, int status = 200)
    {
        return make(status, QJsonDocument(array).toJson(QJsonDocument::Compact), "application/json");
    }
    static FakeReply text(const QByteArray &body, int status, const QByteArray &contentType = "text/plain")
    {
        return make(status, body, contentType);
    }
    // The content type is emptied too, replacing the JSON default that a plain FakeReply starts
    // with.
    static FakeReply empty(int status = 204) { return make(status, {}, {}); }
    static FakeReply dropped()
    {
        FakeReply reply;
        // The other fields keep their defaults, so status still reads 200 on a dropped reply.
        reply.delivery = Delivery::DropConnection;
        return reply;
    }

    FakeReply held() const
    {
        FakeReply copy = *this;
        copy.delivery = Delivery::Held;
        return copy;
    }
    FakeReply after(std::chrono::milliseconds wait) const
    {
        FakeReply copy = *this;
        copy.delivery = Delivery::Delayed;
        copy.delay = wait;
        return copy;
    }
    FakeReply withHeader(const QByteArray &name, const QByteArray &value) const
    {
        FakeReply copy = *this;
        // Appending keeps earlier entries of the same name, so a header can be given twice and
        // stays in call order.
        copy.headers.append({name, value});
        return copy;
    }

private:
    static FakeReply make(int status, const QByteArray &body, const QByteArray &contentType)
    {
        FakeReply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = contentType;
        return reply;
    }
};
