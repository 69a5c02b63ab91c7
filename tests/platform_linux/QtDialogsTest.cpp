/*
 * Tests the Linux Qt dialogs. Modal alerts, link alerts and confirmations are inspected from
 * inside their own nested event loop. Toasts and popups are found as named direct children of a
 * shown view and moved through time with the fake scheduler. Each test gets a fresh FakePlatform,
 * so timed fades and closes happen only when a test calls advance, and pendingCount shows whether
 * anything is still scheduled. Modal calls block, so a test arms whileModal first and then calls
 * the dialog method; the queued callback runs once the box's loop spins.
 */
#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "platform/linux/QtDialogs.h"

namespace {

class QtDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh fake platform per test means schedule entries from one test never reach the
        // next.
        m_scheduler = &FakePlatform::installFresh().fakeScheduler();
        m_view = std::make_unique<QWidget>();
        // The shown 500 by 300 view is the base of the toast geometry checks, e.g. a lower-right
        // toast at x = 500 - 360.
        m_view->resize(500, 300);
        m_view->show();
    }
    void TearDown() override
    {
        // The view goes first so its toasts and popups die with it; then deleteLater deletions are
        // flushed so no widget outlives the test.
        m_view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<QWidget*> toasts() const
    {
        // Only direct children count, so the labels inside a toast are never mistaken for toasts.
        return m_view->findChildren<QWidget*>(QStringLiteral("NotificationView"), Qt::FindDirectChildrenOnly);
    }
    QList<QWidget*> popups() const
    {
        return m_view->findChildren<QWidget*>(QStringLiteral("PopupMessage"), Qt::FindDirectChildrenOnly);
    }
    // Popups close through deleteLater, so tests call this before checking that a QPointer to a
    // closed popup has turned null.
    static void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Runs `inspect` against the modal box once its nested event loop is running, then lets it close.
    static void whileModal(std::function<void(QMessageBox&)> inspect)
    {
        // The only real timer here: it does not measure time, it just gets a turn inside the nested loop.
        QTimer::singleShot(0, qApp, [inspect = std::move(inspect)]() {
            // Inside the nested loop the active modal widget is the box under test; null means the
            // dialog method opened no modal QMessageBox.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspect(*box);
            // If the inspection already answered the box, nothing is left to do; otherwise done(0)
            // ends the nested loop so the dialog call returns instead of hanging.
            if (box->isVisible()) {
                box->done(0);
            }
        });
    }

    // Gives the texts in the box's button order, so an alert with one OK button yields exactly
    // {"OK"}.
    static QStringList buttonTexts(const QMessageBox& box)
    {
        QStringList texts;
        for (QAbstractButton* button : box.buttons()) {
            texts << button->text();
        }
        return texts;
    }

    // Matches on visible text and returns null when no button has it, so callers that click the
    // result rely on the text existing.
    static QPushButton* buttonNamed(QMessageBox& box, const QString& text)
    {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == text) {
                return qobject_cast<QPushButton*>(button);
            }
        }
        return nullptr;
    }

    FakeScheduler* m_scheduler = nullptr;
    // Constructed with the fixture, before SetUp installs the fake platform.
    QtDialogs m_dialogs;
    std::unique_ptr<QWidget> m_view;
};

TEST_F(QtDialogsTest, AlertShowsTitleAsTextMessageAsInformationAndOneOkButtonAboveOtherWindows)
{
    bool inspected = false;
    whileModal([&](QMessageBox& box) {
        inspected = true;
        EXPECT_EQ(box.text(), QStringLiteral("Network Error"));
        // The message holds markup; together with the PlainText check this shows it is displayed
        // literally, not rendered.
        EXPECT_EQ(box.informativeText(), QStringLiteral("No connection <b>now</b>"));
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(buttonTexts(box), QStringList{QStringLiteral("OK")});
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(box.isModal());
        // Clicking OK closes the box itself, so the done(0) in whileModal is skipped.
        buttonNamed(box, QStringLiteral("OK"))->click();
    });
    // Blocks in the box's loop until the queued inspection closes it; only then is inspected
    // checked.
    m_dialogs.showAlert(QStringLiteral("Network Error"), QStringLiteral("No connection <b>now</b>"),
                        Dialogs::WindowLevel::Floating);
    EXPECT_TRUE(inspected);
}

