#pragma once

#include "dictation/PhoneDictationFollower.h"
#include "dictation/TransferTextController.h"

// Binds the reports of one observer to the dictation it was opened for; the road tells the current dictation from
// an earlier one, and drops the reports of one it no longer follows.
class PhoneDictationFollower::ObserverDelegate : public WirelessWebsocketHelperDelegate
{
public:
    ObserverDelegate(PhoneDictationFollower& road, quint64 serial) : m_road(road), m_serial(serial) {}

    void onTextReceived(const Dictation& dictationObject) override { m_road.observerText(m_serial, dictationObject); }
    void onFinalTextReceived(const Dictation& dictationObject) override
    {
        m_road.observerFinal(m_serial, dictationObject);
    }
    void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) override
    {
        m_road.observerError(m_serial, alertUser, displayMessage, forceLogout);
    }
    void onQuickStartStop() override {}
    // Every end of an observer comes with its final text or its error report; "not ready" adds nothing.
    void setSocketReady(bool) override {}
    QString lastSNSContext() const override { return TransferTextController::shared().lastSNSContext(); }
    // The pad that counts is the one this dictation goes into, not whichever is open now.
    bool isScratchpadOpen() const override { return m_road.observerGoesToScratchPad(m_serial); }

private:
    PhoneDictationFollower& m_road;
    quint64 m_serial;
};
