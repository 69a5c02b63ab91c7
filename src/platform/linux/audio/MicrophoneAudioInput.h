#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Finds the audio input of a dictation microphone from its HID node. A USB dictation microphone is one USB device
// with a HID interface (its buttons and light) and an audio interface (its sound card); sound servers name the
// card's inputs after the card's udev id ("alsa_input.usb-Nuance_PowerMic_4-00.mono-fallback" on PulseAudio and
// PipeWire) and describe them by product and profile ("PowerMic 4 Mono").
namespace MicrophoneAudioInput {

struct Input
{
    QString id; // the sound server's name of the input
    QString description;
};

// What the sound cards on the same USB device as the hidraw node hidPath are called in input ids: each card's udev
// id (built from the USB device's manufacturer, product and serial and the card's interface number, as udev does)
// and its ALSA card id ("CARD=PowerMic4").
QStringList soundCardNames(const QString& hidPath, const QString& sysfsRoot);

// The index in inputs of the microphone's input: one of its sound card's inputs, else the last input whose
// description holds the product name; -1 when none. Monitors of outputs never count.
int find(const QList<Input>& inputs, const QString& hidPath, const QString& product,
         const QString& sysfsRoot = QStringLiteral("/sys"));

} // namespace MicrophoneAudioInput
