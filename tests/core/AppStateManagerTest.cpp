/*
 * Tests the mobile microphone logic: the direct text check, version comparison, splitting a name
 * from a version, and the display names of the microphone cases. isDirectTextSupported reads the
 * static currentMobileMic and mobileMicVersion, so each case sets both before calling it. The
 * fixture's TearDown puts them back to none and an empty string so that state does not leak into
 * other tests. The free functions are tested directly with tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include "core/AppStateManager.h"
#include "core/SupportedMobileMicrophones.h"

namespace {

using SMM = SupportedMobileMicrophones;

// Resets the shared static microphone state after each test.
class AppStateManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        AppStateManager::currentMobileMic = SMM::none;
        AppStateManager::mobileMicVersion.clear();
    }
};

// Only the Quillmarsh and Marrowlake apps, on iOS or Android, at version 1.21 or higher are
// supported. "1.3" is below 1.21 because 3 is less than 21 as a number, "1.100" is above it, and
// an empty version is unsupported. The other microphones fail even at "9.0.0".
TEST_F(AppStateManagerTest, DirectTextNeedsABrandAppAtVersion121)
{
    const struct
    {
        SMM app;
        const char* version;
        bool supported;
    } cases[] = {
        {SMM::quillmarshMobileMicrophoneiOS, "1.21.0", true},
        {SMM::quillmarshMobileMicrophoneiOS, "1.21", true},
        {SMM::quillmarshMobileMicrophoneiOS, "1.22.3", true},
        {SMM::quillmarshMobileMicrophoneiOS, "2", true},
        {SMM::quillmarshMobileMicrophoneiOS, "1.20.9", false},
        {SMM::quillmarshMobileMicrophoneiOS, "1.3.0", false},
        {SMM::quillmarshMobileMicrophoneiOS, "", false},
        {SMM::quillmarshMobileMicrophoneAndroid, "1.21.0", true},
        {SMM::MarrowlakeMobileMicrophoneiOS, "1.21.0", true},
        {SMM::MarrowlakeMobileMicrophoneAndroid, "1.100", true},
        {SMM::zEduWirelessMicrophoneiOS, "9.0.0", false},
        {SMM::zEduWirelesMicrophoneAndroid, "9.0.0", false},
        {SMM::none, "9.0.0", false},
    };
    for (const auto& c : cases) {
        AppStateManager::currentMobileMic = c.app;
        AppStateManager::mobileMicVersion = QString::fromLatin1(c.version);
        EXPECT_EQ(AppStateManager::isDirectTextSupported(), c.supported)
            << caseName(c.app).toStdString() << " " << c.version;
    }
}

// The first line always names the microphone. The brand apps add a line saying whether direct text
// is supported or that the version is below the minimum. Any other microphone prints only the
// first line.
TEST_F(AppStateManagerTest, DirectTextDecisionIsExplainedOnStandardOutput)
{
    const struct
    {
        SMM app;
        const char* version;
        const char* output;
    } cases[] = {
        {SMM::quillmarshMobileMicrophoneiOS, "1.21.0",
         "Current Mobile Mic: quillmarshMobileMicrophoneiOS\nDirect Text Supported\n"},
        {SMM::MarrowlakeMobileMicrophoneAndroid, "1.2",
         "Current Mobile Mic: MarrowlakeMobileMicrophoneAndroid\nDravik Mobile Microphone not at minimum version\n"},
        {SMM::zEduWirelessMicrophoneiOS, "1.21.0", "Current Mobile Mic: zEduWirelessMicrophoneiOS\n"},
        {SMM::none, "", "Current Mobile Mic: none\n"},
    };
    for (const auto& c : cases) {
        AppStateManager::currentMobileMic = c.app;
        AppStateManager::mobileMicVersion = QString::fromLatin1(c.version);
        ::testing::internal::CaptureStdout();
        AppStateManager::isDirectTextSupported();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
    }
}

// Parts are compared one by one as numbers, so "1.100" is greater than "1.21". A missing trailing
// part matches zero, so "1.21" equals "1.21.0", while "1.21.1" is greater than "1.21". An empty
// string orders below "0", and "1.2a" orders below "1.2b".
TEST(CompareVersionsTest, ComparesPartByPartAsNumbers)
{
    const auto less = std::strong_ordering::less;
    const auto same = std::strong_ordering::equal;
    const auto more = std::strong_ordering::greater;
    const struct
    {
        const char* a;
        const char* b;
        std::strong_ordering order;
    } cases[] = {
        {"1.3", "1.21.0", less},    {"2", "1.21.0", more},
        {"1.21", "1.21.0", same},   {"1.21.0", "1.21", same},
        {"1.100", "1.21", more},    {"1.20.9", "1.21.0", less},
        {"1.21.0", "1.21.0", same}, {"10.0", "9.9.9", more},
        {"1.21.1", "1.21", more},   {"", "0", less},
        {"1.2a", "1.2b", less},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)) == c.order)
            << c.a << " vs " << c.b;
    }
}

// The last whitespace-separated piece is the version. The words before it are joined with single
// spaces, with surrounding blanks dropped. A single piece gives an empty name, and an empty or
// blank input gives two empty strings.
TEST(SplitNameAndVersionTest, LastPieceIsTheVersion)
{
    const struct
    {
        QString input;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("Quillmarsh Mobile Microphone 1.22.0"),
         {QStringLiteral("Quillmarsh Mobile Microphone"), QStringLiteral("1.22.0")}},
        {QStringLiteral("  dED   aZur  3.1 "), {QStringLiteral("dED aZur"), QStringLiteral("3.1")}},
        {QStringLiteral("1.22.0"), {QString(), QStringLiteral("1.22.0")}},
        {QString(), {QString(), QString()}},
        {QStringLiteral("   "), {QString(), QString()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppStateManager::splitNameAndVersion(c.input), c.expected) << c.input.toStdString();
    }
}

// Each microphone case maps to its display name and back again, in the order given by allCases.
// The lookup from a name is case-sensitive, and an empty name finds no case.
TEST(SupportedMobileMicrophonesTest, DisplayNamesRoundTrip)
{
    const QStringList names{QStringLiteral("None"),
                            QStringLiteral("Quillmarsh Mobile Microphone"),
                            QStringLiteral("Marrowlake Voice Mobile Microphone"),
                            QStringLiteral("dED aZur"),
                            QStringLiteral("Rovedod aDar"),
                            QStringLiteral("Quillmarsh Mobile Microphone Android"),
                            QStringLiteral("Marrowlake Voice Mobile Microphone Android")};
    // The sizes are checked first so that the indexed loop cannot run past the end of names.
    ASSERT_EQ(names.size(), static_cast<qsizetype>(SupportedMobileMicrophonesCases::allCases.size()));
    for (std::size_t i = 0; i < SupportedMobileMicrophonesCases::allCases.size(); ++i) {
        const SMM app = SupportedMobileMicrophonesCases::allCases[i];
        EXPECT_EQ(rawValue(app), names.at(static_cast<qsizetype>(i)));
        EXPECT_EQ(supportedMobileMicrophonesFromRaw(names.at(static_cast<qsizetype>(i))), app);
    }
    EXPECT_FALSE(supportedMobileMicrophonesFromRaw(QStringLiteral("quillmarsh mobile microphone")).has_value());
    EXPECT_FALSE(supportedMobileMicrophonesFromRaw(QString()).has_value());
}

} // namespace
