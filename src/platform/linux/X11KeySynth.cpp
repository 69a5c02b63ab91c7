#include "platform/linux/X11KeySynth.h"

#include "platform/linux/X11Session.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <bitset>

namespace {

// The app's modifier flags, in their macOS values.
constexpr std::uint32_t shiftFlag = 0x20000;
constexpr std::uint32_t controlFlag = 0x40000;
constexpr std::uint32_t optionFlag = 0x80000;
constexpr std::uint32_t commandFlag = 0x100000;

struct KeyName
{
    std::uint16_t virtualKey;
    KeySym keysym;
};

// The macOS virtual key codes (the positions of an ANSI keyboard) the app's key values use, and the X keys they name.
constexpr KeyName virtualKeys[] = {
    {0x00, XK_a},         {0x01, XK_s},         {0x02, XK_d},           {0x03, XK_f},          {0x04, XK_h},
    {0x05, XK_g},         {0x06, XK_z},         {0x07, XK_x},           {0x08, XK_c},          {0x09, XK_v},
    {0x0B, XK_b},         {0x0C, XK_q},         {0x0D, XK_w},           {0x0E, XK_e},          {0x0F, XK_r},
    {0x10, XK_y},         {0x11, XK_t},         {0x12, XK_1},           {0x13, XK_2},          {0x14, XK_3},
    {0x15, XK_4},         {0x16, XK_6},         {0x17, XK_5},           {0x18, XK_equal},      {0x19, XK_9},
    {0x1A, XK_7},         {0x1B, XK_minus},     {0x1C, XK_8},           {0x1D, XK_0},          {0x1E, XK_bracketright},
    {0x1F, XK_o},         {0x20, XK_u},         {0x21, XK_bracketleft}, {0x22, XK_i},          {0x23, XK_p},
    {0x24, XK_Return},    {0x25, XK_l},         {0x26, XK_j},           {0x27, XK_apostrophe}, {0x28, XK_k},
    {0x29, XK_semicolon}, {0x2A, XK_backslash}, {0x2B, XK_comma},       {0x2C, XK_slash},      {0x2D, XK_n},
    {0x2E, XK_m},         {0x2F, XK_period},    {0x30, XK_Tab},         {0x31, XK_space},      {0x32, XK_grave},
    {0x33, XK_BackSpace}, {0x35, XK_Escape},    {0x60, XK_F5},          {0x61, XK_F6},         {0x62, XK_F7},
    {0x63, XK_F3},        {0x64, XK_F8},        {0x65, XK_F9},          {0x67, XK_F11},        {0x6D, XK_F10},
    {0x6F, XK_F12},       {0x73, XK_Home},      {0x74, XK_Prior},       {0x75, XK_Delete},     {0x76, XK_F4},
    {0x77, XK_End},       {0x78, XK_F2},        {0x79, XK_Next},        {0x7A, XK_F1},         {0x7B, XK_Left},
    {0x7C, XK_Right},     {0x7D, XK_Down},      {0x7E, XK_Up},
};

KeySym keysymForVirtualKey(std::uint32_t virtualKey)
{
    for (const KeyName& key : virtualKeys) {
        if (key.virtualKey == virtualKey) {
            return key.keysym;
        }
    }
    return NoSymbol;
}

KeySym keysymForCharacter(char32_t character)
{
    switch (character) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    default:
        break;
    }
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
        return NoSymbol;
    }
    // Latin-1 keysyms equal their code points; everything else has the Unicode keysym range.
    if (character <= 0xFF) {
        return static_cast<KeySym>(character);
    }
    return 0x01000000 | static_cast<KeySym>(character);
}

// The core key map, fetched once per call.
class KeyMap
{
public:
    explicit KeyMap(Display* display)
    {
        XDisplayKeycodes(display, &m_min, &m_max);
        m_syms = XGetKeyboardMapping(display, static_cast<KeyCode>(m_min), m_max - m_min + 1, &m_perCode);
    }
    ~KeyMap()
    {
        if (m_syms) {
            XFree(m_syms);
        }
    }
    KeyMap(const KeyMap&) = delete;
    KeyMap& operator=(const KeyMap&) = delete;

