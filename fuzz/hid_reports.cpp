// What a HID microphone hands us: its report descriptor (read from sysfs) and its input reports. The first byte
// says which, and for a report which product sent it.
#include "FuzzCheck.h"
#include "microphones/HIDKeyMapping.h"
#include "microphones/HIDUSBDelegate.h"
#include "platform/linux/HidReportDescriptor.h"

namespace {

void checkDescriptor(const QByteArray& descriptor)
{
    const HidReportDescriptor parsed = HidReportDescriptor::parse(descriptor);
    if (!parsed.valid) {
        FUZZ_CHECK(parsed.inputReportBytes.isEmpty());
        FUZZ_CHECK(parsed.maxInputReportSize() == 0);
        return;
    }
    // The watcher reads and pads reports to this length.
    for (const int bytes : parsed.inputReportBytes) {
        FUZZ_CHECK(bytes >= 0);
        FUZZ_CHECK(parsed.maxInputReportSize() >= bytes);
    }
    FUZZ_CHECK(parsed.maxInputReportSize() >= 0);
}

void checkReport(qint64 productId, const QByteArray& report)
{
    const std::optional<QString> key = HIDUSBDelegate::reportKey(productId, report);
    const bool longFamily = productId == 0x0C1C || productId == 0x0C1D || productId == 0x0064;
    if (longFamily) {
        FUZZ_CHECK(key.has_value() == (report.size() >= 9));
    } else if (productId == 0x1001) {
        FUZZ_CHECK(key.has_value() == (report.size() >= 3));
    } else {
        FUZZ_CHECK(!key);
    }
    if (!key) {
        return;
    }
    // Three bytes in decimal.
    FUZZ_CHECK(key->size() >= 3 && key->size() <= 9);
    for (const QChar c : *key) {
        FUZZ_CHECK(c.isDigit());
    }
    const std::optional<QString> button = HIDKeyMapping::lookup(
        longFamily ? HIDKeyMapping::longReportButtons() : HIDKeyMapping::shortReportButtons(), *key);
    if (button) {
        HIDKeyMapping::lookup(HIDKeyMapping::standardCommands(), *button);
        HIDKeyMapping::lookup(HIDKeyMapping::quillmarshCommands(), *button);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        checkDescriptor(FuzzCheck::bytes(data + 1, size - 1));
        return 0;
    }
    static const qint64 products[] = {0x0C1C, 0x0C1D, 0x0064, 0x1001, 0x0911};
    const qint64 productId = products[(data[0] >> 1) % std::size(products)];
    checkReport(productId, FuzzCheck::bytes(data + 1, size - 1));
    return 0;
}
