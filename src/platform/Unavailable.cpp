/*
 * Gives every platform facility an implementation that reports itself unavailable and turns each
 * request into a refusal or a no-op. The Missing template sits between each facility interface and
 * its no-op class: it keeps the reason passed to the factory and answers isAvailable and
 * unavailableReason, so the subclasses only override the facility's own operations. Methods with
 * an error or failure out-parameter copy that same reason into it when one is given. The factories
 * in namespace Unavailable return each object as its interface type, so callers hold it like any
 * other backend.
 */
#include "platform/Unavailable.h"

#include "platform/Platform.h"

namespace {

// Base must declare isAvailable and unavailableReason as virtual; the reason is taken by value and
// moved in, so a temporary string costs no copy.
template <typename Base> class Missing : public Base
{
public:
    explicit Missing(QString why) : m_why(std::move(why)) {}
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return m_why; }

private:
    QString m_why;
};

class NoPasteboard : public Missing<Pasteboard>
{
public:
    using Missing::Missing;
    // No text is ever present, and setText returns false so a caller knows nothing was copied.
    QString text() const override { return {}; }
    void clear() override {}
    bool setText(const QString&) override { return false; }
};

class NoKeySynth : public Missing<KeySynth>
{
public:
    using Missing::Missing;
    // False from each call means no key event was produced, so a paste the caller relies on did
    // not happen.
    bool sendPaste() override { return false; }
    bool sendKey(std::uint32_t) override { return false; }
    bool typeText(const QString&) override { return false; }
};

class NoWorkspace : public Missing<Workspace>
{
public:
    using Missing::Missing;
    // With no frontmost application, the inherited Workspace::hasKeyboardFocus always answers
    // false.
    std::optional<Application> frontmostApplication() const override { return std::nullopt; }
    bool activate(const Application&) override { return false; }
    // The completion runs at once, before openUrl returns, with false for "not opened".
    void openUrl(const QUrl&, std::function<void(bool)> completion) override { completion(false); }
    bool hasCompositor() const override { return false; }
    qint64 ownPid() const override { return 0; }
};

class NoKeyMonitors : public Missing<KeyMonitors>
{
public:
    using Missing::Missing;
    // The callbacks are dropped and never run; 0 comes back as the id, and removeMonitor ignores
    // whatever id it gets.
    MonitorId addGlobalMonitor(std::function<void(const KeyEvent&)>) override { return 0; }
    MonitorId addLocalMonitor(std::function<bool(const KeyEvent&)>) override { return 0; }
    void removeMonitor(MonitorId) override {}
};

class NoInputTrust : public Missing<InputTrust>
{
public:
    using Missing::Missing;
    // Never trusted, and openSettings reports that no settings could be opened.
    bool isTrusted() const override { return false; }
    bool openSettings() override { return false; }
};

class NoAudioInput : public Missing<AudioInput>
{
public:
    using Missing::Missing;
    // The buffer handler is never stored or called, so no audio arrives.
    bool start(const QString&, int, BufferHandler, QString* error) override
    {
        if (error) {
            *error = unavailableReason();
        }
        return false;
    }
    void stop() override {}
    bool isRunning() const override { return false; }
    // Both meters read zero, as for silence.
    float level() const override { return 0.0f; }
    float peakLevel() const override { return 0.0f; }
};

class NoAudioDevices : public Missing<AudioDevices>
{
public:
    using Missing::Missing;
    // The device list is empty, and selectInput refuses every name, so selectedInputName stays
    // empty.
    QStringList inputDeviceNames() const override { return {}; }
    QString defaultInputName() const override { return {}; }
    bool selectInput(const QString&) override { return false; }
    QString selectedInputName() const override { return {}; }
    bool microphoneAuthorized() const override { return false; }
};

class NoAudioFileWriter : public Missing<AudioFileWriter>
{
public:
    using Missing::Missing;
    // A null file means the recording could not start; the reason goes into error when the caller
    // asked for it.
    std::unique_ptr<File> open(const QString&, Format, int, int, QString* error) override
    {
        if (error) {
            *error = unavailableReason();
        }
        return nullptr;
    }
};

class NoHid : public Missing<HidBackend>
{
public:
    using Missing::Missing;
    QList<DeviceInfo> enumerate(const QList<Match>&) const override { return {}; }
    // 0 is the failed handle; only failure->reason is written, and accessDenied keeps whatever the
    // caller put there.
    Handle open(const QString&, OpenFailure* failure) override
    {
        if (failure) {
            failure->reason = unavailableReason();
        }
        return 0;
    }
    void close(Handle) override {}
    // Nothing is ever open, so every handle fails at once.
    QList<Handle> wait(const QList<Handle>& handles, int) override { return handles; }
    void wake() override {}
    // Every read reports failure, so a reader loop treats the handle as gone at once.
    QByteArray read(Handle, int, int, bool* failed) override
    {
        if (failed) {
            *failed = true;
        }
        return {};
    }
    bool write(Handle, const QByteArray&, QString* error) override
    {
        if (error) {
            *error = unavailableReason();
        }
        return false;
    }
};