    KeySym at(int keycode, int level) const
    {
        if (!m_syms || keycode < m_min || keycode > m_max || level >= m_perCode) {
            return NoSymbol;
        }
        return m_syms[(keycode - m_min) * m_perCode + level];
    }
    // The key that gives keysym at the first or the shifted level of the first group; 0 when none does.
    int find(KeySym keysym, bool* shift) const
    {
        for (int keycode = m_min; keycode <= m_max; ++keycode) {
            KeySym lower = at(keycode, 0);
            KeySym upper = at(keycode, 1);
            if (upper == NoSymbol && lower != NoSymbol) {
                XConvertCase(lower, &lower, &upper);
            }
            if (lower == keysym) {
                *shift = false;
                return keycode;
            }
            if (upper == keysym) {
                *shift = true;
                return keycode;
            }
        }
        return 0;
    }
    bool isUnbound(int keycode) const
    {
        for (int level = 0; level < m_perCode; ++level) {
            if (at(keycode, level) != NoSymbol) {
                return false;
            }
        }
        return true;
    }
    int min() const { return m_min; }
    int max() const { return m_max; }

private:
    int m_min = 0;
    int m_max = 0;
    int m_perCode = 0;
    KeySym* m_syms = nullptr;
};

// The modifier keys that are down now, as the server sees them. Lock keys are left out: pressing one again would
// toggle its lock.
QList<KeyCode> heldModifiers(Display* display)
{
    QList<KeyCode> held;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) {
        return held;
    }
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) {
            continue;
        }
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
            const bool down = keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
            if (down && !held.contains(keycode) && XkbKeycodeToKeysym(display, keycode, 0, 0) != XK_Num_Lock) {
                held.append(keycode);
            }
        }
    }
    XFreeModifiermap(map);
    return held;
}

using KeySet = std::bitset<256>;

bool isDown(const char keys[32], int keycode)
{
    return keycode > 0 && keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// The keys down on the master keyboard, the one every keyboard feeds and whose state the focused client sees.
KeySet masterKeys(Display* display)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    KeySet set;
    for (int keycode = 0; keycode < 256; ++keycode) {
        set[static_cast<std::size_t>(keycode)] = isDown(keys, keycode);
    }
    return set;
}

bool hasDeviceProperty(Display* display, int device, Atom property)
{
    int count = 0;
    Atom* properties = XIListProperties(display, device, &count);
    const bool found = properties && std::find(properties, properties + count, property) != properties + count;
    if (properties) {
        XFree(properties);
    }
    return found;
}

// The keyboards behind the master keyboard that our keys reach: its XTEST device, which our keys go through, and the
// others, which the user types on. The server keeps the keys of each apart; the master's are what the last event of
// any of them left. Not known without the input extension's device lists.
struct Keyboards
{
    bool known = false;
    QList<int> xtest;
    QList<int> others;
};

Keyboards keyboardsOf(Display* display)
{
    Keyboards result;
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        return result;
    }
    X11Session::ErrorTrap trap(display);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices || trap.failed()) {
        if (devices) {
            XIFreeDeviceInfo(devices);
        }
        return result;
    }
    // Our core keys go to the keyboard paired with our client pointer (the one master keyboard on nearly every
    // desktop).
    int pointer = 0;
    XIGetClientPointer(display, None, &pointer);
    int master = 0;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XIMasterPointer && devices[i].deviceid == pointer) {
            master = devices[i].attachment;
        }
    }
    for (int i = 0; i < count && master == 0; ++i) {
        if (devices[i].use == XIMasterKeyboard) {
            master = devices[i].deviceid;
        }
    }
    const Atom xtestDevice = XInternAtom(display, "XTEST Device", True);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlaveKeyboard || devices[i].attachment != master) {
            continue;
        }
        const bool ours = xtestDevice != None && hasDeviceProperty(display, devices[i].deviceid, xtestDevice);
        (ours ? result.xtest : result.others).append(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
    result.known = !trap.failed() && master != 0 && !result.xtest.isEmpty();
    return result;
}

