#pragma once

#include <QString>
#include <QStringList>

#include "platform/Facility.h"

// Input devices. Choosing one selects the device our own capture uses.
class AudioDevices : public Facility
{
public:
    virtual QStringList inputDeviceNames() const = 0;
    virtual QString defaultInputName() const = 0;
    virtual bool selectInput(const QString& name) = 0;
    virtual QString selectedInputName() const = 0;
    virtual bool microphoneAuthorized() const { return true; }

    // The name of the input that records the dictation microphone whose buttons are the HID device at hidPath
    // (product: its product name, e.g. "PowerMic 4"); "" when no input is its. Sound servers name an input after
    // the product and its profile ("PowerMic 4 Mono"), so without better knowledge the last input whose name holds
    // the product name is taken.
    virtual QString inputOfMicrophone(const QString& hidPath, const QString& product) const
    {
        Q_UNUSED(hidPath);
        const QStringList names = inputDeviceNames();
        const int found = lastNameHolding(names, product);
        return found < 0 ? QString() : names.at(found);
    }

    // The index of the last name that holds product (ignoring case), leaving out the monitors of outputs, which
    // sound servers list as inputs named after their output; -1 when none.
    static int lastNameHolding(const QStringList& names, const QString& product)
    {
        if (product.trimmed().isEmpty()) {
            return -1;
        }
        for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i) {
            const QString& name = names.at(i);
            if (name.contains(product.trimmed(), Qt::CaseInsensitive) &&
                !name.startsWith(QLatin1String("Monitor of "), Qt::CaseInsensitive)) {
                return i;
            }
        }
        return -1;
    }
};
