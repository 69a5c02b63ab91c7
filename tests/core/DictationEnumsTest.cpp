#include <QSet>
#include <gtest/gtest.h>

#include "core/DictationEnums.h"
#include "core/LoggingLevel.h"

namespace {

TEST(DictationEnumsTest, IntegerRawValuesStartAtOneAndAcceptOnlyTheirCases)
{
    EXPECT_EQ(rawValue(DictationEnums::allDictationModes[0]), 1);
    for (long long raw = -1; raw <= 5; ++raw) {
        SCOPED_TRACE(raw);
        const auto mode = dictationModesFromRaw(raw);
        EXPECT_EQ(mode.has_value(), raw >= 1 && raw <= 3);
        if (mode) {
            EXPECT_EQ(rawValue(*mode), raw);
            EXPECT_EQ(*mode, DictationEnums::allDictationModes[raw - 1]);
        }
        const auto behaviour = recordingBehaviourFromRaw(raw);
        EXPECT_EQ(behaviour.has_value(), raw == 1 || raw == 2);
        if (behaviour) {
            EXPECT_EQ(rawValue(*behaviour), raw);
        }
    }
    EXPECT_EQ(dictationModesFromRaw(2), DictationModes::wirelessWebsocket);
    const QSet<DictationModes> modes(DictationEnums::allDictationModes.begin(),
                                     DictationEnums::allDictationModes.end());
    EXPECT_EQ(modes.size(), 3);
    EXPECT_EQ(recordingBehaviourFromRaw(2), RecordingBehaviour::pushandhold);
}

TEST(DictationEnumsTest, TextRawValuesAreExactAndCaseSensitive)
{
    struct Case
    {
        const char* raw;
        std::optional<ScratchpadWindowActions> action;
    };
    const Case cases[] = {{"open", ScratchpadWindowActions::open},
                          {"close", ScratchpadWindowActions::close},
                          {"nothing", ScratchpadWindowActions::nothing},
                          {"Open", std::nullopt},
                          {"", std::nullopt},
                          {"open ", std::nullopt}};
    for (const Case& c : cases) {
        const QString raw = QString::fromLatin1(c.raw);
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(scratchpadWindowActionsFromRaw(raw), c.action);
        EXPECT_EQ(previewWindowActionsFromRaw(raw).has_value(), c.action.has_value());
        if (c.action) {
            EXPECT_EQ(rawValue(*c.action), raw);
            EXPECT_EQ(rawValue(*previewWindowActionsFromRaw(raw)), raw);
        }
    }
}

TEST(DictationEnumsTest, LoggingLevelTextRawValues)
{
    EXPECT_EQ(rawValue(LoggingLevels::allCases[0]), QStringLiteral("info"));
    EXPECT_EQ(rawValue(LoggingLevels::allCases[1]), QStringLiteral("debug"));
    EXPECT_EQ(loggingLevelFromRaw(QStringLiteral("debug")), LoggingLevel::debug);
    EXPECT_FALSE(loggingLevelFromRaw(QStringLiteral("warning")).has_value());
    EXPECT_FALSE(loggingLevelFromRaw(QStringLiteral("INFO")).has_value());
}

} // namespace
