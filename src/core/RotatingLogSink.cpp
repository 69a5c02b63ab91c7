/*
 * Writes log lines to a file in a private folder whose size is bounded. When the file grows past
 * the limit it is archived under a time-stamped name, and the oldest archives are pruned. spdlog
 * messages arrive through SpdlogBridge, which hands each one to write(). write() masks credentials
 * with redact(), formats the line with formatLine() and appends it through writeRaw(), which calls
 * rotate() once the running byte count reaches maxFileSize. open() must run first, because every
 * line is dropped while no descriptor is open. Flushes only raise a counter under a mutex, so
 * other threads can wait for them with waitForFlushCount().
 */
#include "core/RotatingLogSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/MaskPassword.h"
#include "core/Paths.h"

namespace {

// A quoted value whose inner text equals this constant counts as already masked and is left as it
// is.
constexpr std::string_view passwordMask = "DGHHPU-CYJIZDS";

// Case folding covers ASCII A–Z only; other bytes, including UTF-8 sequences, compare as they are.
// This serves as a cheap check before any regex runs.
bool containsIgnoringCase(std::string_view text, std::string_view needle)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Rebuilds `text` with every match of `pattern` replaced by what `replace` makes of it.
template <typename Replace> QString replaceEach(const QString& text, const QRegularExpression& pattern, Replace replace)
{
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    // With no match the input is returned unchanged, and no copy is built.
    if (!it.hasNext()) {
        return text;
    }
    out.reserve(text.size());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the gap between the previous match and this one. For "a=1 b=2" with matches at
        // 0–3 and 4–7, the gaps are "" and " ".
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += replace(match);
        last = match.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}

bool looksLikeBase64Credentials(QStringView token)
{
    // Base64 comes in groups of four characters, so a 3- or 5-character word after "Basic" is
    // never taken as a token.
    if (token.size() < 4 || token.size() % 4 != 0) {
        return false;
    }
    // Words after "Basic" ("Basic Auth") are left alone: encoded user:password pairs carry a digit, "+", "/" or
    // "=", or are long.
    const bool marked = std::any_of(token.begin(), token.end(), [](QChar c) {
        return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('/') || c == QLatin1Char('=');
    });
    // "QXV0aA==" is masked because it contains '='. "Word" fails the length test. A 12-letter word
    // with no digit is masked by its length alone.
    return marked || token.size() >= 12;
}

void localTime(std::time_t seconds, std::tm* out)
{
    // The reentrant form fills the caller's struct instead of a shared static one.
    localtime_r(&seconds, out);
}

bool writeAll(int fd, std::string_view text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    // write() may accept fewer bytes than asked. An interrupted call is retried; any other error
    // gives up and leaves the rest unwritten.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

LogLevel fromSpdlog(spdlog::level::level_enum level)
{
    // trace and debug both become Debug; critical, off and any other level become Error.
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
        return LogLevel::Debug;
    case spdlog::level::info:
        return LogLevel::Info;
    case spdlog::level::warn:
        return LogLevel::Warning;
    default:
        return LogLevel::Error;
    }
}

// The spdlog face of the destination. base_sink's mutex keeps the write thread and a flush from overlapping.
class SpdlogBridge final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit SpdlogBridge(std::shared_ptr<RotatingLogSink> sink) : m_sink(std::move(sink)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is a view into spdlog's buffer and is valid only during this call; write()
        // builds its own strings from it.
        m_sink->write(msg.time, fromSpdlog(msg.level), std::string_view(msg.payload.data(), msg.payload.size()));
    }
    // Only the flush is counted, because each line has already gone to the file descriptor in
    // write().
    void flush_() override { m_sink->noteFlushed(); }

private:
    std::shared_ptr<RotatingLogSink> m_sink;
};

} // namespace

RotatingLogSink::RotatingLogSink(Options options)
    : m_options(std::move(options)), m_identifier(Log::identifier().toStdString())
{
    // An empty clock falls back to the system clock, so rotate() can always call it.
    if (!m_options.clock) {
        m_options.clock = [] { return std::chrono::system_clock::now(); };
    }
    // A negative count is treated as 0, and pruneArchives() then removes every archive.
    m_options.archivesKept = std::max(0, m_options.archivesKept);
}

