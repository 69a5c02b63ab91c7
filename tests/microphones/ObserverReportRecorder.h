/*
 * Records each callback of an observed phone dictation as a short line in reports, and answers the
 * delegate's context and scratchpad queries from public fields that the test sets. The optional
 * onFinal and onError hooks run after their line is recorded, so a test can act at that moment.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "core/Dictation.h"
#include "microphones/WirelessWebsocketHelperDelegate.h"

// The window side of an observed phone dictation, for tests. Records the reports as short lines: "partial <kind>
// <text>", "final <text>", "error <alert> <logout> <message>", "ready true|false".
class ObserverReportRecorder : public WirelessWebsocketHelperDelegate
{
public:
    void onTextReceived(const Dictation& d) override
    {
        // An absent kind or text is written as empty text, leaving the spaces in place.
        reports.append(QStringLiteral("partial ") + d.data->kind.value_or(QString()) + QLatin1Char(' ') +
                       d.data->text.value_or(QString()));
    }
    void onFinalTextReceived(const Dictation& d) override
    {
        reports.append(QStringLiteral("final ") + d.data->text.value_or(QString()));
        if (onFinal) {
            // Runs after the line is appended, so the hook already sees the final report.
            onFinal();
        }
    }
    void onWSError(bool alertUser, const QString& message, bool forceLogout) override
    {
        reports.append(QStringLiteral("error %1 %2 ").arg(alertUser).arg(forceLogout) + message);
        if (onError) {
            onError();
        }
    }
    void onQuickStartStop() override { reports.append(QStringLiteral("quick stop")); }
    void setSocketReady(bool ready) override
    {
        reports.append(ready ? QStringLiteral("ready true") : QStringLiteral("ready false"));
    }
    QString lastSNSContext() const override { return context; }
    bool isScratchpadOpen() const override { return scratchpadOpen; }

    QStringList reports;
    QString context;
    bool scratchpadOpen = false;
    std::function<void()> onFinal;
    std::function<void()> onError;
};
