/*
 * Tests the table that maps a dictation mode and mic button state to a look (image and border
 * indices, tint, busy, hidden shortcut, disabled), the name lists those indices point into, the
 * loading of the assets they name, and how applyTint changes what a painted widget shows. Rows of
 * LookCase give the expected asset names, and the check resolves the look's indices through
 * imageNames() and borderColorNames(), so names are compared instead of raw indices. TintScene
 * places a widget painting a blue square inside a white window, so grabbed pixels show both the
 * tinted shape and what lies behind it.
 */
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "dictation/MicButtonLooks.h"

namespace {

// The only mode in which the window's button is enabled; every other mode expects look.disable.
constexpr DictationModes local = DictationModes::localWebsockets;

struct LookCase
{
    MicButtonState state;
    const char* image;
    const char* border;
    const char* tint; // "red", "green" or "gray"
    bool busy;
    bool hideShortcut;
};

// Any name other than "red" or "green" gives gray, so a mistyped row name silently expects gray.
QColor tintNamed(const std::string& name)
{
    if (name == "red") {
        return MicButtonLooks::red();
    }
    if (name == "green") {
        return MicButtonLooks::green();
    }
    return MicButtonLooks::gray();
}

TEST(MicButtonLooks, LookTableByStateAndMode)
{
    // Local rows: the two waiting states stay busy with the idle image, and idle is the one state
    // that is not busy and shows the shortcut.
    const LookCase cases[] = {
        {MicButtonState::recording, "mic_active", "rcbordercolor", "red", true, true},
        {MicButtonState::shortcutRecording, "mic_shortcut", "scbordercolor", "green", true, true},
        {MicButtonState::waitingForText, "mic", "bordercolor", "red", true, true},
        {MicButtonState::waitingForShortcut, "mic", "scbordercolor", "green", true, true},
        {MicButtonState::idle, "mic", "bordercolor", "gray", false, false},
    };
    // Phone rows differ from the local ones: waitingForText takes the recording border, and idle
    // hides the shortcut too.
    const LookCase phoneCases[] = {
        {MicButtonState::recording, "wm_record_alt", "rcbordercolor", "red", true, true},
        {MicButtonState::shortcutRecording, "wm_shortcut_alt", "scbordercolor", "green", true, true},
        {MicButtonState::waitingForText, "wm_idle_alt", "rcbordercolor", "red", true, true},
        {MicButtonState::waitingForShortcut, "wm_idle_alt", "scbordercolor", "green", true, true},
        {MicButtonState::idle, "wm_idle_alt", "bordercolor", "gray", false, true},
    };
    const auto check = [](const LookCase& c, DictationModes mode) {
        SCOPED_TRACE(::testing::Message() << "state " << static_cast<int>(c.state) << ", mode " << rawValue(mode));
        const MicButtonLook look = MicButtonLooks::look(mode, c.state);
        // QList::value gives an empty string for an index outside the list, so a bad index fails
        // as a mismatch instead of crashing.
        EXPECT_EQ(MicButtonLooks::imageNames().value(look.image), QString::fromLatin1(c.image));
        EXPECT_EQ(MicButtonLooks::borderColorNames().value(look.border), QString::fromLatin1(c.border));
        EXPECT_EQ(look.tint, tintNamed(c.tint));
        EXPECT_EQ(look.busy, c.busy);
        EXPECT_EQ(look.hideShortcut, c.hideShortcut);
        // The phone records in the phone modes: the window's button is off in every state there.
        EXPECT_EQ(look.disable, mode != local);
    };
    for (const LookCase& c : cases) {
        check(c, local);
    }
    // The same phone rows must hold for both wireless modes.
    for (const LookCase& c : phoneCases) {
        check(c, DictationModes::wirelessWebsocket);
        check(c, DictationModes::wirelessHttp);
    }
}

TEST(MicButtonLooks, IndicesFollowTheAssetOrder)
{
    // The look table's indices are positions in these lists, so the order is fixed: image index 1
    // is "mic", and border index 2 is "bordercolor".
    EXPECT_EQ(MicButtonLooks::imageNames(),
              (QStringList{QStringLiteral("mic_active"), QStringLiteral("mic"), QStringLiteral("mic_shortcut"),
                           QStringLiteral("wm_record_alt"), QStringLiteral("wm_shortcut_alt"),
                           QStringLiteral("wm_idle_alt")}));
    EXPECT_EQ(
        MicButtonLooks::borderColorNames(),
        (QStringList{QStringLiteral("rcbordercolor"), QStringLiteral("scbordercolor"), QStringLiteral("bordercolor")}));
    EXPECT_EQ(MicButtonLooks::borderColorNames().at(MicButtonLooks::recordingBorderColorIndex),
              QStringLiteral("rcbordercolor"));
    EXPECT_EQ(MicButtonLooks::borderColorNames().at(MicButtonLooks::borderColorIndex), QStringLiteral("bordercolor"));
}

TEST(MicButtonLooks, EveryImageAndColourOfTheTableExists)
{
    // Each image is drawn at 64 by 64; the scan stops at the first pixel with any alpha.
    for (int image = 0; image < MicButtonLooks::imageNames().size(); ++image) {
        SCOPED_TRACE(MicButtonLooks::imageNames().at(image).toStdString());
        const QIcon icon = MicButtonLooks::buttonIcon(image);
        ASSERT_FALSE(icon.isNull());
        const QImage pixels = icon.pixmap(64, 64).toImage();
        ASSERT_FALSE(pixels.isNull());
        // Drawn, not blank.
        bool drawn = false;
        for (int y = 0; y < pixels.height() && !drawn; ++y) {
            for (int x = 0; x < pixels.width() && !drawn; ++x) {
                drawn = qAlpha(pixels.pixel(x, y)) > 0;
            }
        }
        EXPECT_TRUE(drawn);
    }
    for (int border = 0; border < MicButtonLooks::borderColorNames().size(); ++border) {
        EXPECT_TRUE(MicButtonLooks::borderColor(border).has_value()) << border;
    }
    // The three tints are distinct colours of their own.
    EXPECT_NE(MicButtonLooks::red(), MicButtonLooks::green());
    EXPECT_NE(MicButtonLooks::red(), MicButtonLooks::gray());
    EXPECT_NE(MicButtonLooks::green(), MicButtonLooks::gray());
}

TEST(MicButtonLooks, MissingAssetsGiveNothing)
{
    // -1 is below the six images, 6 is one past the last, and 100 is far outside.
    for (int index : {-1, 6, 100}) {
        EXPECT_TRUE(MicButtonLooks::buttonIcon(index).isNull()) << index;
    }
    // 3 is one past the three border colours.
    for (int index : {-1, 3}) {
        EXPECT_FALSE(MicButtonLooks::borderColor(index).has_value()) << index;
    }
    EXPECT_TRUE(MicButtonLooks::namedImage(QStringLiteral("no_such_image")).isNull());
    EXPECT_FALSE(MicButtonLooks::namedColor(QStringLiteral("nosuchcolor")).has_value());
}

// Paints a blue square in its middle and nothing around it.
class SquareWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A 20 by 20 square starting at (10, 10) inside the widget's 40 by 40 area, so the
        // widget's corners stay unpainted.
        painter.fillRect(QRect(10, 10, 20, 20), QColor(0, 0, 255));
    }
};