TEST_F(QtDialogsTest, LinkAlertHasTheLinkSelectedForCopyingUnderTheMessageAndReturnStillCloses)
{
    const QString link = QStringLiteral("https://portal.example/USA/dr.smith");
    bool inspected = false;
    whileModal([&](QMessageBox& box) {
        inspected = true;
        EXPECT_EQ(box.text(), QStringLiteral("Unable to Open Link"));
        auto* field = box.findChild<QLineEdit*>(QStringLiteral("linkField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), link);
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_TRUE(field->isVisible());
        // The whole link starts selected and the field has focus, so it can be copied straight
        // away.
        EXPECT_EQ(field->selectedText(), link);
        EXPECT_EQ(box.focusWidget(), field);
        const auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        // The field's top edge must be at or below the informative label's bottom edge, both
        // mapped into box coordinates.
        EXPECT_GE(field->mapTo(&box, QPoint(0, 0)).y(), message->mapTo(&box, QPoint(0, message->height())).y());
        // Return pressed in the read-only field must still close the box, so the field does not
        // swallow the key.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(box.isVisible());
    });
    m_dialogs.showLinkAlert(QStringLiteral("Unable to Open Link"), QStringLiteral("Copy it:"), link,
                            Dialogs::WindowLevel::Floating);
    EXPECT_TRUE(inspected);
}

TEST_F(QtDialogsTest, AlertAtNormalLevelIsNotKeptOnTop)
{
    // Starts true so the check fails if the inspection never runs.
    bool onTop = true;
    whileModal([&](QMessageBox& box) { onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint); });
    m_dialogs.showAlert(QStringLiteral("Notice"), QStringLiteral("x"), Dialogs::WindowLevel::Normal);
    EXPECT_FALSE(onTop);
}

TEST_F(QtDialogsTest, ConfirmIsTrueOnlyForTheFirstButton)
{
    enum class Answer { First, Second, Escape, CloseWindow };
    // Only the first button gives true; Cancel, reject (what Escape does) and closing the window
    // all give false.
    const struct
    {
        Answer answer;
        bool expected;
    } cases[] = {{Answer::First, true}, {Answer::Second, false}, {Answer::Escape, false}, {Answer::CloseWindow, false}};

    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        bool inspected = false;
        // A new inspection is armed on every pass, because each confirm call opens its own box.
        whileModal([&](QMessageBox& box) {
            inspected = true;
            EXPECT_EQ(box.text(), QStringLiteral("Are you sure you want to delete this item"));
            EXPECT_EQ(box.icon(), QMessageBox::Warning);
            EXPECT_EQ(buttonTexts(box).size(), 2);
            EXPECT_TRUE(buttonTexts(box).contains(QStringLiteral("OK")));
            EXPECT_TRUE(buttonTexts(box).contains(QStringLiteral("Cancel")));
            // A Floating confirm is kept on top, like a Floating alert.
            EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            switch (c.answer) {
            case Answer::First:
                buttonNamed(box, QStringLiteral("OK"))->click();
                break;
            case Answer::Second:
                buttonNamed(box, QStringLiteral("Cancel"))->click();
                break;
            case Answer::Escape:
                box.reject();
                break;
            case Answer::CloseWindow:
                box.close();
                break;
            }
        });
        EXPECT_EQ(m_dialogs.confirm(QStringLiteral("Are you sure you want to delete this item"), QStringLiteral("OK"),
                                    QStringLiteral("Cancel"), Dialogs::WindowLevel::Floating),
                  c.expected);
        EXPECT_TRUE(inspected);
    }
}

TEST_F(QtDialogsTest, ToastStandsAtTheLowerRightWithTheCheckMarkAndRightAlignedPlainText)
{
    // The braces hold text, seconds, width, height and font pixel size, as the checks on each
    // field below show.
    m_dialogs.showToast(m_view.get(), {QStringLiteral("Hot Key <i>Updated</i>"), 1, 350, 26, 12.0});

    ASSERT_EQ(toasts().size(), 1);
    QWidget* toast = toasts().first();
    // x = 500 - 360 = 140 leaves 10 px right of the 350 wide toast; y = 300 - 26 = 274 puts its
    // bottom on the view's bottom.
    EXPECT_EQ(toast->geometry(), QRect(500 - 360, 300 - 26, 350, 26));
    EXPECT_TRUE(toast->isVisible());
    auto* text = toast->findChild<QLabel*>(QStringLiteral("NotificationText"));
    ASSERT_NE(text, nullptr);
    // A check mark and a space are prefixed, and the markup stays literal because the format is
    // plain text.
    EXPECT_EQ(text->text(), QStringLiteral("\u2705 Hot Key <i>Updated</i>"));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->alignment().testFlag(Qt::AlignRight));
    EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(text->font().pixelSize(), 12);
    EXPECT_FALSE(text->autoFillBackground());
    // The text is drawn at about 80% opacity, checked to within 0.01.
    EXPECT_NEAR(text->palette().color(QPalette::WindowText).alphaF(), 0.8, 0.01);
}

