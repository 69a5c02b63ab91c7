/*
 * Drives a recording BaseVC subclass through showing, hiding, closing, deletion and tab switching,
 * and checks the order of the lifecycle hooks it receives. Loading and the "will" hooks run inside
 * show or hide, and so does "did disappear", while "did appear" only arrives once posted meta-call
 * events are delivered. Each test therefore flushes those events with runPosted before looking for
 * it. The tests also check that a pending "did appear" is dropped when the view was hidden or
 * destroyed before it could run.
 */
#include <QCoreApplication>
#include <QStringList>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "core/BaseVC.h"

namespace {

// Records its life cycle, and what it saw of a field set between construction and showing.
class RecordingVC : public BaseVC
{
public:
    using BaseVC::BaseVC;

    // Every hook call in the order this object saw it; tests clear it to look at a single phase.
    QStringList calls;
    // A test sets this after construction and before show; viewDidLoad copies it into its record,
    // which proves the load runs after construction and not inside it.
    QString handedOver;
    // A record that outlives the view.
    QStringList* outside = nullptr;

protected:
    // The load entry carries handedOver, so "load:" with nothing after it means no value had been
    // set.
    void viewDidLoad() override { note(QStringLiteral("load:") + handedOver); }
    void viewWillAppear() override { note(QStringLiteral("willAppear")); }
    void viewDidAppear() override { note(QStringLiteral("didAppear")); }
    void viewWillDisappear() override { note(QStringLiteral("willDisappear")); }
    void viewDidDisappear() override { note(QStringLiteral("didDisappear")); }

private:
    // Writes to calls and, when it is set, to outside, so a test that deletes the view can still
    // read what happened.
    void note(const QString& call)
    {
        calls << call;
        if (outside) {
            *outside << call;
        }
    }
};

// Delivers only queued meta-call events, the kind Qt uses for queued invocations; the tests expect
// the late "did appear" to travel this way.
void runPosted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

TEST(BaseVC, LoadsOnceThenReportsEveryAppearanceAndDisappearance)
{
    RecordingVC vc;
    vc.handedOver = QStringLiteral("link");
    // Construction alone must not load the view.
    EXPECT_FALSE(vc.isViewLoaded());

    vc.show();
    // show loads first and then reports "will appear", but "did appear" is still absent because it
    // waits for the posted event.
    EXPECT_EQ(vc.calls, (QStringList{QStringLiteral("load:link"), QStringLiteral("willAppear")}));
    runPosted();
    EXPECT_EQ(vc.calls.last(), QStringLiteral("didAppear"));
    EXPECT_TRUE(vc.isViewLoaded());

    vc.calls.clear();
    // Hide, show and close: each disappearance reports both hooks at once, while the appearance
    // gets its "did appear" only after runPosted.
    vc.hide();
    vc.show();
    runPosted();
    vc.close();
    EXPECT_EQ(vc.calls, (QStringList{QStringLiteral("willDisappear"), QStringLiteral("didDisappear"),
                                     QStringLiteral("willAppear"), QStringLiteral("didAppear"),
                                     QStringLiteral("willDisappear"), QStringLiteral("didDisappear")}));
}

TEST(BaseVC, LoadingEarlyRunsTheLoadOnlyOnce)
{
    RecordingVC vc;
    // The second early load and the load implied by show must both do nothing, leaving exactly one
    // load entry with nothing handed over.
    vc.loadViewIfNeeded();
    vc.loadViewIfNeeded();
    vc.show();
    runPosted();
    EXPECT_EQ(vc.calls.count(QStringLiteral("load:")), 1);
    EXPECT_EQ(vc.calls.first(), QStringLiteral("load:"));
}

TEST(BaseVC, HiddenBeforeItsTurnCameMeansItNeverAppeared)
{
    RecordingVC vc;
    vc.show();
    // Hidden before the posted call ran, so the pending "did appear" must be dropped rather than
    // delivered to a view that is not showing.
    vc.hide();
    runPosted();
    EXPECT_FALSE(vc.calls.contains(QStringLiteral("didAppear")));

    // A quick hide and show gives exactly one late "did appear", for the showing that lasted.
    vc.calls.clear();
    vc.show();
    vc.hide();
    // After show, hide, show only the last showing remains on screen, so runPosted must give one
    // "did appear", not two.
    vc.show();
    runPosted();
    EXPECT_EQ(vc.calls.count(QStringLiteral("didAppear")), 1);
}

TEST(BaseVC, DestroyedBeforeItsTurnCameIsNotCalled)
{
    QStringList seen;
    auto* vc = new RecordingVC;
    vc->outside = &seen;
    vc->show();
    // Deleted while its "did appear" is still pending; seen outlives vc and must hold only the two
    // calls made during show.
    delete vc;
    runPosted();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("load:"), QStringLiteral("willAppear")}));
}

TEST(BaseVC, ATabFollowsItsTabWidget)
{
    QTabWidget tabs;
    auto* first = new RecordingVC;
    auto* second = new RecordingVC;
    // QTabWidget shows only its current page, so the second tab stays hidden and does not load
    // until it is selected.
    tabs.addTab(first, QStringLiteral("General"));
    tabs.addTab(second, QStringLiteral("Advanced"));
    tabs.show();
    runPosted();
    EXPECT_TRUE(first->calls.contains(QStringLiteral("didAppear")));
    EXPECT_FALSE(second->isViewLoaded());

    // Switching tabs hides the first page and shows the second, which loads on its first showing
    // and then runs the full appear sequence.
    tabs.setCurrentIndex(1);
    runPosted();
    EXPECT_EQ(first->calls.last(), QStringLiteral("didDisappear"));
    EXPECT_EQ(second->calls,
              (QStringList{QStringLiteral("load:"), QStringLiteral("willAppear"), QStringLiteral("didAppear")}));
}

} // namespace
