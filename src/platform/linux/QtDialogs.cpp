#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "platform/Platform.h"

namespace {

// The toast's container has one size whatever the caller asks for; the caller's size only shapes the text.
constexpr int kToastWidth = 350;
constexpr int kToastHeight = 26;
// Distance of the toast's left edge from the view's right edge (so it keeps 10 pixels of margin).
constexpr int kToastOffsetFromRight = 360;
constexpr double kToastTextOpacity = 0.8;
constexpr int kTextPadding = 5;
constexpr double kFrameWidth = 5.0;
const QColor kFrameColor(119, 195, 68);
const QColor kPopupTextColor(65, 70, 77);

// Sizes throughout are logical pixels, so the font is sized in pixels as well: a 12-pixel text then fits the
// 26-pixel toast as intended on every screen density.
QFont systemFontOfSize(double size)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

void makePlainText(QLabel* label, Qt::Alignment alignment)
{
    // Messages may carry text from the service; never let it be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setAlignment(alignment);
}

// The popup's text: drawn as a label, then framed in green along its bounds (the outer half of the line falls
// outside and is clipped).
class TextView : public QLabel
{
public:
    explicit TextView(QWidget* parent) : QLabel(parent) { setObjectName(QStringLiteral("TextView")); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter background(this);
            background.fillRect(rect(), Qt::white);
        }
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QPen(kFrameColor, kFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()));
    }
};

// A popup window that closes itself when the user clicks anywhere else in the application. It deliberately is
// not a Qt::Popup: those grab the keyboard and pointer, which would swallow the user's typing in other programs.
class PopupWindow : public QWidget
{
public:
    explicit PopupWindow(QWidget* view) : QWidget(view, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("PopupMessage"));
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && isVisible()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() != this) {
                close();
            }
        }
        return false;
    }
};

void fadeOutAndRemove(QWidget* container)
{
    auto* effect = new QGraphicsOpacityEffect(container);
    container->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", container);
    animation->setDuration(static_cast<int>(QtDialogs::kFadeSeconds * 1000));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The removal does not wait on the animation's own end: animations may be stalled (hidden window, no
    // screen), and a faded toast must never stay behind, eating clicks and piling up.
    Platform::current().scheduler().after(
        QtDialogs::kFadeSeconds, [container]() { delete container; }, container);
}

// Wide enough for the title bar to show the program's name and for a short message to stay on one or two lines.
constexpr int kMinimumBoxWidth = 420;

// A dialog's frame: a title and a close button, never minimise or maximise.
void shapeBox(QMessageBox& box, Dialogs::WindowLevel level)
{
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, level == Dialogs::WindowLevel::Floating);
    // QMessageBox sizes itself to its text; a spacer across its grid is the way to give it a minimum width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(kMinimumBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}

} // namespace

QMessageBox::Icon QtDialogs::alertIcon(const QString& title)
{
    // The alerts carry their kind only in their titles ("Network Error", "WARNING", "Success").
    static const QStringList errors = {QStringLiteral("error"), QStringLiteral("fail"), QStringLiteral("invalid"),
                                       QStringLiteral("unable")};
    static const QStringList warnings = {QStringLiteral("warning"), QStringLiteral("required"),
                                         QStringLiteral("expir")};
    const QString lower = title.toLower();
    const auto mentions = [&lower](const QStringList& words) {
        return std::any_of(words.begin(), words.end(), [&lower](const QString& word) { return lower.contains(word); });
    };
    if (mentions(errors)) {
        return QMessageBox::Critical;
    }
    if (mentions(warnings)) {
        return QMessageBox::Warning;
    }
    return QMessageBox::Information;
}

