/*
 * Reads the HTML page the dictation factory answers with. libxml2 is loaded on first use through
 * LazyLibrary and parses the page without network access. A recursive walk collects the href of
 * every a element in document order. read then requires exactly two links, both with an href, and
 * resolves the first against the sign-in server, accepting it only as an https address without
 * user info. A host or port other than the server's is only logged. The second href is passed on
 * unchanged as the queued-jobs address.
 */
#include "microphones/DictationFactoryPage.h"

#include <memory>

#include "core/Log.h"
#include "microphones/LibXml2Functions.h"

namespace {

// The walk visits each node before its children and then its siblings, which yields document
// order. An a nested inside another a is counted too. The tag test ignores case, so <A HREF=...>
// counts. Each href string is released with libxml2's own free function, because libxml2 allocated
// it.
void collectAnchors(const LibXml2Functions& xml, xmlFreeFunc freeString, xmlNode* node,
                    QList<std::optional<QString>>& out)
{
    for (xmlNode* current = node; current; current = current->next) {
        if (current->type == XML_ELEMENT_NODE && current->name &&
            xml.xmlStrcasecmp(current->name, reinterpret_cast<const xmlChar*>("a")) == 0) {
            xmlChar* href = xml.xmlGetProp(current, reinterpret_cast<const xmlChar*>("href"));
            if (href) {
                out.append(QString::fromUtf8(reinterpret_cast<const char*>(href)));
                freeString(href);
            } else {
                out.append(std::nullopt);
            }
        }
        collectAnchors(xml, freeString, current->children, out);
    }
}

int defaultPort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

std::optional<QList<std::optional<QString>>> hrefsOf(const QByteArray& html, LazyLibrary<LibXml2Functions>& library,
                                                     QString* error)
{
    // An empty body is refused before libxml2 is even loaded.
    if (html.isEmpty()) {
        if (error) {
            *error = QStringLiteral("The dictation factory page is empty");
        }
        return std::nullopt;
    }
    // When the library cannot be loaded, *error is filled by the library loader and no value is
    // returned.
    const LibXml2Functions* xml = library.functions(error);
    if (!xml) {
        return std::nullopt;
    }
    // No network (no external entities or DTDs fetched), no error output of the parser's own.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED;
    // The unique_ptr frees the parsed document with xmlFreeDoc on every return path.
    // HTML_PARSE_NOIMPLIED stops the parser from adding html and body elements the page lacks.
    const std::unique_ptr<xmlDoc, decltype(xml->xmlFreeDoc)> document(
        xml->htmlReadMemory(html.constData(), static_cast<int>(html.size()), "", "UTF-8", options), xml->xmlFreeDoc);
    if (!document) {
        if (error) {
            // The parser's last error message is trimmed because its text usually ends with a
            // newline.
            const xmlError* last = xml->xmlGetLastError();
            *error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                           : QStringLiteral("The dictation factory page could not be read");
        }
        return std::nullopt;
    }
    xmlFreeFunc freeString = nullptr;
    // Asks libxml2 for the free function it currently uses, so strings it returned are released by
    // the allocator that made them.
    xml->xmlMemGet(&freeString, nullptr, nullptr, nullptr);
    QList<std::optional<QString>> hrefs;
    collectAnchors(*xml, freeString, document->children, hrefs);
    return hrefs;
}

} // namespace

std::optional<QList<std::optional<QString>>> DictationFactoryPage::anchorHrefs(const QByteArray& html, QString* error)
{
    return hrefsOf(html, LibXml2Functions::library(), error);
}

std::optional<QUrl> DictationFactoryPage::trustedLink(const QString& href, const QString& loginServer)
{
    // Both addresses are parsed in StrictMode, so a malformed one is refused. The server must also
    // have a host so that relative links have something to resolve against. Whitespace around the
    // href is dropped first.
    const QUrl server(loginServer, QUrl::StrictMode);
    const QUrl link(href.trimmed(), QUrl::StrictMode);
    if (!server.isValid() || server.host().isEmpty() || !link.isValid()) {
        return std::nullopt;
    }
    const QUrl resolved = server.resolved(link);
    // The page comes from the signed-in service over verified TLS, which may place a dictation on another of its
    // hosts; the credentials then follow it there, but never in the clear and never written into the link.
    const bool https = resolved.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!https || resolved.host().isEmpty() || !resolved.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return resolved;
}

DictationFactoryPage::Result DictationFactoryPage::read(const QByteArray& html, const QString& loginServer)
{
    return read(html, loginServer, LibXml2Functions::library());
}

DictationFactoryPage::Result DictationFactoryPage::read(const QByteArray& html, const QString& loginServer,
                                                        LazyLibrary<LibXml2Functions>& library)
{
    Result result;
    QString error;
    const auto hrefs = hrefsOf(html, library, &error);
    if (!hrefs) {
        result.problem = Problem::unreadable;
        result.detail = error;
        return result;
    }
    // Anchors without an href count here too. With three links, for example, the detail reads "3
    // links".
    if (hrefs->size() != 2) {
        result.problem = Problem::linkCount;
        result.detail = QStringLiteral("%1 links").arg(hrefs->size());
        return result;
    }
    if (!hrefs->at(0) || !hrefs->at(1)) {
        result.problem = Problem::missingHref;
        result.detail = QStringLiteral("error");
        return result;
    }
    // Only the first link is checked for trust; the second is taken verbatim and may be relative.
    const std::optional<QUrl> dictation = trustedLink(*hrefs->at(0), loginServer);
    if (!dictation) {
        result.problem = Problem::untrustedLink;
        result.detail = QStringLiteral("The dictation link is not an https address");
        return result;
    }
    // Hosts are compared ignoring case, and ports as defaultPort computes them. A mismatch is only
    // logged and the link is still accepted.
    const QUrl server(loginServer);
    if (dictation->host().compare(server.host(), Qt::CaseInsensitive) != 0 ||
        defaultPort(*dictation) != defaultPort(server)) {
        LOG_INFO(QStringLiteral("The phone dictation is served by another host than the sign-in server: ") +
                 dictation->host() + QStringLiteral(":%1").arg(defaultPort(*dictation)));
    }
    // FullyEncoded gives a percent-encoded address text.
    result.dictationURL = dictation->toString(QUrl::FullyEncoded);
    result.queuedJobs = *hrefs->at(1);
    return result;
}
