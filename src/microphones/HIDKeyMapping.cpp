/*
 * Holds four fixed lookup tables, each built once on first use as a function-local static and then
 * shared read-only by every caller. Two tables turn a report key, three decimal byte values joined
 * into one string, into a button name; the other two turn that button name into a command word,
 * and the caller picks one of those by a setting. Lookups walk a table in order and stop at the
 * first matching key, so row order decides any duplicate key.
 */
#include "microphones/HIDKeyMapping.h"

namespace {

// Converts the literal pairs to QString pairs in the order given; the literals are plain ASCII, so
// Latin-1 decoding leaves them unchanged.
HIDKeyMapping::Table table(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    HIDKeyMapping::Table built;
    for (const auto& [key, value] : rows) {
        built.emplace_back(QString::fromLatin1(key), QString::fromLatin1(value));
    }
    return built;
}

} // namespace

const HIDKeyMapping::Table& HIDKeyMapping::longReportButtons()
{
    // Several buttons sit under two keys, e.g. FORWARD_PRESS under "12808" and "128010", so two
    // different reports give one button. MOVING and LAID_DOWN appear in neither command table, so
    // HIDUSBDelegate finds no command for them and does nothing.
    static const Table rows = table(
        {{"12800", "KEY_RELEASED"}, {"12801", "RECORD_PRESS"},  {"12802", "STOP_PRESS"},     {"12804", "PLAY_PRESS"},
         {"128016", "BACK_PRESS"},  {"12808", "FORWARD_PRESS"}, {"128010", "FORWARD_PRESS"}, {"128032", "EOL_PRESS"},
         {"128034", "EOL_PRESS"},   {"128064", "INS_PRESS"},    {"128066", "INS_PRESS"},     {"1280128", "INFO_PRESS"},
         {"1280130", "INFO_PRESS"}, {"15800", "MOVING"},        {"15801", "LAID_DOWN"},      {"12820", "F1_PRESS"},
         {"12822", "F1_PRESS"},     {"12840", "F2_PRESS"},      {"12842", "F2_PRESS"},       {"12880", "F3_PRESS"},
         {"12882", "F3_PRESS"},     {"128160", "F4_PRESS"},     {"128162", "F4_PRESS"}});
    return rows;
}

const HIDKeyMapping::Table& HIDKeyMapping::shortReportButtons()
{
    // Each key is the first three report bytes joined, so keys differ in length, from "000" to
    // "01280".
    static const Table rows = table({{"000", "KEY_RELEASED"},
                                     {"040", "RECORD_PRESS"},
                                     {"0640", "PLAY_PRESS"},
                                     {"020", "GOSTART_PRESS"},
                                     {"080", "GOEND_PRESS"},
                                     {"0160", "BACK_PRESS"},
                                     {"0320", "FORWARD_PRESS"},
                                     {"001", "TRANSFERTEXT_PRESS"},
                                     {"010", "ACCEPTDICTATION_PRESS"},
                                     {"01280", "LEFTBUTTON_PRESS"},
                                     {"002", "RIGHTBUTTON_PRESS"}});
    return rows;
}

const HIDKeyMapping::Table& HIDKeyMapping::standardCommands()
{
    // Both command tables list the same nineteen buttons in the same order; HIDUSBDelegate returns
    // without running anything when the word is empty or the button is missing.
    static const Table rows = table({{"RECORD_PRESS", "RECORD"},
                                     {"KEY_RELEASED", "RELEASE"},
                                     {"STOP_PRESS", "STOP"},
                                     {"PLAY_PRESS", "VOICESHORTCUT"},
                                     {"BACK_PRESS", "PREVFIELD"},
                                     {"FORWARD_PRESS", "NEXTFIELD"},
                                     {"EOL_PRESS", "TRANSFERTEXT"},
                                     {"INS_PRESS", "VOICESHORTCUT"},
                                     {"F1_PRESS", "CLIPHISTORY"},
                                     {"F2_PRESS", ""},
                                     {"F3_PRESS", "TRANSFERTEXT"},
                                     {"F4_PRESS", "SCPOPUP"},
                                     {"GOSTART_PRESS", "PREVFIELD"},
                                     {"GOEND_PRESS", "NEXTFIELD"},
                                     {"REWIND_PRESS", ""},
                                     {"TRANSFERTEXT_PRESS", ""},
                                     {"ACCEPTDICTATION_PRESS", "TRANSFERTEXT"},
                                     {"LEFTBUTTON_PRESS", "SCPOPUP"},
                                     {"RIGHTBUTTON_PRESS", "CLIPHISTORY"}});
    return rows;
}

const HIDKeyMapping::Table& HIDKeyMapping::quillmarshCommands()
{
    // Differs from standardCommands in four rows only: PLAY_PRESS and EOL_PRESS give no command
    // here, TRANSFERTEXT_PRESS gives TRANSFERTEXT, and ACCEPTDICTATION_PRESS gives VOICESHORTCUT.
    static const Table rows = table({{"RECORD_PRESS", "RECORD"},
                                     {"KEY_RELEASED", "RELEASE"},
                                     {"STOP_PRESS", "STOP"},
                                     {"PLAY_PRESS", ""},
                                     {"BACK_PRESS", "PREVFIELD"},
                                     {"FORWARD_PRESS", "NEXTFIELD"},
                                     {"EOL_PRESS", ""},
                                     {"INS_PRESS", "VOICESHORTCUT"},
                                     {"F1_PRESS", "CLIPHISTORY"},
                                     {"F2_PRESS", ""},
                                     {"F3_PRESS", "TRANSFERTEXT"},
                                     {"F4_PRESS", "SCPOPUP"},
                                     {"GOSTART_PRESS", "PREVFIELD"},
                                     {"GOEND_PRESS", "NEXTFIELD"},
                                     {"REWIND_PRESS", ""},
                                     {"TRANSFERTEXT_PRESS", "TRANSFERTEXT"},
                                     {"ACCEPTDICTATION_PRESS", "VOICESHORTCUT"},
                                     {"LEFTBUTTON_PRESS", "SCPOPUP"},
                                     {"RIGHTBUTTON_PRESS", "CLIPHISTORY"}});
    return rows;
}

std::optional<QString> HIDKeyMapping::lookup(const Table& table, const QString& key)
{
    // A linear scan; the largest table has 23 rows.
    for (const auto& [rowKey, value] : table) {
        if (rowKey == key) {
            return value;
        }
    }
    return std::nullopt;
}