namespace {

// An alert's box, ready to run: the title as its text, the message as its informative text, one "OK".
void fillAlert(QMessageBox& box, const QString& title, const QString& message, Dialogs::WindowLevel level)
{
    box.setIcon(QtDialogs::alertIcon(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    shapeBox(box, level);
}

} // namespace

void QtDialogs::showAlert(const QString& title, const QString& message, WindowLevel level)
{
    QMessageBox box;
    fillAlert(box, title, message, level);
    box.exec();
}

void QtDialogs::showLinkAlert(const QString& title, const QString& message, const QString& link, WindowLevel level)
{
    QMessageBox box;
    fillAlert(box, title, message, level);
    auto* field = new QLineEdit(link, &box);
    field->setObjectName(QStringLiteral("linkField"));
    field->setReadOnly(true);
    field->setAccessibleName(QStringLiteral("Link"));
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(link) + 16);
    // Under the message, in the text's column; the buttons move down a row.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (grid && buttons && informative) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(grid->indexOf(informative), &row, &column, &rowSpan, &columnSpan);
        grid->removeWidget(buttons);
        grid->addWidget(field, row + 1, column);
        grid->addWidget(buttons, grid->rowCount(), 0, 1, grid->columnCount());
    }
    field->selectAll();
    field->setFocus(Qt::OtherFocusReason);
    box.exec();
}

bool QtDialogs::confirm(const QString& message, const QString& firstButton, const QString& secondButton,
                        WindowLevel level)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    QPushButton* first = box.addButton(firstButton, QMessageBox::AcceptRole);
    QPushButton* second = box.addButton(secondButton, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.setEscapeButton(second);
    shapeBox(box, level);
    box.exec();
    // Closing the box any other way counts as not choosing the first button.
    return box.clickedButton() == first;
}

void QtDialogs::showToast(QWidget* view, const Transient& toast)
{
    if (!view) {
        return;
    }
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("NotificationView"));
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    container->setGeometry(view->width() - kToastOffsetFromRight, view->height() - kToastHeight, kToastWidth,
                           kToastHeight);

    auto* text = new QLabel(QStringLiteral("\u2705 ") + toast.text, container);
    text->setObjectName(QStringLiteral("NotificationText"));
    makePlainText(text, Qt::AlignRight | Qt::AlignTop);
    text->setContentsMargins(kTextPadding, 0, kTextPadding, 0);
    text->setFont(systemFontOfSize(toast.fontSize));
    QPalette palette = text->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(kToastTextOpacity);
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    text->setAutoFillBackground(false);
    // The text keeps the caller's size and sits on the container's bottom edge; whatever overflows is cut off.
    text->setGeometry(0, kToastHeight - toast.height, toast.width, toast.height);

    container->show();
    container->raise();
    Platform::current().scheduler().after(
        std::max(0, toast.seconds), [container]() { fadeOutAndRemove(container); }, container);
}

void QtDialogs::showPopup(QWidget* view, const Transient& popup)
{
    if (!view) {
        return;
    }
    // A child of the view, so it goes away with it; a close still pending then finds nothing to do.
    auto* window = new PopupWindow(view);
    window->resize(popup.width, popup.height);

    auto* text = new TextView(window);
    makePlainText(text, Qt::AlignHCenter | Qt::AlignTop);
    text->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    text->setFont(systemFontOfSize(popup.fontSize));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, kPopupTextColor);
    text->setPalette(palette);
    text->setText(popup.text);
    text->setGeometry(0, 0, popup.width, popup.height);

    const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
    QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    window->move(popupPosition(viewOnScreen, window->size(), available));
    window->show();

    QPointer<QWidget> guard(window);
    Platform::current().scheduler().after(
        std::max(0, popup.seconds),
        [guard]() {
            // The user may have closed it already by clicking elsewhere.
            if (guard && guard->isVisible()) {
                guard->close();
            }
        },
        window);
}

QPoint QtDialogs::popupPosition(const QRect& viewOnScreen, const QSize& size, const QRect& available)
{
    int x = viewOnScreen.x() + viewOnScreen.width() + kPopupGap;
    int y = viewOnScreen.y() + (viewOnScreen.height() - size.height()) / 2;
    if (available.isEmpty()) {
        return {x, y};
    }
    const int leftX = viewOnScreen.x() - kPopupGap - size.width();
    // Like a popover, it turns to the view's other side when the right side has no room for it.
    if (x + size.width() > available.x() + available.width() && leftX >= available.x()) {
        x = leftX;
    }
    x = std::clamp(x, available.x(), std::max(available.x(), available.x() + available.width() - size.width()));
    y = std::clamp(y, available.y(), std::max(available.y(), available.y() + available.height() - size.height()));
    return {x, y};
}
