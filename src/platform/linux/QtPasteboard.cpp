#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
QClipboard* clipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

// The text as the clipboard hands it out: every fetch by another application is counted.
class CountedText : public QMimeData
{
public:
    explicit CountedText(std::shared_ptr<QtPasteboard::Counter> counter) : m_counter(std::move(counter)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (!m_counter->readingOurselves) {
            ++m_counter->served;
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<QtPasteboard::Counter> m_counter;
};
} // namespace

bool QtPasteboard::isAvailable() const
{
    return clipboard() != nullptr;
}

QString QtPasteboard::unavailableReason() const
{
    return isAvailable() ? QString() : QStringLiteral("No graphical session");
}

QString QtPasteboard::text() const
{
    QClipboard* board = clipboard();
    if (!board) {
        return {};
    }
    m_counter->readingOurselves = true;
    const QString text = board->text(QClipboard::Clipboard);
    m_counter->readingOurselves = false;
    return text;
}

int QtPasteboard::servedCount() const
{
    return m_counter->served;
}

void QtPasteboard::clear()
{
    if (QClipboard* board = clipboard()) {
        board->clear(QClipboard::Clipboard);
    }
}

bool QtPasteboard::setText(const QString& text)
{
    QClipboard* board = clipboard();
    if (!board) {
        return false;
    }
    auto* data = new CountedText(m_counter);
    data->setText(text);
    board->setMimeData(data, QClipboard::Clipboard);
    // While we own the clipboard, reading it back is answered locally and tells whether the write took.
    return this->text() == text;
}
