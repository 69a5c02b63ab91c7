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

    // Places the popover just below the anchor's bounds, inside the anchor's window and the screen and clear of the
    // window's buttons where there is room, and shows it.
    void show(QWidget* anchor);
    // Where show() puts it (global top left), for its current size.
    QPoint placeFor(const QWidget* anchor) const;

    // Room kept around the anchor and the buttons; the width of the drawn edge.
    static constexpr int clearance = 6;
    static constexpr int frameWidth = 1;
    void setTransient(bool transient) { m_transient = transient; }
    bool isTransient() const { return m_transient; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_content;
    // What opened it: Escape hands the keyboard back there.
    QPointer<QWidget> m_anchor;
    bool m_transient = false;
};