TEST_F(QtDialogsTest, ToastContainerKeepsItsSizeWhileTheTextTakesTheCallersSizeOnItsBottomEdge)
{
    const struct
    {
        int width;
        int height;
    } sizes[] = {{350, 26}, {200, 20}, {400, 40}};
    for (const auto& s : sizes) {
        // Packs the size into one trace number, e.g. 200 by 20 becomes 200020.
        SCOPED_TRACE(s.width * 1000 + s.height);
        QWidget view;
        view.resize(600, 400);
        m_dialogs.showToast(&view, {QStringLiteral("x"), 1, s.width, s.height, 12.0});
        auto* toast = view.findChild<QWidget*>(QStringLiteral("NotificationView"));
        ASSERT_NE(toast, nullptr);
        // The container stays 350 by 26 whatever size the caller asks for.
        EXPECT_EQ(toast->size(), QSize(350, 26));
        auto* text = toast->findChild<QLabel*>(QStringLiteral("NotificationText"));
        // The label keeps the requested size with its bottom on the container's bottom: 400 by 40
        // sits at y = 26 - 40 = -14.
        EXPECT_EQ(text->geometry(), QRect(0, 26 - s.height, s.width, s.height));
    }
}

TEST_F(QtDialogsTest, ToastOnANarrowViewStartsLeftOfItsOrigin)
{
    m_view->resize(200, 100);
    m_dialogs.showToast(m_view.get(), {QStringLiteral("Saved"), 1, 350, 26, 12.0});
    ASSERT_EQ(toasts().size(), 1);
    // The same 360 offset on a 200 wide view gives x = 200 - 360 = -160, and y = 100 - 26 = 74.
    EXPECT_EQ(toasts().first()->pos(), QPoint(-160, 74));
}

TEST_F(QtDialogsTest, ToastFadesAfterItsWholeSecondsAndIsThenRemoved)
{
    // Zero seconds checks that fading starts with no wait at all.
    for (const int seconds : {0, 1, 3}) {
        SCOPED_TRACE(seconds);
        m_dialogs.showToast(m_view.get(), {QStringLiteral("Transfer Mode Updated"), seconds, 350, 26, 12.0});
        ASSERT_EQ(toasts().size(), 1);
        QPointer<QWidget> toast = toasts().first();

        if (seconds > 0) {
            // 0.01 s short of the whole seconds there must be no graphics effect yet, i.e. no
            // fade.
            m_scheduler->advance(seconds - 0.01);
            ASSERT_FALSE(toast.isNull());
            EXPECT_EQ(toast->graphicsEffect(), nullptr) << "must not fade early";
        }
        // Reaching the exact second (or advancing zero for 0 s) must start the fade, seen as a
        // graphics effect.
        m_scheduler->advance(seconds > 0 ? 0.01 : 0.0);
        ASSERT_FALSE(toast.isNull());
        EXPECT_NE(toast->graphicsEffect(), nullptr) << "fading has begun";

        // Once the fade ends the toast is deleted outright and nothing stays scheduled, so the
        // next pass starts from an empty view.
        m_scheduler->advance(QtDialogs::kFadeSeconds);
        EXPECT_TRUE(toast.isNull());
        EXPECT_TRUE(toasts().isEmpty());
        EXPECT_EQ(m_scheduler->pendingCount(), 0);
    }
}

TEST_F(QtDialogsTest, TwoToastsShareThePlaceLaterOnTopAndFadeOnTheirOwnSchedules)
{
    m_dialogs.showToast(m_view.get(), {QStringLiteral("first"), 1, 350, 26, 12.0});
    m_dialogs.showToast(m_view.get(), {QStringLiteral("second"), 3, 350, 26, 12.0});
    const QList<QWidget*> shown = toasts();
    ASSERT_EQ(shown.size(), 2);
    QPointer<QWidget> first = shown.at(0);
    QPointer<QWidget> second = shown.at(1);
    // Both take the same place; neither moves to make room for the other.
    EXPECT_EQ(first->geometry(), second->geometry());
    // Children paint in order: the last child is on top.
    EXPECT_EQ(m_view->children().last(), second.data());

    // At 1 s plus the fade the first is gone, while the 3 s toast has not yet started fading.
    m_scheduler->advance(1.0 + QtDialogs::kFadeSeconds);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->graphicsEffect(), nullptr);

    // The total is now 3 s plus two fades, past the second toast's 3 s plus one fade.
    m_scheduler->advance(2.0 + QtDialogs::kFadeSeconds);
    EXPECT_TRUE(second.isNull());
}