// The keys down on the given keyboards; false when one of them could not be asked.
bool keysOf(Display* display, const QList<int>& keyboards, KeySet* keys)
{
    X11Session::ErrorTrap trap(display);
    for (const int id : keyboards) {
        XDevice* device = XOpenDevice(display, static_cast<XID>(id));
        if (!device) {
            return false;
        }
        XDeviceState* state = XQueryDeviceState(display, device);
        bool found = false;
        if (state) {
            XInputClass* item = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (item->c_class == KeyClass) {
                    const auto* keyState = reinterpret_cast<const XKeyState*>(item);
                    for (int keycode = 0; keycode < 256; ++keycode) {
                        if (isDown(keyState->keys, keycode)) {
                            keys->set(static_cast<std::size_t>(keycode));
                        }
                    }
                    found = true;
                }
                item = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(item) + item->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display, device);
        if (!found) {
            return false;
        }
    }
    return !trap.failed();
}

// Our XTEST keyboard still holds a key that the master keyboard has up: a modifier we pressed again after a paste
// for the user, who has let go of it since. The server takes our next press of that key for a repeat and drops it
// (the next paste would type a "v" without its Ctrl): it goes up first, which the master, having it up, ignores.
void releaseLeftoverKeys(Display* display, const Keyboards& keyboards)
{
    KeySet ours;
    if (!keyboards.known || !keysOf(display, keyboards.xtest, &ours)) {
        return;
    }
    const KeySet leftover = ours & ~masterKeys(display);
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (leftover[static_cast<std::size_t>(keycode)]) {
            XTestFakeKeyEvent(display, static_cast<unsigned int>(keycode), False, CurrentTime);
        }
    }
    if (leftover.any()) {
        XSync(display, False);
    }
}

bool hasXTest(Display* display)
{
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

} // namespace

X11KeySynth::~X11KeySynth()
{
    restoreBindings();
}

bool X11KeySynth::isAvailable() const
{
    Display* display = X11Session::display();
    return display && hasXTest(display);
}

QString X11KeySynth::unavailableReason() const
{
    if (!X11Session::display()) {
        return X11Session::notOnX11();
    }
    return isAvailable() ? QString() : QStringLiteral("The X server has no XTEST extension");
}

