/*
 * Implements BaseVC's life-cycle calls on top of Qt's show and hide events, using a counter to
 * cancel a pending "did appear".
 */
#include "core/BaseVC.h"

#include <QHideEvent>
#include <QShowEvent>

BaseVC::BaseVC(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

BaseVC::~BaseVC() = default;

void BaseVC::loadViewIfNeeded()
{
    if (m_viewLoaded) {
        return;
    }
    m_viewLoaded = true;
    viewDidLoad();
}

void BaseVC::viewDidLoad() {}
void BaseVC::viewWillAppear() {}
void BaseVC::viewDidAppear() {}
void BaseVC::viewWillDisappear() {}
void BaseVC::viewDidDisappear() {}

void BaseVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    loadViewIfNeeded();
    // Each appearance gets its own number, and the queued call fires only if no show or hide has
    // bumped the counter since then.
    const quint64 appearance = ++m_appearance;
    viewWillAppear();
    // Queued with this as its context, so Qt drops the call if the view is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this, appearance]() {
            if (appearance == m_appearance && isVisible()) {
                viewDidAppear();
            }
        },
        Qt::QueuedConnection);
}

void BaseVC::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    ++m_appearance;
    viewWillDisappear();
    viewDidDisappear();
}
