#include "platform/linux/HidReportDescriptor.h"

#include <QList>
#include <algorithm>

namespace {

// Item tags (HID 1.11, 6.2.2): main items Input, Collection, End Collection; global items Report Size,
// Report ID, Report Count, Push, Pop.
constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kMainInput = 0x8;
constexpr int kGlobalReportSize = 0x7;
constexpr int kGlobalReportId = 0x8;
constexpr int kGlobalReportCount = 0x9;
constexpr int kGlobalPush = 0xA;
constexpr int kGlobalPop = 0xB;
constexpr unsigned char kLongItem = 0xFE;
// The longest report the kernel accepts (HID_MAX_BUFFER_SIZE less the number byte), in bits: it refuses to bind a
// device that declares a longer one, so such a descriptor is not one hidraw hands out whole, and the watcher would
// size its reads after a made-up length.
constexpr quint64 kMaxReportBits = (16384 - 1) * 8;

struct Globals
{
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    int reportId = 0;
};

} // namespace

int HidReportDescriptor::maxInputReportSize() const
{
    int largest = 0;
    for (int bytes : inputReportBytes) {
        largest = std::max(largest, bytes);
    }
    if (largest == 0) {
        return 0;
    }
    return largest + (numberedReports ? 1 : 0);
}

HidReportDescriptor HidReportDescriptor::parse(const QByteArray& descriptor)
{
    HidReportDescriptor result;
    QMap<int, quint64> bits;
    Globals globals;
    QList<Globals> stack;
    const auto byteAt = [&](qsizetype at) { return static_cast<unsigned char>(descriptor.at(at)); };
    qsizetype at = 0;
    while (at < descriptor.size()) {
        const unsigned char prefix = byteAt(at);
        if (prefix == kLongItem) {
            // Long items carry nothing the report lengths depend on.
            if (at + 2 >= descriptor.size() || at + 3 + byteAt(at + 1) > descriptor.size()) {
                return result;
            }
            at += 3 + byteAt(at + 1);
            continue;
        }
        const int sizeCode = prefix & 0x3;
        const int size = sizeCode == 3 ? 4 : sizeCode;
        const int type = (prefix >> 2) & 0x3;
        const int tag = prefix >> 4;
        if (at + 1 + size > descriptor.size()) {
            return result;
        }
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<quint32>(byteAt(at + 1 + i)) << (8 * i);
        }
        at += 1 + size;

        if (type == kTypeGlobal) {
            switch (tag) {
            case kGlobalReportSize:
                globals.reportSize = value;
                break;
            case kGlobalReportCount:
                globals.reportCount = value;
                break;
            case kGlobalReportId:
                globals.reportId = static_cast<int>(value);
                result.numberedReports = true;
                break;
            case kGlobalPush:
                stack.append(globals);
                break;
            case kGlobalPop:
                if (!stack.isEmpty()) {
                    globals = stack.takeLast();
                }
                break;
            default:
                break;
            }
        } else if (type == kTypeMain && tag == kMainInput) {
            // One item adds less than 2^64 bits and the sum so far is at most kMaxReportBits: no overflow.
            quint64& sum = bits[globals.reportId];
            sum += static_cast<quint64>(globals.reportSize) * globals.reportCount;
            if (sum > kMaxReportBits) {
                return result;
            }
        }
    }
    for (auto it = bits.cbegin(); it != bits.cend(); ++it) {
        result.inputReportBytes.insert(it.key(), static_cast<int>((it.value() + 7) / 8));
    }
    result.valid = true;
    return result;
}
