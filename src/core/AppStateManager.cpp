/*
 * Decides whether the connected phone app can deliver Direct Text, and supplies the version
 * ordering that decision uses. isDirectTextSupported reads the static fields currentMobileMic and
 * mobileMicVersion, so callers must set them first. It checks the version against
 * minimumDirectTextVersion() through compareVersions. compareVersions pads the shorter dotted
 * version with "0" parts and hands both texts to numericCompare, which walks them side by side.
 */
#include "core/AppStateManager.h"

#include <cstdio>

namespace {

void printLine(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Text comparison in which runs of decimal digits compare by their numeric value and everything else unit by unit.
std::strong_ordering numericCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            // Leading zeros carry no value; then the longer run is the larger number, else the first differing
            // digit decides.
            qsizetype startA = i;
            qsizetype startB = j;
            // The condition startA + 1 < endA keeps the last digit, so a run of zeros such as
            // "000" reduces to "0" instead of vanishing, and "007" and "7" compare equal.
            while (startA + 1 < endA && a[startA] == QLatin1Char('0')) {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == QLatin1Char('0')) {
                ++startB;
            }
            const QStringView runA = a.mid(startA, endA - startA);
            const QStringView runB = b.mid(startB, endB - startB);
            // Example: "9" against "10" gives run lengths 1 and 2, so "9" is less even though the
            // character '9' is greater than '1'.
            if (runA.size() != runB.size()) {
                return runA.size() <=> runB.size();
            }
            const int order = runA.compare(runB);
            if (order != 0) {
                return order <=> 0;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i].unicode() <=> b[j].unicode();
        }
        ++i;
        ++j;
    }
    // Once one text is used up, the one with more left over is greater, so "1.2" comes before
    // "1.2.1"; if both are used up, they are equal.
    return (a.size() - i) <=> (b.size() - j);
}

} // namespace

QString AppStateManager::minimumDirectTextVersion()
{
    return QStringLiteral("1.21.0");
}

bool AppStateManager::isDirectTextSupported()
{
    printLine(QStringLiteral("Current Mobile Mic: ") + caseName(currentMobileMic));
    switch (currentMobileMic) {
    case SupportedMobileMicrophones::quillmarshMobileMicrophoneiOS:
    case SupportedMobileMicrophones::quillmarshMobileMicrophoneAndroid:
    case SupportedMobileMicrophones::MarrowlakeMobileMicrophoneiOS:
    case SupportedMobileMicrophones::MarrowlakeMobileMicrophoneAndroid:
        break;
    case SupportedMobileMicrophones::zEduWirelessMicrophoneiOS:
    case SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid:
    case SupportedMobileMicrophones::none:
        return false;
    }
    // An unreported version gives false without printing a reason.
    if (mobileMicVersion.isEmpty()) {
        return false;
    }
    // Equal or greater passes. "1.21" is padded to "1.21.0" and is equal, while "1.3.0" is less
    // because the run "3" is shorter than "21".
    if (compareVersions(mobileMicVersion, minimumDirectTextVersion()) != std::strong_ordering::less) {
        printLine(QStringLiteral("Direct Text Supported"));
        return true;
    }
    printLine(QStringLiteral("Dravik Mobile Microphone not at minimum version"));
    return false;
}

QStringList AppStateManager::splitNameAndVersion(const QString& app)
{
    // Example: "My App 2.4" gives ["My App", "2.4"], a single word "App" gives ["", "App"], and an
    // empty or all-blank text gives two empty strings.
    QStringList pieces = app.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString version = pieces.isEmpty() ? QString() : pieces.takeLast();
    return {pieces.join(QLatin1Char(' ')), version};
}

std::strong_ordering compareVersions(const QString& a, const QString& b)
{
    QStringList partsA = a.split(QLatin1Char('.'));
    QStringList partsB = b.split(QLatin1Char('.'));
    if (partsA.size() == partsB.size()) {
        return numericCompare(a, b);
    }
    while (partsA.size() < partsB.size()) {
        partsA.append(QStringLiteral("0"));
    }
    while (partsB.size() < partsA.size()) {
        partsB.append(QStringLiteral("0"));
    }
    return numericCompare(partsA.join(QLatin1Char('.')), partsB.join(QLatin1Char('.')));
}
