/*
 * Calls the host's release, if given, then frees the wrapper.
 */
#include "callback_source.h"

void CallbackSource::Release() {
    if (m_source.release) m_source.release(m_user);
    delete this;
}
