/*
 * Writes the trace as one JSON object per line: Frame and Event build the fields that follow the
 * time, and WriteLine adds the time and flushes under the lock, so lines from different threads
 * never interleave.
 */
#include "EmulatorTrace.h"

#include "CardStateJson.h"
#include "TickCount.h"

namespace lw52::emu {

CEmulatorTrace::CEmulatorTrace() : m_startMs(GetTickCountMs()) {}

CEmulatorTrace::~CEmulatorTrace() {
    Close();
}

bool CEmulatorTrace::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) fclose(m_file);
    m_file = fopen(path.c_str(), "w");
    m_open = m_file != nullptr;
    return m_file != nullptr;
}

void CEmulatorTrace::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) fclose(m_file);
    m_file = nullptr;
    m_open = false;
}

void CEmulatorTrace::Frame(const char* direction, const uint8_t* data, size_t size,
                           const char* note) {
    // A relaxed read is enough here because it only decides whether to format; WriteLine checks
    // the file again under the lock in case Close ran in between.
    if (!m_open.load(std::memory_order_relaxed)) return;
    char command[8] = "null";
    // Eight bytes hold the quoted code, e.g. "0x9E" with its quotes is six characters plus the
    // terminator; an empty frame logs a JSON null.
    if (size > 0) snprintf(command, sizeof command, "\"0x%02X\"", data[0]);
    std::string body = std::string("\"dir\":\"") + direction + "\",\"cmd\":" + command +
                       ",\"frame\":\"" + HexBytes(data, size) + "\"";
    if (note) body += std::string(",\"note\":\"") + note + "\"";
    WriteLine(body);
}

void CEmulatorTrace::Event(const char* name, const std::string& detail) {
    if (!m_open.load(std::memory_order_relaxed)) return;
    std::string body = std::string("\"event\":\"") + name + "\"";
    if (!detail.empty()) body += ",\"detail\":" + JsonQuote(detail);
    WriteLine(body);
}

void CEmulatorTrace::WriteLine(const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) return;
    fprintf(m_file, "{\"t\":%llu,%s}\n",
            static_cast<unsigned long long>(GetTickCountMs() - m_startMs), body.c_str());
    fflush(m_file);
}

}  // namespace lw52::emu
