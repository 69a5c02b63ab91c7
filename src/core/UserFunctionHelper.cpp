/*
 * Implements the shared helpers declared beside it: fixed lookup tables for speech topics and
 * account-service error texts, the topic setting read and written through Defaults, and the
 * clipboard history kept in UserDefaults. Additions to the history are queued in memory by
 * prependDeferred and written by flushDeferred, which runs on the first of three triggers: an
 * explicit saveClipboardHistory(), one shared scheduler timer armed by scheduleHistorySave, or the
 * application's aboutToQuit signal. Without an installed Platform there is no scheduler, so each
 * addition is written at once. The two free text filters test UTF-16 units against ASCII-only
 * rules.
 */
#include "core/UserFunctionHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <array>
#include <cmath>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"

namespace {

// The one pending save of the clipboard history; several additions share it.
Scheduler::TimerId g_historySave = 0;

// Arms at most one pending write. While g_historySave is still active, later additions share it,
// so five additions within the delay give one write clipboardHistorySaveDelay seconds after the
// first addition, not after the last.
void scheduleHistorySave()
{
    // With no installed Platform there is no scheduler to wait on, so the history is written now.
    if (!Platform::isInstalled()) {
        UserDefaults::standard().flushDeferred();
        return;
    }
    // The quit hook is connected once per process, and only after an application object exists;
    // before that, the check repeats on the next call.
    static bool quitHooked = false;
    if (!quitHooked && QCoreApplication::instance()) {
        quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { UserDefaults::standard().flushDeferred(); });
    }
    Scheduler& scheduler = Platform::current().scheduler();
    // An id of 0 means no timer was ever armed. An id that is no longer active is replaced by a
    // new timer.
    if (g_historySave != 0 && scheduler.isActive(g_historySave)) {
        return;
    }
    g_historySave = scheduler.after(UserFunctionHelper::clipboardHistorySaveDelay,
                                    [] { UserDefaults::standard().flushDeferred(); });
}

