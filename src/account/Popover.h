#pragma once

#include <QPointer>
#include <QWidget>

// A small frameless window that shows one controller next to the control that opened it. When transient it closes
// as soon as the user clicks anywhere outside it (not while a modal alert is up, so an alert it raised leaves it
// open), or presses Escape, which gives the keyboard back to the control that opened it. It deletes itself, and
// with it its content, when it closes.
class Popover : public QWidget
{
    Q_OBJECT

public:
    // Takes `content` as its only child.
    explicit Popover(QWidget* content);
    ~Popover() override;

    QWidget* contentViewController() const { return m_content; }

    // Places the popover just below the anchor's bounds (above it when there is no room below) and shows it.
    void show(QWidget* anchor);
    void setTransient(bool transient) { m_transient = transient; }
    bool isTransient() const { return m_transient; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_content;
    // What opened it: Escape hands the keyboard back there.
    QPointer<QWidget> m_anchor;
    bool m_transient = false;
};