// The square widget inside a white window, as the window shows it.
class TintScene
{
public:
    TintScene()
    {
        // The square widget sits at (10, 10) in the 60 by 60 white window, so a widget point p is
        // read at window point p + (10, 10), and each read grabs the whole window again.
        m_window.resize(60, 60);
        QPalette palette = m_window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        m_window.setPalette(palette);
        square = new SquareWidget;
        square->setParent(&m_window);
        square->setGeometry(10, 10, 40, 40);
        m_window.show();
    }
    // The colour at a point of the square widget.
    QColor at(const QPoint& point) { return QColor::fromRgba(m_window.grab().toImage().pixel(point + QPoint(10, 10))); }

    SquareWidget* square;

private:
    QWidget m_window;
};

TEST(MicButtonLooks, TintDrawsTheWidgetInTheOneColourKeepingItsShape)
{
    TintScene scene;
    const QColor tint = MicButtonLooks::green();
    MicButtonLooks::applyTint(scene.square, tint);
    ASSERT_EQ(MicButtonLooks::tintOf(scene.square), tint);
    // Widget point (20, 20) is read at window point (30, 30), inside the painted square, so it
    // must show the tint itself.
    EXPECT_EQ(scene.at({20, 20}), tint);
    // Where the widget draws nothing, what lies behind it still shows.
    EXPECT_EQ(scene.at({2, 2}), QColor(Qt::white));

    // A new tint replaces the old one; an invalid colour takes it off.
    MicButtonLooks::applyTint(scene.square, MicButtonLooks::red());
    EXPECT_EQ(scene.at({20, 20}), MicButtonLooks::red());
    // An invalid QColor removes the tint: tintOf() becomes empty and the square's own blue shows
    // again.
    MicButtonLooks::applyTint(scene.square, QColor());
    EXPECT_FALSE(MicButtonLooks::tintOf(scene.square).has_value());
    EXPECT_EQ(scene.at({20, 20}), QColor(0, 0, 255));
}

} // namespace