RotatingLogSink::~RotatingLogSink()
{
    closeFile();
}

QString RotatingLogSink::filePath() const
{
    return m_options.folder + QLatin1Char('/') + m_options.baseName + QStringLiteral(".log");
}

bool RotatingLogSink::open()
{
    // Any earlier descriptor is closed first, so open() may be called again.
    closeFile();
    if (!Paths::ensurePrivateFolder(m_options.folder)) {
        return false;
    }
    const QFileInfo existing(filePath());
    // A file already at or over the limit is archived before any new line goes in; rotate() opens
    // the fresh file itself.
    if (existing.exists() && existing.size() >= m_options.maxFileSize) {
        rotate();
    } else {
        openFile();
    }
    // The marker line is written only into a file that already holds data; a new or empty file
    // starts without it.
    if (m_fd >= 0 && m_size > 0) {
        writeRaw(std::string(relaunchMarker) + '\n');
    }
    return m_fd >= 0;
}

bool RotatingLogSink::openFile()
{
    const QByteArray path = QFile::encodeName(filePath());
    // O_APPEND places every write at the end of the file. O_CLOEXEC keeps the descriptor out of
    // child processes.
    m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0) {
        m_size = 0;
        return false;
    }
    // A file made earlier with a looser mode is tightened as well.
    ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    struct stat info
    {
    };
    // The counter starts at the file's current length, so bytes from earlier runs count toward
    // rotation. A failed fstat counts the file as empty.
    m_size = ::fstat(m_fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    return true;
}

void RotatingLogSink::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void RotatingLogSink::write(std::chrono::system_clock::time_point time, LogLevel level, std::string_view message)
{
    if (m_fd < 0) {
        return;
    }
    // Redaction runs on the message alone, before the date and identifier are added.
    const std::string clean = redact(message);
    writeRaw(formatLine(time, level, m_identifier, clean));
}

void RotatingLogSink::writeRaw(std::string_view text)
{
    if (m_fd < 0) {
        return;
    }
    // Only bytes actually written are counted, and the size check below runs even after a failed
    // write.
    if (writeAll(m_fd, text)) {
        m_size += static_cast<std::int64_t>(text.size());
    }
    // Rotation follows the line that crosses the limit, so a file may end slightly past
    // maxFileSize but a line is never split.
    if (m_size >= m_options.maxFileSize) {
        rotate();
    }
}

QString RotatingLogSink::archivePathFor(std::chrono::system_clock::time_point time) const
{
    std::tm parts{};
    localTime(std::chrono::system_clock::to_time_t(time), &parts);
    char stamp[32];
    // This fixed-width stamp sorts as text in time order, which archiveEntries() relies on.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &parts);
    const QString stampText = QString::fromLatin1(stamp);
    const QString stem = m_options.folder + QLatin1Char('/') + m_options.baseName + QLatin1Char('_') + stampText;
    // Another rotation within the same second must neither overwrite an archive nor take a name that sorts older
    // than the archives already there (a freed name would be pruned at once), so the counter goes past the highest.
    int highest = -1;
    for (const ArchiveEntry& entry : archiveEntries()) {
        if (entry.stamp == stampText) {
            highest = std::max(highest, entry.counter);
        }
    }
    // With base_<stamp>.log and base_<stamp>_1.log present, highest is 1 and the candidate is
    // base_<stamp>_2.log. The loop then steps past any name that already exists.
    QString candidate = highest < 0 ? stem + QStringLiteral(".log")
                                    : stem + QLatin1Char('_') + QString::number(highest + 1) + QStringLiteral(".log");
    for (int counter = highest + 2; QFileInfo::exists(candidate); ++counter) {
        candidate = stem + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".log");
    }
    return candidate;
}

void RotatingLogSink::rotate()
{
    closeFile();
    const QString archive = archivePathFor(m_options.clock());
    const QByteArray from = QFile::encodeName(filePath());
    const QByteArray to = QFile::encodeName(archive);
    // Pruning follows only a successful rename; otherwise the same file is reopened.
    if (::rename(from.constData(), to.constData()) == 0) {
        pruneArchives();
    }
    openFile();
}