class NoKeychain : public Missing<Keychain>
{
public:
    using Missing::Missing;
    // All three keychain calls finish synchronously through fail, before they return.
    void read(const QString&, const QString&, Completion done) override { fail(done); }
    void write(const QString&, const QString&, const QString&, Completion done) override { fail(done); }
    void remove(const QString&, const QString&, Completion done) override { fail(done); }

private:
    // An empty completion is skipped; otherwise it gets a Result built from two false flags, an
    // empty value and the reason.
    void fail(const Completion& done) const
    {
        if (done) {
            done(Result{false, false, {}, unavailableReason()});
        }
    }
};

class NoPowerEvents : public Missing<PowerEvents>
{
public:
    using Missing::Missing;
    // The handlers are dropped, so no sleep, wake, lock or unlock event is ever delivered.
    void setHandlers(Handlers) override {}
};

class NoSleepInhibitor : public Missing<SleepInhibitor>
{
public:
    using Missing::Missing;
    // Nothing is held, so isHeld stays false and release has nothing to undo.
    bool hold(const QString&) override { return false; }
    void release() override {}
    bool isHeld() const override { return false; }
};

class NoNetworkStatus : public Missing<NetworkStatus>
{
public:
    using Missing::Missing;
    // Status stays Unknown, since start drops the callback and never reports a change.
    Status status() const override { return Status::Unknown; }
    void start(std::function<void(Status)>) override {}
};

class NoRelauncher : public Missing<Relauncher>
{
public:
    using Missing::Missing;
    // False tells the caller no new process was started.
    bool relaunch(double, const QStringList&, const QString&) override { return false; }
};

class NoSystemInfo : public Missing<SystemInfoSource>
{
public:
    using Missing::Missing;
    // A well-formed all-zero version string rather than an empty one.
    QString osVersion() const override { return QStringLiteral("0.0.0"); }
    QString computerName() const override { return {}; }
};

class NoDialogs : public Missing<Dialogs>
{
public:
    using Missing::Missing;
    // Nothing is shown; confirm answers false, as if the user declined.
    void showAlert(const QString&, const QString&, WindowLevel) override {}
    void showLinkAlert(const QString&, const QString&, const QString&, WindowLevel) override {}
    bool confirm(const QString&, const QString&, const QString&, WindowLevel) override { return false; }
    void showToast(QWidget*, const Transient&) override {}
    void showPopup(QWidget*, const Transient&) override {}
};

// Without a way to find another instance, this process simply runs on its own.
class NoSingleInstance : public Missing<SingleInstance>
{
public:
    using Missing::Missing;
    // Always the primary; sendToPrimary fails because no other instance is known, and the link
    // handler is dropped, so no forwarded link ever arrives.
    bool becomePrimary() override { return true; }
    bool sendToPrimary(const QString&) override { return false; }
    void setLinkHandler(LinkHandler) override {}
};

} // namespace

namespace Unavailable {
// Each factory copies why into a new object and hands its sole ownership to the caller; the
// returned objects share nothing.
std::unique_ptr<Pasteboard> pasteboard(const QString& why)
{
    return std::make_unique<NoPasteboard>(why);
}
std::unique_ptr<KeySynth> keySynth(const QString& why)
{
    return std::make_unique<NoKeySynth>(why);
}
std::unique_ptr<Workspace> workspace(const QString& why)
{
    return std::make_unique<NoWorkspace>(why);
}
std::unique_ptr<KeyMonitors> keyMonitors(const QString& why)
{
    return std::make_unique<NoKeyMonitors>(why);
}
std::unique_ptr<InputTrust> inputTrust(const QString& why)
{
    return std::make_unique<NoInputTrust>(why);
}
std::unique_ptr<AudioInput> audioInput(const QString& why)
{
    return std::make_unique<NoAudioInput>(why);
}
std::unique_ptr<AudioDevices> audioDevices(const QString& why)
{
    return std::make_unique<NoAudioDevices>(why);
}
std::unique_ptr<AudioFileWriter> audioFileWriter(const QString& why)
{
    return std::make_unique<NoAudioFileWriter>(why);
}
std::unique_ptr<HidBackend> hid(const QString& why)
{
    return std::make_unique<NoHid>(why);
}
std::unique_ptr<Keychain> keychain(const QString& why)
{
    return std::make_unique<NoKeychain>(why);
}
std::unique_ptr<PowerEvents> powerEvents(const QString& why)
{
    return std::make_unique<NoPowerEvents>(why);
}
std::unique_ptr<SleepInhibitor> sleepInhibitor(const QString& why)
{
    return std::make_unique<NoSleepInhibitor>(why);
}
std::unique_ptr<NetworkStatus> networkStatus(const QString& why)
{
    return std::make_unique<NoNetworkStatus>(why);
}
std::unique_ptr<Relauncher> relauncher(const QString& why)
{
    return std::make_unique<NoRelauncher>(why);
}
std::unique_ptr<SystemInfoSource> systemInfo(const QString& why)
{
    return std::make_unique<NoSystemInfo>(why);
}
std::unique_ptr<Dialogs> dialogs(const QString& why)
{
    return std::make_unique<NoDialogs>(why);
}
std::unique_ptr<SingleInstance> singleInstance(const QString& why)
{
    return std::make_unique<NoSingleInstance>(why);
}
} // namespace Unavailable