// Seconds from the scheduler's clock when a Platform is installed, else from the wall clock's
// milliseconds divided by 1000 (1500 ms gives 1.5).
double nowSeconds()
{
    if (Platform::isInstalled()) {
        return Platform::current().scheduler().now();
    }
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool isLineBreak(char32_t c)
{
    // Line feed, vertical tab, form feed, carriage return, U+0085, and the Unicode line and
    // paragraph separators.
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Built at compile time as a 128-entry ASCII table: each character of the allowed string marks its
// code true, and every other entry stays false. The string includes one escaped backslash, a
// newline and a blank.
constexpr std::array<bool, 128> allowedCharacters()
{
    std::array<bool, 128> table{};
    constexpr std::string_view allowed = "!@#$%^&*()-_+|/\\<>abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "1234567890[]\n:,.;' ";
    for (const char c : allowed) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}

} // namespace

namespace Bundle {

QString infoValue(const QString& key)
{
    // The two version keys share the build's version macro; the name key has a fixed string, and
    // any other key gets the fixed fallback.
    if (key == QLatin1String("CFBundleVersion") || key == QLatin1String("CFBundleShortVersionString")) {
        return QStringLiteral(QUILLMARSH_VERSION);
    }
    if (key == QLatin1String("CFBundleName")) {
        return QStringLiteral("Quillmarsh");
    }
    return QStringLiteral("\u26A0\uFE0F");
}

} // namespace Bundle

const QList<QPair<QString, QString>>& UserFunctionHelper::speechTopics()
{
    // Built once, on the first call, and returned by reference. setUserTopic matches the first
    // element (the display name) and stores the second.
    static const QList<QPair<QString, QString>> topics{
        {QStringLiteral("Behavioral Health"), QStringLiteral("behavioral_health")},
        {QStringLiteral("Cardiology"), QStringLiteral("cardiology")},
        {QStringLiteral("Chiropractic"), QStringLiteral("chiropractic")},
        {QStringLiteral("Gastroenterology"), QStringLiteral("gastroenterology")},
        {QStringLiteral("Halvorne General Medicine"), QStringLiteral("halvorne_general_medicine")},
        {QStringLiteral("Narrative"), QStringLiteral("narrative")},
        {QStringLiteral("General Medicine"), QStringLiteral("general_medicine")},
        {QStringLiteral("Neurosurgery"), QStringLiteral("neurosurgery")},
        {QStringLiteral("Oncology"), QStringLiteral("oncology")},
        {QStringLiteral("Orthopedics"), QStringLiteral("orthopedics")},
        {QStringLiteral("Pathology"), QStringLiteral("pathology")},
        {QStringLiteral("Radiology"), QStringLiteral("radiology")},
        {QStringLiteral("Surgery"), QStringLiteral("surgery")},
        {QStringLiteral("Veterinary"), QStringLiteral("veterinary")},
    };
    return topics;
}

QString UserFunctionHelper::defaultTopic()
{
    return QStringLiteral("general_medicine");
}

QString UserFunctionHelper::humanizeErrorText(const QString& incoming)
{
    // Keys must match the incoming text exactly, including the newline inside the two login keys.
    // QMap::value gives the fallback for anything else, empty text included.
    static const QMap<QString, QString> messages{
        {QStringLiteral("PasswordChangeRequiredException"), QStringLiteral("Password change required")},
        {QStringLiteral("AccountDisabledException"),
         QStringLiteral("Account Disabled. Please contact your administrator")},
        {QStringLiteral("AccountLockoutException"),
         QStringLiteral("Your account has been temprarily locked out. Please wait 15 minutes or reset your password")},
        {QStringLiteral("FailedLoginException\nInvalid user or password"),
         QStringLiteral("Invalid username or password")},
        {QStringLiteral("LoginException\nInvalid user or password"), QStringLiteral("Invalid username or password")},
        {QStringLiteral("PasswordExpiredException"), QStringLiteral("Password has expired")},
    };
    // The raw text is logged before the lookup, so unmatched texts still appear in the log.
    LOG_INFO(QStringLiteral("Received ") + incoming + QStringLiteral(" error to humanize"));
    return messages.value(incoming, QStringLiteral("Unspecified error message"));
}

QString UserFunctionHelper::getUserTopic()
{
    const QString topic = Defaults::get(SettingsKeys::userTopic);
    LOG_INFO(QStringLiteral("We retrieved the user topic of ") + topic + QStringLiteral(" from preferences"));
    return topic;
}

void UserFunctionHelper::setUserTopic(const QString& topicEngine)
{
    // Starts from the default, so an unknown display name such as "Dentistry" stores
    // "general_medicine". Because the match is on the display name, passing an identifier such as
    // "cardiology" also falls back to the default.
    QString identifier = defaultTopic();
    for (const auto& [name, topic] : speechTopics()) {
        if (name == topicEngine) {
            identifier = topic;
            break;
        }
    }
    Defaults::set(SettingsKeys::userTopic, identifier);
    LOG_INFO(QStringLiteral("User topic set to ") + identifier + QStringLiteral(" and we were sent ") + topicEngine);
}

void UserFunctionHelper::addToClipboardHistory(const QString& text)
{
    // Empty text neither changes the history nor arms the timer.
    if (text.isEmpty()) {
        return;
    }
    // Another copy of the program (on another display) adds to the same list: the entry goes in front of the list
    // as the file holds it when it is written, so neither copy's entries push out the other's.
    UserDefaults::standard().prependDeferred(SettingsKeys::clipboardHistory.name(), {text}, clipboardHistoryLimit);
    // Only the disk write is delayed here; the timer or the quit hook performs it.
    scheduleHistorySave();
}

void UserFunctionHelper::saveClipboardHistory()
{
    // Flushes now. An already-armed timer is not cancelled, so it still fires later and flushes
    // again.
    UserDefaults::standard().flushDeferred();
}

QString UserFunctionHelper::getDebugAudioFileName()
{
    // Rounds to the nearest millisecond (12.3456 s gives 12346), so two calls within the same
    // millisecond produce the same name.
    const long long milliseconds = std::llround(nowSeconds() * 1000.0);
    return QStringLiteral("xqmdebug_") + QString::number(milliseconds) + QStringLiteral(".caf");
}

QUrl UserFunctionHelper::getAudioDebugDirectory()
{
    const std::optional<QUrl> directory = Defaults::get(SettingsKeys::audioDebugDirectory);
    if (directory) {
        return *directory;
    }
    // The alert is shown on every call that finds no stored folder.
    DialogHelpers::showAlert(QStringLiteral("CRITICAL ERROR"), QStringLiteral("Unable to get debug directory"));
    // Start-up always stores the folder; should it be missing, recordings still land in a private folder.
    return QUrl::fromLocalFile(Paths::logFolder());
}

QMap<QString, QString> UserFunctionHelper::productInfo()
{
    QString os;
    // Prefers the system info cached in DataManager. With neither that nor a Platform, os stays
    // empty and clientVersion ends in "OS Version: ".
    if (const std::optional<SystemInfo>& info = DataManager::shared().systemInfo) {
        os = info->os;
    } else if (Platform::isInstalled()) {
        // Start-up loads the system information before any dictation; ask the system directly otherwise.
        os = Platform::current().systemInfo().osVersion();
    }
    // Vendor and product are fixed strings; clientVersion joins appAbbreviation, the bundle
    // version and the OS string in that order.
    return {
        {QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
        {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")},
        {QStringLiteral("clientVersion"), appAbbreviation + QStringLiteral(" Version: ") +
                                              Bundle::infoValue(QStringLiteral("CFBundleVersion")) +
                                              QStringLiteral(", OS Version: ") + os},
    };
}

// Keeps a UTF-16 unit only if it is below 128 and marked in the table, so "Café\tOK!" becomes
// "CafOK!": é and the tab drop.
QString removingDisallowedCharacters(const QString& text)
{
    static constexpr std::array<bool, 128> allowed = allowedCharacters();
    QString result;
    // The input length is an upper bound, since the result only ever drops units.
    result.reserve(text.size());
    // Every allowed character is ASCII, so testing UTF-16 units drops whole non-ASCII scalars, surrogates included.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 128 && allowed[unit]) {
            result.append(c);
        }
    }
    return result;
}

QString trimmingLeadingLineBreaks(const QString& text)
{
    // Every line break is a control character, which always ends its character cluster (CR LF being one cluster
    // that starts with a line break), so testing unit by unit finds the same first character as testing clusters.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text.at(i).unicode())) {
            // Returns the suffix from the first unit that is not a line break: "\r\n\nHi" gives
            // "Hi".
            return text.mid(i);
        }
    }
    // Reached only for empty or all-break text, which comes back whole rather than emptied.
    return text;
}