std::vector<RotatingLogSink::ArchiveEntry> RotatingLogSink::archiveEntries() const
{
    // The base name is escaped so that its dots match literally. Only the stamp shape with an
    // optional counter qualifies.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(m_options.baseName) +
                                     QStringLiteral("_(\\d{4}-\\d{2}-\\d{2}_\\d{6})(?:_(\\d+))?\\.log$"));
    std::vector<ArchiveEntry> entries;
    // Hidden files are listed too, so a base name that starts with a dot is still found.
    const QStringList names = QDir(m_options.folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch()) {
            // The first archive of a second has no counter; it counts as 0.
            entries.push_back({match.captured(1), match.captured(2).toInt(), name});
        }
    }
    // Within one second the counter decides the order, and the unnumbered archive counts as 0.
    std::sort(entries.begin(), entries.end(), [](const ArchiveEntry& a, const ArchiveEntry& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.counter < b.counter;
    });
    return entries;
}

QStringList RotatingLogSink::archives() const
{
    QStringList paths;
    for (const ArchiveEntry& entry : archiveEntries()) {
        paths.append(m_options.folder + QLatin1Char('/') + entry.name);
    }
    return paths;
}

void RotatingLogSink::pruneArchives() const
{
    const QStringList all = archives();
    // Removes archives from the oldest end until archivesKept remain. With 5 archives and
    // archivesKept 3, indices 0 and 1 are removed.
    for (qsizetype i = 0; i + m_options.archivesKept < all.size(); ++i) {
        QFile::remove(all.at(i));
    }
}

std::string RotatingLogSink::formatLine(std::chrono::system_clock::time_point time, LogLevel level,
                                        std::string_view identifier, std::string_view message)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Division truncates toward zero, so before the epoch the remainder is negative. For example,
    // -1500 ms becomes second -2 plus 500 ms.
    auto seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    auto millis = static_cast<int>(sinceEpoch % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm parts{};
    localTime(seconds, &parts);
    char date[48];
    const int dateLength =
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    const std::string_view levelText = Log::levelName(level);

    std::string line;
    // The separators and the newline take 10 of the 12 extra bytes.
    line.reserve(static_cast<std::size_t>(dateLength) + levelText.size() + identifier.size() + message.size() + 12);
    line.append(date, static_cast<std::size_t>(dateLength));
    line += " [";
    line += levelText;
    line += "] [";
    line += identifier;
    line += "] > ";
    line += message;
    line += '\n';
    return line;
}