TEST_F(QtDialogsTest, ToastWhoseViewDiesBeforeOrDuringTheFadeLeavesNothingToDo)
{
    // 0.5 s ends the view before fading starts; 1.2 s ends it after the 1 s mark where fading has
    // begun.
    for (const double before : {0.5, 1.2}) {
        SCOPED_TRACE(before);
        auto view = std::make_unique<QWidget>();
        view->resize(400, 200);
        m_dialogs.showToast(view.get(), {QStringLiteral("Saved"), 1, 350, 26, 12.0});
        m_scheduler->advance(before);
        view.reset();
        m_scheduler->advance(5.0);
        // Anything scheduled for the toast must have run out or been dropped once its view is
        // gone.
        EXPECT_EQ(m_scheduler->pendingCount(), 0);
    }
}

TEST_F(QtDialogsTest, NoViewShowsNothing)
{
    // A null view must schedule nothing for either kind of message.
    m_dialogs.showToast(nullptr, {QStringLiteral("x"), 1, 350, 26, 12.0});
    m_dialogs.showPopup(nullptr, {QStringLiteral("x"), 1, 175, 50, 16.0});
    EXPECT_EQ(m_scheduler->pendingCount(), 0);
}

TEST_F(QtDialogsTest, PopupShowsTheTextCentredOnWhiteInAGreenFrameBesideTheView)
{
    // Moving the view changes its global rectangle, which popupPosition works from.
    m_view->move(100, 100);
    m_dialogs.showPopup(m_view.get(), {QStringLiteral("Shortcut not found <b>x</b>"), 2, 175, 80, 13.0});

    ASSERT_EQ(popups().size(), 1);
    QWidget* popup = popups().first();
    EXPECT_TRUE(popup->isVisible());
    // The popup is a top-level window while still a child of the view, so it can stand beside the
    // view.
    EXPECT_TRUE(popup->isWindow());
    EXPECT_EQ(popup->size(), QSize(175, 80));
    const QRect viewOnScreen(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
    // Position comes from popupPosition given the view's global rectangle, the popup size and the
    // screen's available area.
    EXPECT_EQ(popup->pos(),
              QtDialogs::popupPosition(viewOnScreen, QSize(175, 80), m_view->screen()->availableGeometry()));

    auto* text = popup->findChild<QLabel*>(QStringLiteral("TextView"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Shortcut not found <b>x</b>"));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(text->geometry(), QRect(0, 0, 175, 80));

    // Sample points are scaled by the image's device pixel ratio so they hit the same logical
    // pixels on high-DPI screens.
    const QImage image = text->grab().toImage();
    const QColor green(119, 195, 68);
    // Points on the top-left, left, right and bottom edges must be the frame green; (4, 70) inside
    // must be white.
    const QPoint frameSamples[] = {{0, 0}, {1, 40}, {173, 40}, {87, 78}};
    for (const QPoint& p : frameSamples) {
        EXPECT_EQ(image.pixelColor(p * image.devicePixelRatio()).rgb(), green.rgb()) << p.x() << "," << p.y();
    }
    EXPECT_EQ(image.pixelColor(QPoint(4, 70) * image.devicePixelRatio()).rgb(), QColor(Qt::white).rgb());
}

TEST_F(QtDialogsTest, PopupClosesAfterItsWholeSeconds)
{
    m_dialogs.showPopup(m_view.get(),
                        {QStringLiteral("Dictation in progress. Please wait until finished"), 3, 250, 50, 16.0});
    ASSERT_EQ(popups().size(), 1);
    QPointer<QWidget> popup = popups().first();

    // Just before 3 s the popup is still shown.
    m_scheduler->advance(2.99);
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(popup->isVisible());

    // At exactly 3 s it closes; deferred deletes must be flushed before the pointer turns null.
    m_scheduler->advance(0.01);
    processDeletes();
    EXPECT_TRUE(popup.isNull());
}

TEST_F(QtDialogsTest, PopupClosedByAClickElsewhereStaysClosedWhenItsTimeComes)
{
    // A second widget inside the view gives a place to click outside the popup.
    QWidget* other = new QWidget(m_view.get());
    other->setGeometry(0, 0, 50, 50);
    other->show();
    m_dialogs.showPopup(m_view.get(), {QStringLiteral("x"), 2, 175, 50, 16.0});
    QPointer<QWidget> popup = popups().first();

    // A click inside the popup keeps it.
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(5, 5), popup->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    // A press delivered to the popup's own label must not close it.
    QApplication::sendEvent(popup->findChild<QLabel*>(QStringLiteral("TextView")), &inside);
    EXPECT_TRUE(popup->isVisible());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), other->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on another widget closes the popup.
    QApplication::sendEvent(other, &press);
    processDeletes();
    EXPECT_TRUE(popup.isNull());

    // Its timed close must then do nothing and leave nothing scheduled.
    m_scheduler->advance(5.0);
    EXPECT_EQ(m_scheduler->pendingCount(), 0);
}

TEST_F(QtDialogsTest, PopupWhoseViewIsGoneDoesNothingWhenItsTimeComes)
{
    m_dialogs.showPopup(m_view.get(), {QStringLiteral("x"), 2, 175, 50, 16.0});
    QPointer<QWidget> popup = popups().first();
    // The popup is the view's child, so destroying the view destroys it at once.
    m_view.reset();
    EXPECT_TRUE(popup.isNull());

    m_scheduler->advance(5.0);
    EXPECT_EQ(m_scheduler->pendingCount(), 0);
    // No stray popup window may remain among the top-level widgets.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        EXPECT_NE(w->objectName(), QStringLiteral("PopupMessage"));
    }
}

TEST(QtDialogsPopupPosition, StandsBesideTheViewAndInsideTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(175, 50);
    const int gap = QtDialogs::kPopupGap;
    // View x 100 to 300, y 100 to 200 gives x = 300 + gap, y = 100 + (100 - 50) / 2 = 125. A view
    // ending at 950 leaves no room on the right, so x = 800 - gap - 175. At y 0, height 20,
    // centring gives -15, clamped to 0; at y 780 it gives 765, clamped to 800 - 50 = 750. A view
    // spanning the screen leaves no room on either side, so x = 1000 - 175 = 825 and y = 300 - 5 =
    // 295.
    const struct
    {
        const char* name;
        QRect view;
        QPoint expected;
    } cases[] = {
        {"right of the view, centred on it", QRect(100, 100, 200, 100), QPoint(300 + gap, 125)},
        {"no room on the right: left of the view", QRect(800, 100, 150, 100), QPoint(800 - gap - 175, 125)},
        {"near the top: kept inside", QRect(100, 0, 100, 20), QPoint(200 + gap, 0)},
        {"near the bottom: kept inside", QRect(100, 780, 100, 20), QPoint(200 + gap, 750)},
        {"no room on either side: inside at the right", QRect(-10, 300, 1020, 40), QPoint(825, 295)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QtDialogs::popupPosition(c.view, size, screen), c.expected);
    }
    // With no screen known there is nothing to keep inside.
    EXPECT_EQ(QtDialogs::popupPosition(QRect(900, 790, 100, 20), size, QRect()), QPoint(1000 + gap, 775));
}

} // namespace

