/*
 * Checks the translation between wire text and ProtocolFrame in both directions, mostly through
 * tables of cases. Frames built by the codec are encoded and compared with the expected JSON;
 * received text is decoded and its type, number, payload and raw object are compared. A payload
 * may arrive inside an envelope or flat at the top level, and decoding brings both to one form.
 * The readers for acknowledgements and results are then tried on decoded frames, including values
 * of the wrong kind.
 */
#include "realtime/protocol/format_exception.h"
#include "realtime/protocol/protocol_codec.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace realtime {
namespace {

const ProtocolCodec &codec = ProtocolCodec::instance();

// Comparing parsed objects instead of text makes the order of keys irrelevant. Text that does not
// parse gives an empty object, so a typing error in an expected value shows up as a mismatch or
// hides as {}.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject object(const char *json)
{
    return parsed(QString::fromUtf8(json));
}

TEST(ProtocolCodec, BuiltFramesOnTheWire)
{
    // The chat fields have no client_msg_id; sendMessage() adds it beside them in the payload, as
    // the last case shows.
    const QJsonObject chat = object(R"({"conversation_id":3,"content":"hi","message_type":"text"})");
    // The sync case sends the counter itself, 10, with a limit of 200; nothing is added to the
    // number on the wire.
    const struct {
        const char *name;
        ProtocolFrame frame;
        const char *expected;
    } cases[] = {
        {"auth", codec.auth(QStringLiteral("tok")), R"({"type":"auth","payload":{"token":"tok"}})"},
        {"auth without session", codec.auth(QString()), R"({"type":"auth","payload":{"token":""}})"},
        {"sync asks from counter plus one", codec.sync(10),
         R"({"type":"sync","payload":{"last_received_seq":10,"limit":200}})"},
        {"ping", codec.ping(), R"({"type":"ping","payload":{}})"},
        {"send_message", codec.sendMessage(QStringLiteral("u-1"), chat),
         R"({"type":"send_message","payload":{"conversation_id":3,"content":"hi","message_type":"text","client_msg_id":"u-1"}})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(codec.encode(c.frame)), object(c.expected)) << c.name;
}

TEST(ProtocolCodec, SendMessageReplacesAnExistingIdWithoutTouchingTheArgument)
{
    const QJsonObject original = object(R"({"client_msg_id":"old","content":"x"})");
    const ProtocolFrame frame = codec.sendMessage(QStringLiteral("new"), original);
    EXPECT_EQ(frame.payload()->value(QStringLiteral("client_msg_id")).toString(), QStringLiteral("new"));
    // Still two keys, "client_msg_id" and "content": the id was replaced, not added under another
    // name.
    EXPECT_EQ(frame.payload()->size(), 2);
    EXPECT_EQ(original.value(QStringLiteral("client_msg_id")).toString(), QStringLiteral("old"));
}

TEST(ProtocolCodec, DecodesEnvelopesAndRebuildsFlatPayloads)
{
    // A payload object is taken as it is. Without one, or with null, the payload is rebuilt from
    // the top-level keys that belong to the type: request_id is dropped from a message, msg from
    // an auth_result, and unknown keys from an error. A sync_result takes "list" before
    // "messages", even when the list is empty, and has_more becomes false when absent.
    const struct {
        const char *name;
        const char *text;
        MessageType type;
        std::optional<qint64> seq;
        const char *payload; // nullptr: no payload
    } cases[] = {
        {"message with payload", R"({"type":"message","seq":4,"payload":{"event":"e"}})", MessageType::message, 4,
         R"({"event":"e"})"},
        {"no type is a message", R"({"seq":3,"event":"new_message","request_id":"r"})", MessageType::message, 3,
         R"({"event":"new_message"})"},
        {"flat message keeps data", R"({"seq":7,"event":"e","data":{"a":1}})", MessageType::message, 7,
         R"({"event":"e","data":{"a":1}})"},
        {"flat auth_result copies success and user_id only",
         R"({"type":"auth_result","success":false,"msg":"no","user_id":5})", MessageType::authResult, std::nullopt,
         R"({"success":false,"user_id":5})"},
        {"flat sync_result reads messages and defaults has_more",
         R"({"type":"sync_result","count":1,"messages":[{"seq":1}]})", MessageType::syncResult, std::nullopt,
         R"({"count":1,"list":[{"seq":1}],"has_more":false})"},
        {"flat sync_result prefers list", R"({"type":"sync_result","list":[],"messages":[{"seq":1}],"has_more":true})",
         MessageType::syncResult, std::nullopt, R"({"list":[],"has_more":true})"},
        {"flat error", R"({"type":"error","code":"E1","msg":"bad","other":1})", MessageType::error, std::nullopt,
         R"({"code":"E1","msg":"bad"})"},
        {"null payload is flat", R"({"type":"error","payload":null,"message":"m"})", MessageType::error, std::nullopt,
         R"({"message":"m"})"},
        {"pong has no payload", R"({"type":"pong"})", MessageType::pong, std::nullopt, nullptr},
        {"typing has no payload", R"({"type":"typing","conversation_id":1})", MessageType::typing, std::nullopt,
         nullptr},
    };
    for (const auto &c : cases) {
        const ProtocolFrame frame = codec.decode(QString::fromUtf8(c.text));
        EXPECT_EQ(frame.type(), c.type) << c.name;
        EXPECT_EQ(frame.seq(), c.seq) << c.name;
        // The raw object keeps everything received, including the keys left out of a rebuilt
        // payload.
        EXPECT_EQ(frame.raw(), object(c.text)) << c.name;
        // No payload and an empty payload are different results, so the cases with nullptr check
        // that the optional is empty.
        if (c.payload)
            EXPECT_EQ(frame.payload(), object(c.payload)) << c.name;
        else
            EXPECT_FALSE(frame.payload().has_value()) << c.name;
    }
}

TEST(ProtocolCodec, RejectsWhatIsNotAFrame)
{
    // Type names are case-sensitive and must be known. A key of the wrong kind is refused rather
    // than converted: a seq given as text or as 1.5, a numeric request_id or a payload that is an
    // array.
    const char *texts[] = {
        "not json",
        "[1,2]",
        R"({"type":"Ack"})",
        R"({"type":"recall_message"})",
        R"({"type":5})",
        R"({"type":"ack","payload":[1]})",
        R"({"type":"message","seq":"3"})",
        R"({"type":"message","seq":1.5})",
        R"({"type":"message","request_id":7})",
    };
    for (const char *text : texts)
        EXPECT_THROW(codec.decode(QString::fromUtf8(text)), FormatException) << text;
}

TEST(ProtocolCodec, AcknowledgementsReadFromPayloadOrTopLevel)
{
    // A failure needs both a client message id and a status other than 200; an absent status
    // counts as success. Ids and status may be numbers or text, so "57" reads as 57 and the number
    // 5 as "5". A blank or missing reason gets the default text, while " later " keeps its spaces.
    // Only a real boolean true makes a failure retryable.
    const struct {
        const char *name;
        const char *text;
        std::optional<QString> clientMsgId;
        std::optional<qint64> messageId;
        std::optional<SendFailure> failure;
    } cases[] = {
        {"ids as text, status 200 as text",
         R"({"type":"ack","payload":{"client_msg_id":"c1","message_id":"57","status":"200"}})", QStringLiteral("c1"),
         57, std::nullopt},
        {"camel-case id, status absent", R"({"type":"ack","payload":{"clientMsgId":"c2","message_id":9}})",
         QStringLiteral("c2"), 9, std::nullopt},
        {"refusal with a blank reason", R"({"type":"ack","payload":{"client_msg_id":"c3","status":409,"msg":"  "}})",
         QStringLiteral("c3"), std::nullopt,
         SendFailure{QStringLiteral("c3"), 409, std::nullopt, false, QStringLiteral("发送失败")}},
        {"flat refusal with code and retryable",
         R"({"type":"ack","client_msg_id":"c4","status":500,"code":"BUSY","retryable":true,"message":" later "})",
         QStringLiteral("c4"), std::nullopt,
         SendFailure{QStringLiteral("c4"), 500, QStringLiteral("BUSY"), true, QStringLiteral(" later ")}},
        {"retryable as text counts as absent",
         R"({"type":"ack","client_msg_id":"c5","status":500,"code":12,"retryable":"true"})", QStringLiteral("c5"),
         std::nullopt, SendFailure{QStringLiteral("c5"), 500, QStringLiteral("12"), false, QStringLiteral("发送失败")}},
        {"payload null value falls back to top level",
         R"({"type":"ack","client_msg_id":5,"payload":{"client_msg_id":null,"status":403}})", QStringLiteral("5"),
         std::nullopt, SendFailure{QStringLiteral("5"), 403, std::nullopt, false, QStringLiteral("发送失败")}},
        {"no client message id: neither", R"({"type":"ack","payload":{"status":500}})", std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto &c : cases) {
        const ProtocolFrame frame = codec.decode(QString::fromUtf8(c.text));
        EXPECT_EQ(frame.ackClientMsgId(), c.clientMsgId) << c.name;
        EXPECT_EQ(frame.ackMessageId(), c.messageId) << c.name;
        EXPECT_EQ(frame.ackFailure(), c.failure) << c.name;
    }
}

TEST(ProtocolCodec, ResultReadersCheckTheKindOfWhatTheyRead)
{
    const ProtocolFrame refused =
        codec.decode(QStringLiteral(R"({"type":"auth_result","payload":{"success":false,"message":"expired"}})"));
    EXPECT_EQ(refused.success(), false);
    EXPECT_EQ(refused.errorMsg(), QStringLiteral("expired"));

    const ProtocolFrame flat = codec.decode(QStringLiteral(R"({"type":"auth_result","success":false,"msg":"no"})"));
    EXPECT_EQ(flat.errorMsg(), std::nullopt) << "a flat auth_result carries no reason";

    // Decoding succeeds although the three values have the wrong kind: they are checked by the
    // reader that asks for them, so a caller has to expect the exception there as well as from
    // decode().
    const ProtocolFrame badKinds =
        codec.decode(QStringLiteral(R"({"type":"sync_result","payload":{"success":"yes","msg":3,"list":{}}})"));
    EXPECT_THROW(badKinds.success(), FormatException);
    EXPECT_THROW(badKinds.errorMsg(), FormatException);
    EXPECT_THROW(badKinds.syncList(), FormatException);

    // A frame without a payload gives nullopt, which a caller must tell apart from an explicit
    // false.
    EXPECT_EQ(codec.decode(QStringLiteral(R"({"type":"pong"})")).success(), std::nullopt);
}

TEST(ProtocolCodec, FramesPrintTheirValueNames)
{
    EXPECT_EQ(codec.decode(QStringLiteral(R"({"type":"auth_result","request_id":"r1","payload":{}})")).toString(),
              QStringLiteral("ProtocolFrame(type: authResult, requestId: r1, seq: null)"));
    // The reason, "x" here, is not part of the printed text; only id, status, code and the
    // retryable flag are.
    EXPECT_EQ((SendFailure{QStringLiteral("c"), 0, QStringLiteral("MAX_RETRIES_EXCEEDED"), false, QStringLiteral("x")})
                  .toString(),
              QStringLiteral("SendFailure(clientMsgId: c, status: 0, code: MAX_RETRIES_EXCEEDED, retryable: false)"));
}

} // namespace
} // namespace realtime
