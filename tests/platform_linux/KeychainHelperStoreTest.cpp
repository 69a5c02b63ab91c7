/*
 * Tests KeychainHelperStore, which runs an external helper program for each read, write and
 * remove. callEach issues all three calls and pumps the event loop for up to 10 s until three
 * completions arrive. answeredInsideTheCall records whether any completion arrived before the
 * calls returned, and every test requires it not to have. scriptedHelper builds a shell script
 * that saves its standard input and argument count and prints a fixed answer. This lets one test
 * check both the request the store sends and how the answer is parsed.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/linux/KeychainHelperStore.h"

// The keyring is reached through a helper program started for each call. Whatever becomes of the helper, each call
// completes once, after it has returned, and a failure says why (the sign-in shows it as a keychain error).
namespace {

// One result per completion in arrival order, plus whether any arrived before the three calls had
// all returned.
struct Calls
{
    QList<Keychain::Result> results;
    bool answeredInsideTheCall = false;
};

// Runs read, write and remove, and waits (bounded) for their completions.
Calls callEach(KeychainHelperStore& store)
{
    Calls calls;
    const auto collect = [&calls](const Keychain::Result& result) { calls.results.append(result); };
    const QString service = QStringLiteral("com.dravik.quillmarsh.test");
    store.read(service, QStringLiteral("ann"), collect);
    store.write(service, QStringLiteral("ann"), QStringLiteral("pw"), collect);
    store.remove(service, QStringLiteral("ann"), collect);
    // Sampled right after the three calls return and before the event loop has run, so any result
    // here was delivered synchronously.
    calls.answeredInsideTheCall = !calls.results.isEmpty();
    QElapsedTimer clock;
    clock.start();
    // Waits until all three completions have arrived or 10 s have passed. A test then sees a
    // missing completion as a short list rather than a hang.
    while (calls.results.size() < 3 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A stray second completion would show up now.
    QCoreApplication::processEvents();
    return calls;
}

// A helper that writes its standard input to request.json and answers with the given text.
QString scriptedHelper(const QTemporaryDir& dir, const QByteArray& answer)
{
    // The script saves its standard input to request.json beside itself and writes its argument
    // count ($#) to arguments. It then prints answer inside single quotes, so an answer must not
    // itself contain a single quote.
    const QString path = dir.filePath(QStringLiteral("helper"));
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\ncat > \"$(dirname \"$0\")/request.json\"\necho \"$#\" > \"$(dirname \"$0\")/arguments\"\n"
                 "printf '%s' '" +
                 answer + "'\n");
    script.close();
    // Owner-only permissions that include execute, so the store can run the file.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(KeychainHelperStore, AMissingHelperFailsEveryCallNamingIt)
{
    // Both an empty path and a path that does not exist must make the store unavailable. Every
    // call must then fail, not as notFound, with exactly the unavailable reason as its error.
    for (const QString& path : {QString(), QStringLiteral("/nonexistent/quillmarsh-keychain")}) {
        KeychainHelperStore store(path);
        EXPECT_FALSE(store.isAvailable());
        EXPECT_TRUE(store.unavailableReason().contains(QStringLiteral("quillmarsh-keychain")))
            << store.unavailableReason().toStdString();
        const Calls calls = callEach(store);
        EXPECT_FALSE(calls.answeredInsideTheCall);
        ASSERT_EQ(calls.results.size(), 3);
        for (const Keychain::Result& result : calls.results) {
            EXPECT_FALSE(result.ok);
            EXPECT_FALSE(result.notFound);
            EXPECT_EQ(result.error, store.unavailableReason());
        }
    }
}

TEST(KeychainHelperStore, AHelperThatGivesNoValidAnswerFailsTheCall)
{
    QTemporaryDir dir;
    // Each helper gives nothing usable: an error exit with no output, a clean exit with no output,
    // JSON missing fields, and text that is not JSON. Each failure's error must mention the
    // keyring helper.
    const struct
    {
        QString helper;
        QString why;
    } cases[] = {
        {QStringLiteral("/bin/false"), QStringLiteral("ends with an error and says nothing")},
        {QStringLiteral("/bin/true"), QStringLiteral("ends well and says nothing")},
        {scriptedHelper(dir, "{\"ok\": true}"), QStringLiteral("answers half a result")},
        {scriptedHelper(dir, "not json"), QStringLiteral("answers something else")},
    };
    for (const auto& c : cases) {
        KeychainHelperStore store(c.helper);
        const Calls calls = callEach(store);
        EXPECT_FALSE(calls.answeredInsideTheCall) << c.why.toStdString();
        ASSERT_EQ(calls.results.size(), 3) << c.why.toStdString();
        for (const Keychain::Result& result : calls.results) {
            EXPECT_FALSE(result.ok) << c.why.toStdString();
            EXPECT_TRUE(result.error.contains(QStringLiteral("keyring helper"))) << result.error.toStdString();
        }
    }
}

TEST(KeychainHelperStore, TheSecretGoesThroughThePipeAndTheAnswerComesBack)
{
    QTemporaryDir dir;
    // The answer uses JSON escapes for a non-ASCII letter and for quotes, so the secret that comes
    // back must be the decoded text.
    const QString helper = scriptedHelper(
        dir, "{\"ok\": true, \"notFound\": false, \"secret\": \"p\\u00e4ss \\\"w\\\"\", \"error\": \"\"}");
    KeychainHelperStore store(helper);
    ASSERT_TRUE(store.isAvailable());

    std::optional<Keychain::Result> written;
    // The secret holds a non-ASCII letter, a newline and quotes, which must all survive the trip
    // through the helper's standard input.
    store.write(QStringLiteral("com.dravik.quillmarsh"), QStringLiteral("ann"), QStringLiteral("s3cr\u00e9t\n\"x\""),
                [&written](const Keychain::Result& result) { written = result; });
    QElapsedTimer clock;
    clock.start();
    while (!written && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->ok);
    EXPECT_EQ(written->secret, QStringLiteral("p\u00e4ss \"w\""));

    // The helper got the whole request on its standard input and no arguments, where other users could read it.
    QFile request(dir.filePath(QStringLiteral("request.json")));
    ASSERT_TRUE(request.open(QIODevice::ReadOnly));
    const std::optional<KeychainHelperProtocol::Request> decoded =
        KeychainHelperProtocol::decodeRequest(request.readAll());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->operation, KeychainHelperProtocol::Operation::write);
    EXPECT_EQ(decoded->service, QStringLiteral("com.dravik.quillmarsh"));
    EXPECT_EQ(decoded->account, QStringLiteral("ann"));
    EXPECT_EQ(decoded->secret, QStringLiteral("s3cr\u00e9t\n\"x\""));
    QFile arguments(dir.filePath(QStringLiteral("arguments")));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The script wrote $# followed by a newline; trimmed, "0" means the helper was started with no
    // arguments.
    EXPECT_EQ(arguments.readAll().trimmed(), QByteArray("0"));
}
