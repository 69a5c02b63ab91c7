/*
 * Tests the QUILLMARSH_REQUIRE switch: environmentRequired is true only when the comma-separated
 * variable names the service as a whole entry, and the QUILLMARSH_NEEDS check turns a missing
 * required service into a fatal failure carrying its message.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "RequiredEnvironment.h"

namespace {

void needsX11()
{
    QUILLMARSH_NEEDS("x11", "needs an X server");
}

// Restores QUILLMARSH_REQUIRE whatever the test does with it.
class RequiredEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = qgetenv("QUILLMARSH_REQUIRE"); }
    void TearDown() override
    {
        // isNull tells an unset variable from an empty one, so an unset variable is removed again
        // rather than left set to empty.
        if (m_saved.isNull()) {
            qunsetenv("QUILLMARSH_REQUIRE");
        } else {
            qputenv("QUILLMARSH_REQUIRE", m_saved);
        }
    }
    QByteArray m_saved;
};

TEST_F(RequiredEnvironmentTest, OnlyTheServicesTheRunNamesAreRequired)
{
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"keyring", false}, {"x11", true}, {"keyring,x11", true}, {"x111", false}};
    for (const auto& [value, required] : cases) {
        qputenv("QUILLMARSH_REQUIRE", value);
        EXPECT_EQ(environmentRequired("x11"), required) << value;
    }
}

TEST_F(RequiredEnvironmentTest, AMissingRequiredServiceFailsTheTest)
{
    qputenv("QUILLMARSH_REQUIRE", "x11");
    // EXPECT_FATAL_FAILURE catches the failure so that it does not fail this test.
    EXPECT_FATAL_FAILURE(needsX11(), "needs an X server");
}

} // namespace
