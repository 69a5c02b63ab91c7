#include "dictation/MainWindowFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QWidget>

#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/Log.h"
#include "dictation/MicButtonLooks.h"
#include "platform/Platform.h"

const QString MainWindowFrame::showWindowTitle = QStringLiteral("Show Microphone Window");

MainWindowFrame::MainWindowFrame(QWidget* window) : MainWindowFrame(window, QSystemTrayIcon::isSystemTrayAvailable()) {}

MainWindowFrame::MainWindowFrame(QWidget* window, bool trayAvailable) : QObject(window), m_window(window)
{
    window->setWindowFlags(windowFlags());
    // A click must not make this program the focused one: the dictation's text goes to the window that has the
    // focus. Buttons work with the mouse alone.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setContextMenuPolicy(Qt::DefaultContextMenu);
    window->installEventFilter(this);
    shapeToPanel();
    if (trayAvailable) {
        buildTray();
    }
    QPointer<MainWindowFrame> self(this);
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->setMainWindowPresenter([self] {
            if (self) {
                self->showWindow();
            }
        });
    }
}

MainWindowFrame::~MainWindowFrame()
{
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->setMainWindowPresenter({});
    }
}

Qt::WindowFlags MainWindowFrame::windowFlags()
{
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}

QRegion MainWindowFrame::panelRegion(const QSize& size)
{
    // The border line is stroked on the outline inset by half its width, so its outer edge is the panel's rectangle
    // with the radius grown by that half.
    const double radius = panelCornerRadius + panelBorderWidth / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

void MainWindowFrame::shapeToPanel()
{
    m_panel = m_window->findChild<QWidget*>(QStringLiteral("mainView"));
    if (!m_panel) {
        return;
    }
    if (Platform::current().workspace().hasCompositor()) {
        // Asked before the window exists on the screen, so that it gets a visual with an alpha channel.
        m_window->setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    m_shapedByMask = true;
    m_panel->installEventFilter(this);
    updateMask();
}

void MainWindowFrame::updateMask()
{
    if (!m_window || !m_panel || !m_shapedByMask) {
        return;
    }
    const QPoint origin = m_panel->mapTo(m_window, QPoint(0, 0));
    m_window->setMask(panelRegion(m_panel->size()).translated(origin));
}

QMenu* MainWindowFrame::makeContextMenu(QWidget* parent)
{
    const AppMenu* menu = AppMenu::shared();
    return menu ? menu->makePopupMenu(parent) : nullptr;
}

void MainWindowFrame::buildTray()
{
    const AppMenu* appMenu = AppMenu::shared();
    m_trayMenu.reset(appMenu ? appMenu->makePopupMenu() : new QMenu);
    auto* show = new QAction(showWindowTitle, m_trayMenu.get());
    connect(show, &QAction::triggered, this, &MainWindowFrame::showWindow);
    const QList<QAction*> existing = m_trayMenu->actions();
    QAction* first = existing.isEmpty() ? nullptr : existing.first();
    m_trayMenu->insertAction(first, show);
    m_trayMenu->insertSeparator(first);

    m_tray = std::make_unique<QSystemTrayIcon>(MicButtonLooks::buttonIcon(MicButtonLooks::micImage));
    m_tray->setToolTip(QStringLiteral("Quillmarsh"));
    m_tray->setContextMenu(m_trayMenu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            showWindow();
        }
    });
    m_tray->show();
}

void MainWindowFrame::windowCloseRequested()
{
    if (m_tray && m_tray->isVisible() && m_window) {
        LOG_INFO(QStringLiteral("Microphone window closed to the tray"));
        m_window->hide();
        return;
    }
    // Without a tray, a hidden window could never come back; the program would record on with nothing to show.
    LOG_INFO(QStringLiteral("Microphone window closed; quitting"));
    // Once the close event is over: quitting closes the windows (which keeps their positions), this one as well.
    QMetaObject::invokeMethod(
        this,
        [] {
            if (AppDelegate* delegate = AppDelegate::shared()) {
                delegate->terminate();
            } else {
                QApplication::quit();
            }
        },
        Qt::QueuedConnection);
}

void MainWindowFrame::showWindow()
{
    if (!m_window) {
        return;
    }
    m_window->show();
    m_window->raise();
}

bool MainWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            updateMask();
        }
        return false;
    }
    if (watched != m_window) {
        return false;
    }
    if (event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        windowCloseRequested();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        const std::unique_ptr<QMenu> menu(makeContextMenu());
        if (menu) {
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        }
        return true;
    }
    return false;
}