bool X11KeySynth::sendPaste()
{
    Display* display = X11Session::display();
    if (!display || !hasXTest(display)) {
        return false;
    }
    // A hot key held down right now (the record key of the next dictation) keeps the keyboard grabbed by this
    // application, which would take the paste chord too: the grab goes first; the key's next repeat takes it again.
    XUngrabKeyboard(display, CurrentTime);
    const Stroke v = strokeFor(display, XK_v);
    const Keyboards keyboards = keyboardsOf(display);
    releaseLeftoverKeys(display, keyboards);
    // A modifier the user holds (Shift pressed for the next capital, or the rest of a Shift+F2 record key) would make
    // the chord another one, which the target ignores or takes for something else: it goes up for the keystroke.
    const QList<KeyCode> held = heldModifiers(display);
    // Which of them a keyboard of the user's holds. The others are held through XTEST, by a program that types as we
    // do (a remote-control server, an on-screen keyboard), whose hand we cannot see: those go down again after.
    KeySet onKeyboards;
    const bool seen = !held.isEmpty() && keyboards.known && keysOf(display, keyboards.others, &onKeyboards);
    for (const KeyCode keycode : held) {
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
    bool clear = true;
    if (!held.isEmpty()) {
        XSync(display, False);
        // Held on a device whose state our release does not change: no clean Ctrl+V can go out now.
        clear = heldModifiers(display).isEmpty();
    }
    const bool sent = clear && press(display, {XK_Control_L}, v);
    if (m_afterChord) {
        XSync(display, False);
        m_afterChord();
    }
    // Down again goes only what the user still holds. A key let go of while it was up for the chord reached a server
    // that had it up already, which took no note: pressing it again would leave it down until the user taps it.
    KeySet stillOnKeyboards;
    const bool seenAfter = seen && keysOf(display, keyboards.others, &stillOnKeyboards);
    QList<KeyCode> again;
    for (const KeyCode keycode : held) {
        if (!seenAfter || !onKeyboards[keycode] || stillOnKeyboards[keycode]) {
            again.append(keycode);
        }
    }
    for (const KeyCode keycode : again) {
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    }
    if (seenAfter && !again.isEmpty()) {
        // One let go of between that look and our press was dropped the same way: it goes up again.
        XSync(display, False);
        KeySet now;
        if (keysOf(display, keyboards.others, &now)) {
            for (const KeyCode keycode : again) {
                if (onKeyboards[keycode] && !now[keycode]) {
                    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
                }
            }
        }
    }
    XFlush(display);
    return sent;
}

void X11KeySynth::setAfterChordForTesting(std::function<void()> call)
{
    m_afterChord = std::move(call);
}

bool X11KeySynth::sendKey(std::uint32_t keyValue)
{
    Display* display = X11Session::display();
    if (!display || !hasXTest(display)) {
        return false;
    }
    const KeySym keysym = keysymForVirtualKey(keyValue & 0xFFFF);
    if (keysym == NoSymbol) {
        return false;
    }
    releaseLeftoverKeys(display, keyboardsOf(display));
    QList<unsigned long> modifiers;
    if (keyValue & (commandFlag | controlFlag)) {
        modifiers.append(XK_Control_L);
    }
    if (keyValue & optionFlag) {
        modifiers.append(XK_Alt_L);
    }
    if (keyValue & shiftFlag) {
        modifiers.append(XK_Shift_L);
    }
    return press(display, modifiers, strokeFor(display, keysym));
}

bool X11KeySynth::typeText(const QString& text)
{
    Display* display = X11Session::display();
    if (!display || !hasXTest(display)) {
        return false;
    }
    releaseLeftoverKeys(display, keyboardsOf(display));
    bool ok = true;
    for (const char32_t character : text.toUcs4()) {
        const KeySym keysym = keysymForCharacter(character);
        if (keysym == NoSymbol) {
            continue;
        }
        const Stroke stroke = strokeFor(display, keysym);
        ok = press(display, {}, stroke) && ok;
    }
    XSync(display, False);
    return ok;
}

X11KeySynth::Stroke X11KeySynth::strokeFor(Display* display, unsigned long keysym)
{
    if (m_bindingDisplay != display) {
        m_bindings.clear();
        m_bindingDisplay = display;
    }
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        if (m_bindings[i].keysym == keysym) {
            const Binding binding = m_bindings.takeAt(i);
            m_bindings.append(binding);
            return {binding.keycode, false};
        }
    }
    const KeyMap map(display);
    Stroke stroke;
    stroke.keycode = map.find(keysym, &stroke.shift);
    if (stroke.keycode != 0) {
        return stroke;
    }

    // Bind a spare key code (the highest unbound one), or the least recently used of ours.
    int keycode = 0;
    for (int candidate = map.max(); candidate >= map.min() && keycode == 0; --candidate) {
        if (map.isUnbound(candidate)) {
            keycode = candidate;
        }
    }
    if (keycode == 0 && !m_bindings.isEmpty()) {
        keycode = m_bindings.takeFirst().keycode;
    }
    if (keycode == 0) {
        return {};
    }
    // The same symbol on both levels, so that no case conversion changes it.
    KeySym symbols[2] = {keysym, keysym};
    X11Session::ErrorTrap trap(display);
    XChangeKeyboardMapping(display, keycode, 2, symbols, 1);
    if (trap.failed()) {
        return {};
    }
    m_bindings.append({keycode, keysym});
    return {keycode, false};
}

bool X11KeySynth::press(Display* display, const QList<unsigned long>& modifiers, const Stroke& stroke)
{
    if (stroke.keycode == 0) {
        return false;
    }
    QList<KeyCode> held;
    for (const unsigned long modifier : modifiers) {
        const KeyCode keycode = XKeysymToKeycode(display, modifier);
        if (keycode != 0) {
            held.append(keycode);
        }
    }
    if (stroke.shift) {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        if (shift != 0 && !held.contains(shift)) {
            held.append(shift);
        }
    }
    for (const KeyCode keycode : held) {
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    }
    XTestFakeKeyEvent(display, static_cast<unsigned int>(stroke.keycode), True, CurrentTime);
    XTestFakeKeyEvent(display, static_cast<unsigned int>(stroke.keycode), False, CurrentTime);
    for (auto it = held.crbegin(); it != held.crend(); ++it) {
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }
    XFlush(display);
    return true;
}

void X11KeySynth::restoreBindings()
{
    Display* display = X11Session::display();
    if (!display || display != m_bindingDisplay) {
        // The connection those bindings were made on is gone, and with it (for a fresh session) the need.
        m_bindings.clear();
        return;
    }
    for (const Binding& binding : std::as_const(m_bindings)) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display, binding.keycode, 1, &none, 1);
    }
    m_bindings.clear();
    XSync(display, False);
}
