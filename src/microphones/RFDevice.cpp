/*
 * Builds and sends the LED output reports of the three supported HID microphones. ledBytes picks a
 * fixed sequence by model and colour (a three-byte layout for one model, a nine-byte one for the
 * other two), outputReport fits it to the device's report size, and write checks model, command,
 * size and removal before handing the report to the platform's HID writer.
 */
#include "microphones/RFDevice.h"

#include <cstdio>

#include "core/Log.h"
#include "platform/Platform.h"

namespace {

const QString kPowerMicII = QStringLiteral("PowerMicII-NS");
const QString kSpeechMikeIII = QStringLiteral("SpeechMike III");
const QString kPowerMic4 = QStringLiteral("PowerMic 4");

// Each value is cast to char, so bytes above 0x7F keep their bit pattern in the array.
QByteArray bytes(std::initializer_list<unsigned char> list)
{
    QByteArray out;
    for (unsigned char byte : list) {
        out.append(static_cast<char>(byte));
    }
    return out;
}

const QByteArray& rfLedRedShort()
{
    static const QByteArray b = bytes({0x01, 0x00, 0x00});
    return b;
}
const QByteArray& rfLedGreenShort()
{
    static const QByteArray b = bytes({0x02, 0x00, 0x00});
    return b;
}
const QByteArray& rfLedOffShort()
{
    static const QByteArray b = bytes({0x00, 0x00, 0x00});
    return b;
}
const QByteArray& rfLedRedLong()
{
    static const QByteArray b = bytes({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00});
    return b;
}
const QByteArray& rfLedGreenLong()
{
    static const QByteArray b = bytes({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00});
    return b;
}
const QByteArray& rfLedOffLong()
{
    static const QByteArray b = bytes({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return b;
}

} // namespace

std::optional<QByteArray> RFDevice::ledBytes(const QString& command, const QString& device)
{
    // Only one model gets the three-byte layout; any name outside the three, or any colour other
    // than the three, gives nothing.
    const bool shortLayout = device == kPowerMicII;
    if (!shortLayout && device != kSpeechMikeIII && device != kPowerMic4) {
        return std::nullopt;
    }
    if (command == QLatin1String("Red")) {
        return shortLayout ? rfLedRedShort() : rfLedRedLong();
    }
    if (command == QLatin1String("Green")) {
        return shortLayout ? rfLedGreenShort() : rfLedGreenLong();
    }
    if (command == QLatin1String("Off")) {
        return shortLayout ? rfLedOffShort() : rfLedOffLong();
    }
    return std::nullopt;
}

QByteArray RFDevice::outputReport(const QByteArray& bytes, qint64 reportSize, bool numberedReports)
{
    // Example: three LED bytes, reportSize 8, unnumbered device: all 3 kept, five zeros appended,
    // then a 0 prepended, 9 bytes in all; a numbered device gets the 8 bytes alone.
    QByteArray report = bytes.left(static_cast<qsizetype>(reportSize));
    report.append(QByteArray(static_cast<qsizetype>(reportSize) - report.size(), '\0'));
    if (!numberedReports) {
        report.prepend('\0');
    }
    return report;
}

void RFDevice::write(const QString& command, const QString& device)
{
    if (device != kPowerMicII && device != kSpeechMikeIII && device != kPowerMic4) {
        LOG_DEBUG(QStringLiteral("Invalid device sent: ") + device);
        return;
    }
    const std::optional<QByteArray> chosen = ledBytes(command, device);
    if (!chosen) {
        if (device == kPowerMic4) {
            std::puts("Invalid command sent");
            std::fflush(stdout);
        } else {
            LOG_DEBUG(QStringLiteral("Invalid command sent ") + command);
        }
        return;
    }
    // Checked before sending, so outputReport never cuts LED bytes here: a 3-byte report cannot
    // carry a nine-byte sequence.
    if (m_deviceInfo.reportSize < chosen->size()) {
        LOG_WARNING(QStringLiteral("Invalid input data received"));
        return;
    }
    // Removal is checked only after validation, so bad commands are still logged for a removed
    // device; nothing is sent to it.
    if (m_removed) {
        return;
    }
    QString error;
    const QByteArray report = outputReport(*chosen, m_deviceInfo.reportSize, m_deviceInfo.numberedReports);
    // Only the first failed write of this device is logged; later failures stay silent, as nothing
    // shown resets the flag.
    if (!Platform::current().hid().write(m_deviceInfo.device, report, &error) && !m_failureLogged) {
        // A microphone that refuses its LED keeps refusing; once in the log is enough.
        m_failureLogged = true;
        LOG_ERROR(QStringLiteral("Unable to set the microphone light of %1: %2").arg(m_deviceInfo.name, error));
    }
}
