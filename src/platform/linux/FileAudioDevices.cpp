/*
 * Names the file input after the file, e.g. /tmp/take.wav becomes "Audio file take.wav".
 */
#include "platform/linux/FileAudioDevices.h"

#include <QFileInfo>

FileAudioDevices::FileAudioDevices(const QString& path)
    : m_name(QStringLiteral("Audio file %1").arg(QFileInfo(path).fileName()))
{
}