TEST_F(QtDialogsTest, AlertIsWideEnoughForItsTitleCarriesTheIconOfItsKindAndCannotBeMinimised)
{
    int width = 0;
    Qt::WindowFlags flags;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whileModal([&](QMessageBox& box) {
        width = box.width();
        flags = box.windowFlags();
        icon = box.icon();
    });
    m_dialogs.showAlert(QStringLiteral("Network Error"), QStringLiteral("Short."), Dialogs::WindowLevel::Normal);
    // At least 420 px wide even for a short message.
    EXPECT_GE(width, 420);
    // Only the close button stays in the title bar: no minimise, no maximise.
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // The title Network Error selects the Critical icon.
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtDialogsAlertIcon, TheTitleNamesTheKind)
{
    // In these cases error and failure titles give Critical, warnings and access requests give
    // Warning, and the rest give Information.
    const std::pair<const char*, QMessageBox::Icon> cases[] = {
        {"Network Error", QMessageBox::Critical},
        {"Text Transfer Error", QMessageBox::Critical},
        {"Login Failed", QMessageBox::Critical},
        {"WARNING", QMessageBox::Warning},
        {"Microphone Access Required", QMessageBox::Warning},
        {"Success", QMessageBox::Information},
        {"Windows Reset", QMessageBox::Information},
        {"Notice", QMessageBox::Information},
    };
    for (const auto& [title, icon] : cases) {
        EXPECT_EQ(QtDialogs::alertIcon(QString::fromLatin1(title)), icon) << title;
    }
}