std::string RotatingLogSink::redact(std::string_view message)
{
    // A message containing none of these words skips every regex pass.
    if (!containsIgnoringCase(message, "ecreds") && !containsIgnoringCase(message, "authorization") &&
        !containsIgnoringCase(message, "password") && !containsIgnoringCase(message, "basic")) {
        return std::string(message);
    }
    // Qt's PCRE engine rather than std::regex: its matching does not recurse per character, so long lines are safe.
    // A member in quotes (JSON, a Qt debug print), its value a quoted text or a bare number, true, false or null.
    static const QRegularExpression quotedMember(
        QStringLiteral(
            R"re((["'])([\w.-]*(?:password|ecreds|authorization)[\w.-]*)\1(\s*[:,=]\s*(?:QVariant\(QString,\s*)?)("(?:[^"\\]|\\.)*+"|'(?:[^'\\]|\\.)*+'|[-+\w.]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // The same inside a JSON text that is itself a quoted string (an echoed body): \"name\":\"value\".
    static const QRegularExpression escapedMember(
        QStringLiteral(
            R"re((\\+)"([\w.-]*(?:password|ecreds|authorization)[\w.-]*)\1"(\s*:\s*)(\1"(?:.*?)(?<!\\)\1"|[-+\w.]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // A form or query field, also percent-encoded once or twice inside another address: name=, name%3D, name%253D.
    // Not the authorization: its value is a scheme and a token, which the header rule below takes whole.
    static const QRegularExpression fieldValue(
        QStringLiteral(R"re(([\w.-]*(?:password|ecreds)[\w.-]*)(=|%3D|%253D)((?:(?!%26|%2526)[^&\s"'#,;)\]}>\\])+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // Takes the whole credential that follows an Authorization scheme, with no check of the name
    // against MaskPassword.
    static const QRegularExpression headerValue(
        QStringLiteral(R"re((authorization\s*[:=]\s*)(basic|bearer)\s+([A-Za-z0-9+/=._~-]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // The lookahead makes the token match whole or not at all; it cannot end inside a longer run
    // of base64 characters.
    static const QRegularExpression basicToken(
        QStringLiteral(R"re(\b(basic)\s+([A-Za-z0-9+/]+={0,2})(?![A-Za-z0-9+/=]))re"),
        QRegularExpression::CaseInsensitiveOption);
    const QString redacted = QString::fromLatin1(redactedText.data(), static_cast<qsizetype>(redactedText.size()));
    const QString mask = QString::fromLatin1(passwordMask.data(), static_cast<qsizetype>(passwordMask.size()));

    // The passes run in a fixed order, and each one sees the output of the passes before it.
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    text = replaceEach(text, quotedMember, [&](const QRegularExpressionMatch& m) {
        const QStringView value = m.capturedView(4);
        // A name that MaskPassword does not class as secret keeps its value. So does a value whose
        // text between its first and last character equals the mask constant.
        if (!MaskPassword::isSecretName(m.capturedView(2)) || value.mid(1, value.size() - 2) == mask) {
            return m.captured(0);
        }
        // The value keeps its own quote character; a bare number or true/false/null becomes the
        // redacted text with no quotes.
        const bool quoted = value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''));
        const QString quote = quoted ? QString(value.front()) : QString();
        return m.captured(1) + m.captured(2) + m.captured(1) + m.captured(3) + quote + redacted + quote;
    });
    text = replaceEach(text, escapedMember, [&](const QRegularExpressionMatch& m) {
        if (!MaskPassword::isSecretName(m.capturedView(2))) {
            return m.captured(0);
        }
        const QString escapes = m.captured(1);
        // The value counts as quoted only when it starts with the same run of backslashes as the
        // name, so the nesting depth survives in the output.
        const bool quoted = m.capturedView(4).startsWith(escapes + QLatin1Char('"'));
        const QString quote = quoted ? escapes + QLatin1Char('"') : QString();
        return escapes + QLatin1Char('"') + m.captured(2) + escapes + QLatin1Char('"') + m.captured(3) + quote +
               redacted + quote;
    });
    text = replaceEach(text, fieldValue, [&](const QRegularExpressionMatch& m) {
        // A value already equal to the redacted text is left alone.
        if (!MaskPassword::isSecretName(m.capturedView(1)) || m.capturedView(3) == redacted) {
            return m.captured(0);
        }
        // The separator is kept as written, so "%3D" stays "%3D".
        return m.captured(1) + m.captured(2) + redacted;
    });
    text = replaceEach(text, headerValue, [&](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2) + QLatin1Char(' ') + redacted;
    });
    text = replaceEach(text, basicToken, [&](const QRegularExpressionMatch& m) {
        // Words after "Basic" that fail the base64 shape test, such as ordinary words, are kept.
        return looksLikeBase64Credentials(m.capturedView(2)) ? m.captured(1) + QLatin1Char(' ') + redacted
                                                             : m.captured(0);
    });
    // Converted back to UTF-8 for the byte-oriented file write.
    return text.toStdString();
}

std::shared_ptr<spdlog::sinks::sink> RotatingLogSink::spdlogSink()
{
    // shared_from_this requires that this sink is already owned by a shared_ptr. The bridge then
    // keeps the sink alive for as long as spdlog holds the bridge.
    return std::make_shared<SpdlogBridge>(shared_from_this());
}

std::uint64_t RotatingLogSink::flushCount() const
{
    std::lock_guard lock(m_flushMutex);
    return m_flushCount;
}

bool RotatingLogSink::waitForFlushCount(std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_flushMutex);
    // Returns false when the timeout passes before `count` flushes are recorded. The predicate
    // also handles spurious wakeups and a count that has already been reached.
    return m_flushed.wait_for(lock, timeout, [&] { return m_flushCount >= count; });
}

void RotatingLogSink::noteFlushed()
{
    {
        std::lock_guard lock(m_flushMutex);
        ++m_flushCount;
    }
    // Notifies after the lock is released, so woken waiters can take it at once.
    m_flushed.notify_all();
}
