/*
 * Matches a dictation microphone's hidraw node to one of the sound server's audio inputs.
 * soundCardNames goes from the hidraw node to its USB device through sysfs, then scans the sound
 * class for cards on that same USB device and names each one twice: as a udev-style id and as an
 * ALSA card id. find looks, from the last input back, for an input that is not a monitor and whose
 * id names one of those cards; failing that, it falls back to matching the product name in
 * descriptions, with monitors blanked out.
 */
#include "platform/linux/audio/MicrophoneAudioInput.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/AudioDevices.h"
#include "platform/linux/SysfsUsb.h"

namespace {

// A USB string as udev writes it into a device id: blanks trimmed and each run of them one "_", and every other
// character outside letters, digits and "#+-.:=@_" a "_" (text beyond ASCII is kept).
QString udevSafe(const QString& text)
{
    // Example: "  Foo  Bar (x)" simplifies to "Foo Bar (x)", joins to "Foo_Bar_(x)" and comes out
    // as "Foo_Bar__x_".
    QString out;
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString joined = words.join(QLatin1Char('_'));
    for (const QChar c : joined) {
        // Every character at or above 0x80 is kept whatever it is; below it, only ASCII letters,
        // digits and the listed marks.
        const bool kept = c.unicode() >= 0x80 || (c.isLetterOrNumber() && c.unicode() < 0x80) ||
                          QStringLiteral("#+-.:=@_").contains(c);
        out.append(kept ? c : QLatin1Char('_'));
    }
    return out;
}

// udev's ID_SERIAL of a USB device: manufacturer, product and serial number, the ids standing in for missing names.
QString udevSerial(const QString& usbDevice)
{
    const auto text = [&](const char* name) {
        return SysfsUsb::textAttribute(usbDevice + QLatin1Char('/') + QLatin1String(name));
    };
    // The readable name is used when the attribute has text, else the numeric id.
    const QString vendor = text("manufacturer").isEmpty() ? text("idVendor") : text("manufacturer");
    const QString model = text("product").isEmpty() ? text("idProduct") : text("product");
    QString serial = udevSafe(vendor) + QLatin1Char('_') + udevSafe(model);
    // The serial part, with its separator, is added only when the device reports a serial.
    if (!text("serial").isEmpty()) {
        serial += QLatin1Char('_') + udevSafe(text("serial"));
    }
    return serial;
}

// Either sign is enough: an id ending in ".monitor" or a description starting "Monitor of ".
bool isMonitor(const MicrophoneAudioInput::Input& input)
{
    return input.id.endsWith(QLatin1String(".monitor")) ||
           input.description.startsWith(QLatin1String("Monitor of "), Qt::CaseInsensitive);
}

// Whether the input id names the card: as a dot-separated part of a sound server's source name, or as the card of
// an ALSA device name.
bool idNamesCard(const QString& id, const QString& card)
{
    // ALSA form: "CARD=Mic" matches "hw:CARD=Mic,DEV=0" or an id ending in "CARD=Mic", but not
    // "CARD=Mic2,".
    if (card.startsWith(QLatin1String("CARD="))) {
        return id.contains(card + QLatin1Char(',')) || id.endsWith(card);
    }
    // The card must be a whole dot-separated part: "usb-X_Y-0" does not match
    // "alsa_input.usb-X_Y-00.mono-fallback".
    return id.contains(QLatin1Char('.') + card + QLatin1Char('.')) || id.endsWith(QLatin1Char('.') + card);
}

} // namespace

QStringList MicrophoneAudioInput::soundCardNames(const QString& hidPath, const QString& sysfsRoot)
{
    QStringList names;
    // Only the node's file name is used; anything not named hidraw gives no names.
    const QString node = QFileInfo(hidPath).fileName();
    if (!node.startsWith(QLatin1String("hidraw"))) {
        return names;
    }
    const QString usb =
        SysfsUsb::deviceOf(SysfsUsb::classDevice(sysfsRoot, QStringLiteral("class/hidraw/") + node), sysfsRoot);
    if (usb.isEmpty()) {
        return names;
    }
    // Only cardN entries count; other entries of the sound class are skipped.
    static const QRegularExpression cardEntry(QStringLiteral("^card[0-9]+$"));
    const QDir sound(sysfsRoot + QStringLiteral("/class/sound"));
    // Sorted by name, so card10 comes before card2.
    for (const QString& card : sound.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (!cardEntry.match(card).hasMatch()) {
            continue;
        }
        const QString interface = SysfsUsb::classDevice(sysfsRoot, QStringLiteral("class/sound/") + card);
        if (interface.isEmpty() || SysfsUsb::deviceOf(interface, sysfsRoot) != usb) {
            continue;
        }
        // A card with both attributes adds two names; one with neither adds none.
        const QString number = SysfsUsb::textAttribute(interface + QStringLiteral("/bInterfaceNumber"));
        if (!number.isEmpty()) {
            names.append(QStringLiteral("usb-") + udevSerial(usb) + QLatin1Char('-') + number);
        }
        const QString alsaId = SysfsUsb::textAttribute(sound.filePath(card) + QStringLiteral("/id"));
        if (!alsaId.isEmpty()) {
            names.append(QStringLiteral("CARD=") + alsaId);
        }
    }
    return names;
}

int MicrophoneAudioInput::find(const QList<Input>& inputs, const QString& hidPath, const QString& product,
                               const QString& sysfsRoot)
{
    const QStringList cards = soundCardNames(hidPath, sysfsRoot);
    // Searching from the end makes the last listed input win, as the description fallback does.
    for (int i = static_cast<int>(inputs.size()) - 1; i >= 0; --i) {
        const Input& input = inputs.at(i);
        if (isMonitor(input)) {
            continue;
        }
        for (const QString& card : cards) {
            if (idNamesCard(input.id, card)) {
                return i;
            }
        }
    }
    QStringList descriptions;
    for (const Input& input : inputs) {
        // Blank descriptions keep the indexes in step with inputs while monitors can never match.
        descriptions.append(isMonitor(input) ? QString() : input.description);
    }
    return AudioDevices::lastNameHolding(descriptions, product);
}
