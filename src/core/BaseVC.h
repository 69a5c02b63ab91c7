#pragma once

#include <QWidget>

// The base of the system's view controllers: a widget whose subclasses build their form in the constructor and
// hook into its life cycle.
// - viewDidLoad() runs once, before the view is first shown (or earlier through loadViewIfNeeded()), so that
//   fields set between construction and showing are seen by it;
// - viewWillAppear() runs each time the view is about to be shown, viewDidAppear() once it has been shown (on the
//   next turn of the event loop, and not at all when the view is hidden again before that);
// - viewWillDisappear() and viewDidDisappear() run each time it is hidden, while its window still has its geometry.
// Showing and hiding by the window system (minimising, restoring) is not a change of appearance and calls nothing.
// A view destroyed while visible gets no disappearance calls: owners close it first.
class BaseVC : public QWidget
{
    Q_OBJECT

public:
    explicit BaseVC(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~BaseVC() override;

    bool isViewLoaded() const { return m_viewLoaded; }
    void loadViewIfNeeded();
    // Whether closing the view's window now asks the user first, who may refuse. Whoever closes every window
    // closes these first, so that a refusal leaves the others as they were.
    virtual bool asksBeforeClosing() const { return false; }

protected:
    virtual void viewDidLoad();
    virtual void viewWillAppear();
    virtual void viewDidAppear();
    virtual void viewWillDisappear();
    virtual void viewDidDisappear();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_viewLoaded = false;
    // Counts appearances and disappearances, so a late "did appear" for a view hidden meanwhile is dropped.
    quint64 m_appearance = 0;
};
