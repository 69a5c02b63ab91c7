#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <optional>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "core/DataManager.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "preferences/DebugLoggingExpiry.h"
#include "preferences/InputDeviceAccess.h"

// The computer's audio inputs as a test sets them, and the inputs chosen.
struct FakeInputDevices
{
    std::optional<QStringList> devices = QStringList{QStringLiteral("USB Headset"), QStringLiteral("Webcam")};
    QStringList chosen;
    // The system's default input; empty when it names none.
    QString defaultInput;

    InputDeviceAccess access()
    {
        return {[this] { return devices; }, [this](const QString& name) { chosen.append(name); },
                [this] { return defaultInput; }};
    }
};

// Every setting as it is stored (not its default), and the clipboard history under its plain key.
inline QVariantMap storedSettings()
{
    QVariantMap out;
    for (const DefaultsKeyBase* key : SettingsKeys::all()) {
        if (UserDefaults::standard().hasStoredValue(key->name())) {
            out.insert(key->name(), UserDefaults::standard().storedValue(key->name()));
        }
    }
    return out;
}

// The user picks an item from the combo box's list, as its popup does it.
inline void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The user replaces the text of a field and presses Return.
inline void typeAndReturn(QLineEdit* field, const QString& text)
{
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, text);
    }
    QTest::keyClick(field, Qt::Key_Return);
}

// Settings, notifications, dialogs and the fake clock start fresh for each test; the app-wide notifications the
// preferences post are recorded.
class PreferencesTest : public ::testing::Test
{
protected:
    struct Posted
    {
        QString name;
        QVariantMap userInfo;
    };

    void SetUp() override
    {
        UserDefaults::resetForTests();
        FakePlatform::installFresh();
        DataManager::shared().resetForTesting();
        DebugLoggingExpiry::shared().resetForTesting();
        for (const QString& name : {NotificationNames::micModeChanged, NotificationNames::clientNameChanged,
                                    NotificationNames::bufferSizeChanged, NotificationNames::RDPModeChanged,
                                    NotificationNames::wmConnectionTypeChange}) {
            m_tokens.append(NotificationCenter::shared().addObserver(name, nullptr, [this](const Notification& n) {
                posted.append({n.name, n.userInfo});
            }));
        }
    }
    void TearDown() override
    {
        for (NotificationCenter::ObserverToken token : m_tokens) {
            NotificationCenter::shared().removeObserver(token);
        }
        DebugLoggingExpiry::shared().resetForTesting();
        DataManager::shared().resetForTesting();
        UserDefaults::resetForTests();
    }

    FakeDialogs& dialogs() { return FakePlatform::current().fakeDialogs(); }
    FakeScheduler& clock() { return FakePlatform::current().fakeScheduler(); }
    QStringList toastTexts()
    {
        QStringList out;
        for (const FakeDialogs::Shown& toast : dialogs().toasts) {
            out.append(toast.transient.text);
        }
        return out;
    }
    QStringList alertTitles()
    {
        QStringList out;
        for (const FakeDialogs::Alert& alert : dialogs().alerts) {
            out.append(alert.title);
        }
        return out;
    }
    QStringList postedNames() const
    {
        QStringList out;
        for (const Posted& p : posted) {
            out.append(p.name);
        }
        return out;
    }
    // Lets the queued "did appear" calls of shown views run.
    static void settle() { QCoreApplication::processEvents(); }

    QList<Posted> posted;

private:
    QList<NotificationCenter::ObserverToken> m_tokens;
};
