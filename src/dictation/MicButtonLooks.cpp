/*
 * Maps a dictation mode and a button state to a MicButtonLook, and serves the images and named
 * colours behind those looks from this library's resources. Images are found per name as
 * NAME-SIZE.png files and wrapped in an icon engine that reads only the file that suits the size
 * drawn, keeping each pixmap it makes per size and mode. Colours come from one colors.json, read
 * on first use and kept for the program's life. A tint is a graphics effect put on a widget;
 * applyTint finds it again by its type to recolour it, and tintOf reads it back.
 */
#include "dictation/MicButtonLooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsEffect>
#include <QHash>
#include <QIconEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <iterator>

// Resources of a static library are registered by name, from outside any namespace.
static void initLookResources()
{
    // Both the colour table and namedImage call this before they read a resource, because a static
    // library's resources stay unregistered until it runs.
    Q_INIT_RESOURCE(MicButtonLooks);
    Q_INIT_RESOURCE(MicButtonImages);
}

namespace {

// The prefix shared by colors.json and the image files that namedImage lists.
const QString resourceFolder = QStringLiteral(":/dictation/looks/");

// An image kept as files of several sizes, of which only the size shown is read: a plain QIcon reads every file it
// is given at once, and the large ones would then stay decoded all day.
class ImageFilesIconEngine final : public QIconEngine
{
public:
    // Keys are pixel sides parsed from the file names and values are resource paths. QMap keeps
    // the keys sorted by side, which the lowerBound lookup in pixmap relies on.
    explicit ImageFilesIconEngine(QMap<int, QString> files) : m_files(std::move(files)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Asks for pixels at device resolution. A 32x32 rect on a ratio-2 screen asks for 64x64,
        // and the pixmap is then marked ratio 2 so it is drawn back into the 32x32 logical rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap shown = pixmap(rect.size() * ratio, mode, state);
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, shown);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // One cache entry per requested size and mode; the state is ignored, so on and off share a
        // pixmap. For example, 64x64 in Normal mode gives the key "64x64/0".
        const QString key = QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(int(mode));
        const auto cached = m_cache.constFind(key);
        if (cached != m_cache.constEnd()) {
            return *cached;
        }
        // The smallest file at least as large as asked, else the largest, scaled to the size asked.
        const int side = std::max(size.width(), size.height());
        // lowerBound gives the first side not smaller than the request. With files of 16, 32 and
        // 128 and a request of 64, it picks 128 and scales it down. A request of 256 finds none,
        // so the largest file, 128, is scaled up. m_files is not empty here, because namedImage
        // builds the engine only with at least one file, and clone copies that list.
        auto file = m_files.lowerBound(side);
        if (file == m_files.end()) {
            file = std::prev(m_files.end());
        }
        QImage image(file.value());
        // Scales only an image that loaded, that differs from the request and only to a non-empty
        // size. KeepAspectRatio means a non-square file yields a pixmap smaller than asked on one
        // side.
        if (!image.isNull() && image.size() != size && size.isValid() && !size.isEmpty()) {
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QPixmap result = QPixmap::fromImage(std::move(image));
        // The disabled, active and selected looks come from the application style applied to the
        // scaled pixmap, and only when a QApplication exists. Otherwise those modes get the plain
        // pixmap.
        if (mode != QIcon::Normal && !result.isNull()) {
            if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
                QStyleOption option;
                option.palette = QApplication::palette();
                result = application->style()->generatedIconPixmap(mode, result, &option);
            }
        }
        // A null result is cached too, so a file that fails to load is not read again for that
        // size and mode.
        m_cache.insert(key, result);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Reports a square of the smaller side, whatever the files' own shape: a 48x32 request
        // reports 32x32.
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        // Each file is listed as a square of its parsed side, since its name carries only one
        // number.
        for (const int side : m_files.keys()) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    // The clone gets the same file list but starts with an empty cache.
    QIconEngine* clone() const override { return new ImageFilesIconEngine(m_files); }
    QString key() const override { return QStringLiteral("ImageFilesIconEngine"); }

private:
    QMap<int, QString> m_files;
    QHash<QString, QPixmap> m_cache;
};

// The named colours, read once from the resources.
const QHash<QString, QColor>& colorAssets()
{
    // Built once, on the first call. A missing file or JSON that does not parse leaves the table
    // empty, and every colour accessor then uses its fallback.
    static const QHash<QString, QColor> colors = [] {
        initLookResources();
        QHash<QString, QColor> out;
        QFile file(resourceFolder + QStringLiteral("colors.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A value that is not a string reads as an empty string. Such values, like strings
            // that do not parse as a colour, are left out.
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
        // The source is taken in device pixels and padded to the effect's bounding rect, so the
        // tint covers everything the widget draws.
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
            // SourceIn keeps the fill only where the source already has alpha, and with that
            // alpha: a half-transparent edge pixel becomes the tint at half opacity.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRect(QPoint(0, 0), source.size()), m_color);
        }
        // The pixmap is in device pixels at a device offset.
        painter->save();
        // Clears the transform so the device-pixel offset is used as it stands; restore then gives
        // the caller back its own transform.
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
    // The order must match the image index constants in the header, because look() and buttonIcon
    // use positions in this list.
    static const QStringList names{QStringLiteral("mic_active"),      QStringLiteral("mic"),
                                   QStringLiteral("mic_shortcut"),    QStringLiteral("wm_record_alt"),
                                   QStringLiteral("wm_shortcut_alt"), QStringLiteral("wm_idle_alt")};
    return names;
}

const QStringList& MicButtonLooks::borderColorNames()
{
    // The order matches the border index constants: 0 for recording, 1 for shortcut, 2 for the
    // plain border.
    static const QStringList names{QStringLiteral("rcbordercolor"), QStringLiteral("scbordercolor"),
                                   QStringLiteral("bordercolor")};
    return names;
}

QColor MicButtonLooks::red()
{
    // Falls back to Qt's own red when colors.json has no systemRed or could not be read. green and
    // gray fall back the same way.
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
    // Every mode other than the local websocket one counts as a phone mode here, and the
    // microphone button is disabled in it.
    const bool phone = mode != DictationModes::localWebsockets;
    MicButtonLook look;
    look.disable = phone;
    // Every state but idle is busy and hides the shortcut button, and the phone modes swap in the
    // wm images. For example, the phone waiting for text shows wm_idle_alt with the recording
    // border and a red tint.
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
        // Waiting for text is the only state whose border depends on the mode: the recording
        // border on the phone, the plain one locally.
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
    // An index outside the list gives a null icon rather than an out-of-range access.
    if (image < 0 || image >= imageNames().size()) {
        return {};
    }
    return namedImage(imageNames().at(image));
}

QIcon MicButtonLooks::namedImage(const QString& name)
{
    initLookResources();
    // Each image comes in several sizes (NAME-SIZE.png).
    QMap<int, QString> files;
    const QDir folder(resourceFolder);
    // Lists NAME-*.png and parses the part between "NAME-" and ".png". For "mic", the file
    // "mic-64.png" yields 64, while "mic_active-64.png" does not match the pattern. A remainder
    // that is not a number, or is zero or less, is skipped.
    for (const QString& file : folder.entryList({name + QStringLiteral("-*.png")}, QDir::Files)) {
        bool isSize = false;
        const int pixels = file.sliced(name.size() + 1).chopped(4).toInt(&isSize);
        if (isSize && pixels > 0) {
            files.insert(pixels, folder.filePath(file));
        }
    }
    // With no file, the icon is null; the constructor checks for this and keeps the button's text.
    if (files.isEmpty()) {
        return {};
    }
    return QIcon(new ImageFilesIconEngine(std::move(files)));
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
    // The tint is made opaque: its own alpha is dropped, so the widget's alpha alone sets how
    // opaque each pixel is.
    const QColor opaque = tint.toRgb();
    // A tint effect already on the widget is recoloured in place. Any other effect is replaced by
    // a new tint, and the widget deletes the effect it held before.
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
    // Only an effect set by applyTint is found; any other effect reads as no tint.
    if (const auto* effect = dynamic_cast<const TintEffect*>(widget->graphicsEffect())) {
        return effect->color();
    }
    return std::nullopt;
}
