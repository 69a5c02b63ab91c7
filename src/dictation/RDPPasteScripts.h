#pragma once

#include <QString>
#include <functional>

// The remote-desktop compatible paste ("lazyPasteRDP"), done natively: when a remote-desktop client is frontmost,
// focus goes to Quillmarsh and back to the client, so that the client hands the clipboard to its remote session,
// and the paste chord follows half a second later; any other frontmost application gets the paste chord at once.
class RDPPasteScripts
{
public:
    RDPPasteScripts() = delete;

    // Direct objects the two callers pass along, for the log.
    static const QString lazyPasteNote;
    static const QString externalPasteNote;

    // Prepares the paste handler. There is nothing to compile here; kept so that the callers that reload it when
    // the remote-desktop setting changes stay as they are.
    static void loadRDPPasteScript();
    // Runs the paste handler now; the keystroke may follow later (see above).
    static void lazyPasteRDP(const QString& note);
    // True while a paste started by lazyPasteRDP() has not sent its keystroke yet.
    static bool isPasting();
    // Runs done once no paste is pending (at once when none is).
    static void whenIdle(std::function<void()> done);
    // Forgets pending pastes and waiters. For tests.
    static void resetForTesting();
    // Seconds between re-activating the remote-desktop client and the paste chord.
    static constexpr double clientSettleSeconds = 0.5;
};
