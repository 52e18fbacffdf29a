/*
 * Builds the message exception with a UTF-8 copy kept for what().
 */
#include "platform/core/Exception.h"

namespace zelta {

Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

void abortSilently() {
    throw Abort();
}

} // namespace zelta
