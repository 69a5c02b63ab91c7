#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "microphones/HIDUSBDelegateHelper.h"
#include "microphones/RFDevice.h"

struct Notification;

// Keeps the announced microphones, chooses the one the application works with (warning about any further one),
// and turns that microphone's input reports into command words for the main window. Everything runs on the main
// thread, where the watcher's notifications are posted.
class HIDUSBDelegate : public QObject
{
public:
    // What choosing a microphone writes outside the settings this class owns.
    struct Calls
    {
        // Makes the microphone's audio input the one we record from.
        std::function<void(const HIDDevice& microphone)> setDevice;
        // Records the chosen model in "hidDevice" and "hidActive".
        std::function<void(const QString& name, bool active)> setHIDDevice;
    };

    static constexpr double kSelectionDelay = 1.5;

    explicit HIDUSBDelegate(Calls calls, QObject* parent = nullptr);
    ~HIDUSBDelegate() override;

    // Held weakly: its owner outlives this delegate or clears the link first.
    void setDelegate(HIDUSBDelegateHelper* delegate) { m_delegate = delegate; }
    HIDUSBDelegateHelper* delegate() const { return m_delegate; }

    void usbConnected(const Notification& notification);
    void usbDisconnected(const Notification& notification);
    void hidReadData(const Notification& notification);

    const QList<std::shared_ptr<RFDevice>>& devices() const { return m_devices; }
    const QString& activeKey() const { return m_activeKey; }
    const QString& lastKeyPressed() const { return m_lastKeyPressed; }

    // "PowerMicII-NS" with any report size; "SpeechMike III" and "PowerMic 4" with 9-byte reports.
    static bool isSupported(const HIDDevice& device);
    // The informative text of the warning about a second microphone of that model.
    static QString multipleMicrophonesWarning(const QString& model);
    // The report key of a report from a device of that product id; nothing when the report is not decoded.
    static std::optional<QString> reportKey(qint64 productId, const QByteArray& report);

private:
    void select();
    void choose(const std::shared_ptr<RFDevice>& device);

    Calls m_calls;
    HIDUSBDelegateHelper* m_delegate = nullptr;
    QList<std::shared_ptr<RFDevice>> m_devices;
    // Announced, waiting out the selection delay.
    QList<std::shared_ptr<RFDevice>> m_pending;
    // The chosen microphone, so its removal is recognised whether or not a main window is attached.
    std::weak_ptr<RFDevice> m_chosen;
    QString m_activeKey;
    QString m_lastKeyPressed;
};
