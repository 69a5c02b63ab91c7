/*
 * Parses a hexadecimal colour text into a QColor. The text is trimmed and upper-cased, a regular
 * expression finds the digits with an optional prefix, and the prefix is stripped. Short forms are
 * widened by doubling each digit. The number is then split into 8-bit channels, each scaled to
 * 0..1.
 */
#include "account/ColorFromHex.h"

#include <QRegularExpression>

#include "core/Log.h"

std::optional<QColor> colorFrom(const QString& hexString, double alpha)
{
    static const QRegularExpression pattern(QStringLiteral("\\b(0X|#)?([0-9A-F]{3,4}|[0-9A-F]{6}|[0-9A-F]{8})\\b"));

    const QString text = hexString.trimmed().toUpper();
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        LOG_WARNING(QStringLiteral("Error: Invalid format string: ") + hexString +
                    QStringLiteral(". Check documentation for correct formats"));
        return std::nullopt;
    }

    // The whole match, prefix included, so the prefix is removed below.
    QString digits = match.captured(0);
    if (digits.startsWith(QLatin1String("0X"))) {
        digits.remove(0, 2);
    } else if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }

    // For example, "#F0A" becomes "FF00AA". Four digits become eight and so carry their own alpha:
    // "F0A8" becomes "FF00AA88".
    if (digits.size() == 3 || digits.size() == 4) {
        QString doubled;
        for (const QChar c : digits) {
            doubled.append(c);
            doubled.append(c);
        }
        digits = doubled;
    } else if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }

    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    if (!ok) {
        LOG_WARNING(QStringLiteral("scan hex error"));
        return std::nullopt;
    }

    // Each channel is one byte shifted out and divided by 255. For "FF8000", red is 0xFF → 1.0,
    // green 0x80 → 128/255 ≈ 0.502, blue 0.
    const auto component = [value](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
    if (digits.size() == 8) {
        return QColor::fromRgbF(static_cast<float>(component(24)), static_cast<float>(component(16)),
                                static_cast<float>(component(8)), static_cast<float>(component(0)));
    }
    return QColor::fromRgbF(static_cast<float>(component(16)), static_cast<float>(component(8)),
                            static_cast<float>(component(0)), static_cast<float>(alpha));
}
