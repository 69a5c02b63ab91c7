/*
 * Converts a QVariant from the settings store into one expected value type, or gives std::nullopt
 * when the stored kind does not fit. These functions are the strict read halves of the
 * DefaultsBridge specialisations. The anonymous-namespace helpers sort Qt's type ids into integer,
 * unsigned and floating-point groups, so each numeric reader accepts a number of any width.
 */
#include "core/Defaults.h"

#include <cmath>

// Typed reads accept a value only when it already is of the key's kind; the looser conversions belong to the plain
// reads of UserDefaults. Numbers are one kind: a whole floating-point number reads as an integer, an integer as a
// floating-point number, and a bool as 0 or 1 (macOS keeps all three as one number type).
namespace DefaultsBridging {

namespace {

bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isUnsignedType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isFloatType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

} // namespace

std::optional<bool> readBool(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    // Only the numbers 0 and 1 stand for a bool.
    if (isIntegerType(stored) || isFloatType(stored)) {
        // Comparing as a double lets an integer 1, an unsigned 1 and a float 1.0 all read as true,
        // while 2 or 0.5 read as nothing.
        const double d = stored.toDouble();
        if (d == 0.0 || d == 1.0) {
            return d == 1.0;
        }
    }
    return std::nullopt;
}

std::optional<long long> readInteger(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool() ? 1 : 0;
    }
    // Unsigned kinds are taken first because toLongLong would wrap a value above the signed
    // maximum into a negative one; such a value reads as nothing instead.
    if (isUnsignedType(stored)) {
        const qulonglong u = stored.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(u);
    }
    if (isIntegerType(stored)) {
        return stored.toLongLong();
    }
    if (isFloatType(stored)) {
        const double d = stored.toDouble();
        // Exact whole numbers only: 2.5 is no integer.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9223372036854775807.0) {
            // The long long maximum rounds to 2 to the 63rd as a double, so the strict comparison
            // keeps this cast in range; NaN and infinities already failed isfinite.
            return static_cast<long long>(d);
        }
    }
    return std::nullopt;
}

std::optional<quint64> readUnsigned(const QVariant& stored)
{
    if (isUnsignedType(stored)) {
        return stored.toULongLong();
    }
    if (isFloatType(stored)) {
        const double d = stored.toDouble();
        // The same test against the quint64 maximum, which rounds to 2 to the 64th as a double; a
        // negative whole number such as -3.0 fails.
        if (std::isfinite(d) && d >= 0.0 && std::trunc(d) == d && d < 18446744073709551615.0) {
            return static_cast<quint64>(d);
        }
        return std::nullopt;
    }
    // Only signed integers and bools remain, and they go through readInteger, so a stored -1 reads
    // as nothing rather than wrapping.
    const std::optional<long long> n = readInteger(stored);
    if (!n || *n < 0) {
        return std::nullopt;
    }
    return static_cast<quint64>(*n);
}

std::optional<double> readDouble(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool() ? 1.0 : 0.0;
    }
    if (isIntegerType(stored) || isFloatType(stored)) {
        return stored.toDouble();
    }
    return std::nullopt;
}

std::optional<QString> readString(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QString) {
        return stored.toString();
    }
    return std::nullopt;
}

std::optional<QStringList> readStringList(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QStringList) {
        return stored.toStringList();
    }
    // A QVariantList is accepted only when every item is a string; one other item rejects the
    // whole list, and an empty list gives an empty QStringList.
    if (stored.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList out;
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

std::optional<QUrl> readUrl(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    // StrictMode rejects malformed text rather than repairing it, and an empty URL is refused as
    // well.
    const QUrl url(stored.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) {
        return std::nullopt;
    }
    return url;
}

} // namespace DefaultsBridging
