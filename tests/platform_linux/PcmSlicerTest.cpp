/*
 * Tests PcmSlicer, which takes PCM bytes in chunks of any size and returns fixed-size buffers in
 * order, holding the rest pending, and reports the level and peak of its latest audio.
 */
#include <gtest/gtest.h>

#include "WavFiles.h"
#include "platform/linux/audio/PcmSlicer.h"

namespace {

TEST(PcmSlicerTest, CutsAnyChunkingIntoExactBuffersInOrder)
{
    // At two bytes a sample this is 10000 bytes: 15 buffers of 640 and 400 bytes pending.
    const QByteArray stream = pcm16(rampSamples(5000));
    // Chunk sizes a sound server may hand over, odd ones included (a sample split across two reads).
    for (const int chunk : {1, 3, 320, 999, 4096, 10000}) {
        SCOPED_TRACE(chunk);
        PcmSlicer slicer(640);
        QByteArray out;
        QByteArray buffer;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            slicer.append(stream.mid(at, chunk));
            while (slicer.takeBuffer(&buffer)) {
                ASSERT_EQ(buffer.size(), 640);
                out += buffer;
            }
        }
        EXPECT_EQ(out, stream.left(stream.size() / 640 * 640));
        EXPECT_EQ(slicer.pending(), stream.size() % 640);
    }
}

TEST(PcmSlicerTest, LevelsFollowTheLatestAudio)
{
    PcmSlicer slicer(640);
    slicer.append(pcm16(std::vector<qint16>(160, -32768)));
    EXPECT_FLOAT_EQ(slicer.level(), 1.0f);
    EXPECT_FLOAT_EQ(slicer.peak(), 1.0f);
    // These four samples alone give about 3276/32768, so 0.1, for both values; the earlier
    // full-scale samples no longer count.
    slicer.append(pcm16({3276, -3276, 3276, -3276}));
    EXPECT_NEAR(slicer.level(), 0.1, 0.001);
    EXPECT_NEAR(slicer.peak(), 0.1, 0.001);
    slicer.reset();
    EXPECT_EQ(slicer.level(), 0.0f);
    EXPECT_EQ(slicer.pending(), 0);
}

} // namespace
