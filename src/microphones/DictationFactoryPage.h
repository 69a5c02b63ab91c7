#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct LibXml2Functions;
template <typename Api> class LazyLibrary;

// The page the dictation factory answers with: an HTML document whose two links are the new dictation's address
// and its queued-jobs page. Read with libxml2's HTML parser (no network access), never by hand.
class DictationFactoryPage
{
public:
    enum class Problem {
        none,
        unreadable,    // the HTML reader gave up on the body
        linkCount,     // not exactly two links
        missingHref,   // a link without an address
        untrustedLink, // the dictation link leads away from the sign-in server
    };

    struct Result
    {
        Problem problem = Problem::none;
        // Why, for the log; empty when there is no problem or nothing worth saying.
        QString detail;
        // The dictation's absolute address; set only when problem is none.
        QString dictationURL;
        QString queuedJobs;
    };

    DictationFactoryPage() = delete;

    // The "href" of every "a" element in document order; none for an element without one. No value when the
    // reader fails (*error says why).
    static std::optional<QList<std::optional<QString>>> anchorHrefs(const QByteArray& html, QString* error = nullptr);

    // The link resolved against the sign-in server (so a relative one is allowed), when it is an https address
    // without credentials in it, on any host (another host than the sign-in server's is logged). The text requests
    // carry the credentials to it, so plain http and every other scheme are refused.
    static std::optional<QUrl> trustedLink(const QString& href, const QString& loginServer);

    // The whole reading: exactly two links, both with an address, the first one trusted.
    static Result read(const QByteArray& html, const QString& loginServer);
    // The same with libxml2 from `library`; without it the page is unreadable, the library's error saying why.
    static Result read(const QByteArray& html, const QString& loginServer, LazyLibrary<LibXml2Functions>& library);
};
