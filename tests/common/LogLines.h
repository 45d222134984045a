// The desktop's log as a test reads it: every line the framework and the host write (through
// Qt's message handler) while one lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace vor::test {

// Every line the desktop logs while it lives, from any thread (the change feed logs from its
// own); one at a time.
class LogLines {
public:
    LogLines() {
        std::lock_guard lock(s_mutex);
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogLines::keep);
    }
    ~LogLines() {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(s_mutex);
        s_lines = nullptr;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    [[nodiscard]] QString joined() const {
        std::lock_guard lock(s_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& line) {
        std::lock_guard lock(s_mutex);
        if (s_lines) *s_lines << line;
    }
    static inline std::mutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace vor::test
