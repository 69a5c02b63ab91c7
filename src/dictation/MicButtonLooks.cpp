#include "dictation/MicButtonLooks.h"

#include <QFile>
#include <QGraphicsEffect>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QWidget>

// Resources of a static library are registered by name, from outside any namespace.
static void initLookResources()
{
    Q_INIT_RESOURCE(MicButtonLooks);
}

namespace {

const QString resourceFolder = QStringLiteral(":/dictation/looks/");

// The named colours, read once from the resources.
const QHash<QString, QColor>& colorAssets()
{
    static const QHash<QString, QColor> colors = [] {
        initLookResources();
        QHash<QString, QColor> out;
        QFile file(resourceFolder + QStringLiteral("colors.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QColor color = QColor::fromString(it.value().toString());
            if (color.isValid()) {
                out.insert(it.key(), color);
            }
        }
        return out;
    }();
    return colors;
}

// Every drawn pixel in the tint, its alpha kept: the widget becomes a silhouette in that colour.
class TintEffect : public QGraphicsEffect
{
public:
    explicit TintEffect(const QColor& color) : m_color(color) {}
    QColor color() const { return m_color; }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap source =
            sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (source.isNull()) {
            return;
        }
        QPixmap tinted(source.size());
        tinted.setDevicePixelRatio(source.devicePixelRatio());
        tinted.fill(Qt::transparent);
        {
            QPainter p(&tinted);
            p.drawPixmap(0, 0, source);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRect(QPoint(0, 0), source.size()), m_color);
        }
        // The pixmap is in device pixels at a device offset.
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, tinted);
        painter->restore();
    }

private:
    QColor m_color;
};

} // namespace

const QStringList& MicButtonLooks::imageNames()
{
    static const QStringList names{QStringLiteral("mic_active"),      QStringLiteral("mic"),
                                   QStringLiteral("mic_shortcut"),    QStringLiteral("wm_record_alt"),
                                   QStringLiteral("wm_shortcut_alt"), QStringLiteral("wm_idle_alt")};
    return names;
}

const QStringList& MicButtonLooks::borderColorNames()
{
    static const QStringList names{QStringLiteral("rcbordercolor"), QStringLiteral("scbordercolor"),
                                   QStringLiteral("bordercolor")};
    return names;
}

QColor MicButtonLooks::red()
{
    return namedColor(QStringLiteral("systemRed")).value_or(QColor(Qt::red));
}

QColor MicButtonLooks::green()
{
    return namedColor(QStringLiteral("systemGreen")).value_or(QColor(Qt::green));
}

QColor MicButtonLooks::gray()
{
    return namedColor(QStringLiteral("systemGray")).value_or(QColor(Qt::gray));
}

MicButtonLook MicButtonLooks::look(DictationModes mode, MicButtonState state)
{
    const bool phone = mode != DictationModes::localWebsockets;
    MicButtonLook look;
    look.disable = phone;
    switch (state) {
    case MicButtonState::recording:
        look.image = phone ? wmRecordImage : micActiveImage;
        look.border = recordingBorderColorIndex;
        look.tint = red();
        look.busy = true;
        look.hideShortcut = true;
        break;
    case MicButtonState::shortcutRecording:
        look.image = phone ? wmShortcutImage : micShortcutImage;
        look.border = shortcutBorderColorIndex;
        look.tint = green();
        look.busy = true;
        look.hideShortcut = true;
        break;
    case MicButtonState::waitingForText:
        look.image = phone ? wmIdleImage : micImage;
        look.border = phone ? recordingBorderColorIndex : borderColorIndex;
        look.tint = red();
        look.busy = true;
        look.hideShortcut = true;
        break;
    case MicButtonState::waitingForShortcut:
        look.image = phone ? wmIdleImage : micImage;
        look.border = shortcutBorderColorIndex;
        look.tint = green();
        look.busy = true;
        look.hideShortcut = true;
        break;
    case MicButtonState::idle:
        look.image = phone ? wmIdleImage : micImage;
        look.border = borderColorIndex;
        look.tint = gray();
        look.busy = false;
        // The shortcut button belongs to the local mode; the phone records its shortcuts itself.
        look.hideShortcut = phone;
        break;
    }
    return look;
}

QIcon MicButtonLooks::buttonIcon(int image)
{
    if (image < 0 || image >= imageNames().size()) {
        return {};
    }
    return namedImage(imageNames().at(image));
}

QIcon MicButtonLooks::namedImage(const QString& name)
{
    initLookResources();
    const QString path = resourceFolder + name + QStringLiteral(".svg");
    if (!QFile::exists(path)) {
        return {};
    }
    return QIcon(path);
}

std::optional<QColor> MicButtonLooks::borderColor(int border)
{
    if (border < 0 || border >= borderColorNames().size()) {
        return std::nullopt;
    }
    return namedColor(borderColorNames().at(border));
}

std::optional<QColor> MicButtonLooks::namedColor(const QString& name)
{
    const auto it = colorAssets().constFind(name);
    if (it == colorAssets().constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void MicButtonLooks::applyTint(QWidget* widget, const QColor& tint)
{
    if (!widget) {
        return;
    }
    if (!tint.isValid()) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    const QColor opaque = tint.toRgb();
    if (auto* effect = dynamic_cast<TintEffect*>(widget->graphicsEffect())) {
        effect->setColor(QColor(opaque.red(), opaque.green(), opaque.blue()));
        return;
    }
    widget->setGraphicsEffect(new TintEffect(QColor(opaque.red(), opaque.green(), opaque.blue())));
}

std::optional<QColor> MicButtonLooks::tintOf(const QWidget* widget)
{
    if (!widget) {
        return std::nullopt;
    }
    if (const auto* effect = dynamic_cast<const TintEffect*>(widget->graphicsEffect())) {
        return effect->color();
    }
    return std::nullopt;
}
