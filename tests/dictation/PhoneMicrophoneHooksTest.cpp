#include <gtest/gtest.h>

#include <QPointer>

#include "DictationTestSupport.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophoneHooks.h"

namespace {

class PhoneMicrophoneHooksTest : public DictationTest
{
protected:
    void TearDown() override
    {
        delete m_window.data();
        DictationTest::TearDown();
    }
    QPointer<MicViewController> m_window;
};

// The main window has children of every kind (layouts, widgets, its frame); the phone road must be found as
// itself, once, and never taken for one of them.
TEST_F(PhoneMicrophoneHooksTest, TheMainWindowGetsOnePhoneRoadAmongItsOtherChildren)
{
    m_window = MicViewController::openMainWindow();
    ASSERT_TRUE(m_window);
    ASSERT_FALSE(m_window->children().isEmpty());
    MainWindowHooks hooks;
    PhoneMicrophoneHooks::install(hooks);

    hooks.reRegisterDestination(MainWindowHooks::ReRegistration::recordingModeChange);
    hooks.reRegisterDestination(MainWindowHooks::ReRegistration::clientNameChange);

    const QList<QObject*> roads =
        m_window->findChildren<QObject*>(QStringLiteral("quillmarshPhoneRoad"), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(roads.size(), 1);
}

} // namespace
